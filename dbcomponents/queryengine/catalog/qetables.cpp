#include "qetables.h"

#include "qecollectioncreate.h"
#include "qeconnection.h"
#include "qetable.h"

namespace {

constexpr const char* kSourceFile = "QETables.cpp";

} // namespace

HRESULT CQETables::Create(CQETables** ppTables, CQESession* session,
                          CQEConnection* connection) noexcept {
    return CreateQECollection(ppTables, session, kSourceFile, [=](CQETables& made) {
        made.connection = connection;
        return made.initReadOnly(session);
    });
}

HRESULT CQETables::get_Count(LONG* pCount) {
    if (!pCount)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    const HRESULT hr = fetchAllTables();
    return FAILED(hr) ? hr : Base::get_Count(pCount);
}

HRESULT CQETables::get__NewEnum(IUnknown** ppEnum) {
    if (!ppEnum)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *ppEnum = nullptr;
    const HRESULT hr = fetchAllTables();
    return FAILED(hr) ? hr : Base::get__NewEnum(ppEnum);
}

HRESULT CQETables::get_Item(VARIANT index, IQETable** ppTable) {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    if (VariantIsString(index)) {
        HRESULT hr = Base::get_Item(index, ppTable);
        if (hr != DISP_E_BADINDEX)
            return hr;
        try {
            const NQLib500::SWCharString tableNameIndex = VariantGetString(index);
            QE_ASSERT(!tableNameIndex.isEmpty());
            hr = fetchTable(tableNameIndex);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return FAILED(hr) ? hr : Base::get_Item(index, ppTable);
    }
    if (VariantIsInteger(index) || VariantIsObject(index)) {
        const HRESULT hr = fetchAllTables();
        if (FAILED(hr))
            return hr;
    }
    return Base::get_Item(index, ppTable);
}

HRESULT CQETables::Refresh() {
    clear();
    haveAllTableInfo = false;
    return S_OK;
}

void CQETables::onRemoved(IQETable* element) {
    if (!connection)
        return;
    if (CQETable* table = connection->findTable(element)) {
        bool deleted = false;
        connection->releaseChild(table, deleted);
    }
}

HRESULT CQETables::fetchAllTables() {
    if (haveAllTableInfo)
        return S_OK;
    return E_NOTIMPL;
}

HRESULT CQETables::fetchTable(const NQLib500::SWCharString&) {
    QE_ASSERT(!haveAllTableInfo);
    return E_NOTIMPL;
}
