/*
 * Creates the list with the caller's flags and refuses Refresh, as it has no source to read the
 * tables from again.
 */
#include "simpleqetables.h"

#include "qecollectioncreate.h"

HRESULT CSimpleQETables::Create(CSimpleQETables** ppTables, CQESession* session, bool readOnly,
                                bool allowDuplicates) noexcept {
    return CreateQECollection(ppTables, session, "QETables.cpp", [=](CSimpleQETables& made) {
        return made.init(session, readOnly, allowDuplicates);
    });
}

HRESULT CSimpleQETables::Refresh() {
    return E_NOTIMPL;
}
