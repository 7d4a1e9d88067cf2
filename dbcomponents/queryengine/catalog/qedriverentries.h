// AppendDriverEntries: the walk over a driver record's list of entries with which the
// collections of server functions and type mappings are filled. A null entry is skipped. The
// element objects of the entries come with the server-function objects themselves; until then
// a list with an entry answers E_NOTIMPL rather than giving a collection that silently lacks
// it.
#ifndef ZXQE_CATALOG_QEDRIVERENTRIES_H
#define ZXQE_CATALOG_QEDRIVERENTRIES_H

#include "qeassert.h"
#include "win/wintypes.h"

#include <cstdint>

template <class Record>
HRESULT AppendDriverEntries(Record* const* entries, uint32_t count) noexcept {
    for (uint32_t i = 0; entries && i < count; ++i) {
        if (!entries[i]) {
            QE_ASSERT(false);
            continue;
        }
        return E_NOTIMPL;
    }
    return S_OK;
}

#endif
