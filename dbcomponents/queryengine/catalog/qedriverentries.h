// AppendDriverEntries: fills a collection of server functions, their arguments or a type
// mapping with an object made from each entry of a driver record's list, in the list's order.
// A null entry is skipped, and so is an entry whose object cannot be made, so that a damaged
// list still gives the readable part.
#ifndef ZXQE_CATALOG_QEDRIVERENTRIES_H
#define ZXQE_CATALOG_QEDRIVERENTRIES_H

#include "qeassert.h"
#include "win/wintypes.h"

#include <cstdint>
#include <type_traits>

class CQESession;

// create(out object, session, entry, extra...) is the object class's creator, which hands the
// object out with one reference; the collection takes its own on append.
template <class Collection, class Record, class Object, class... Params, class... Extra>
void AppendDriverEntries(Collection& collection, CQESession* session, Record* const* entries,
                         uint32_t count,
                         HRESULT (*create)(Object**, CQESession*, const Record*, Params...),
                         const Extra&... extra) {
    using Element = std::remove_pointer_t<decltype(collection.at(0))>;
    for (uint32_t i = 0; entries && i < count; ++i) {
        if (!entries[i])
            continue;
        Object* made = nullptr;
        if (FAILED(create(&made, session, entries[i], extra...)) || !made)
            continue;
        Element* face = made;
        if (FAILED(collection.append(face)))
            QE_ASSERT(false);
        face->Release();
    }
}

#endif
