/*
 * Fills a connection's table collection lazily, either with the driver's whole list or with one
 * table at a time; haveAllTableInfo records that the whole list has been taken in. Tables are made
 * in addFromRecord alone, which registers the new table with the connection, gives it an alias and
 * appends it, while onRemoved takes it out of the connection's tree again. Driver records are
 * matched to held tables by their qualified name. Refresh empties the collection and resets the
 * flag, so the next request that needs the whole list goes back to the driver.
 */
#include "qetables.h"

#include "qecollectioncreate.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qestringreaders.h"
#include "qetable.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QETables.cpp";

// A connection that a semantic view no longer backs: it lists no tables for now.
constexpr HRESULT kQEViewDisconnected = ZX_HR(0x80049209u);

} // namespace

HRESULT CQETables::Create(CQETables** ppTables, CQESession* session,
                          CQEConnection* connection) noexcept {
    return CreateQECollection(ppTables, session, kSourceFile, [=](CQETables& made) {
        made.connection = connection;
        return made.initReadOnly(session);
    });
}

HRESULT CQETables::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

HRESULT CQETables::get_Count(LONG* pCount) {
    if (!pCount)
        return raise(E_POINTER);
    *pCount = 0;
    const HRESULT hr = fetchAllTableInfo();
    return FAILED(hr) ? hr : Base::get_Count(pCount);
}

HRESULT CQETables::get__NewEnum(IUnknown** ppEnum) {
    if (!ppEnum)
        return raise(E_POINTER);
    *ppEnum = nullptr;
    const HRESULT hr = fetchAllTableInfo();
    return FAILED(hr) ? hr : Base::get__NewEnum(ppEnum);
}

HRESULT CQETables::get_Item(VARIANT index, IQETable** ppTable) {
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    if (!VariantIsString(index)) {
        const HRESULT hr = fetchAllTableInfo();
        return FAILED(hr) ? hr : Base::get_Item(index, ppTable);
    }
    // The collection is searched before the driver is asked. Only DISP_E_BADINDEX leads on to the
    // driver; success or another error is returned as it is.
    HRESULT hr = Base::get_Item(index, ppTable);
    if (hr != DISP_E_BADINDEX)
        return hr;
    if (!connection)
        return raise(DISP_E_BADINDEX);
    try {
        const SWCharString tableName = VariantGetString(index);
        DbRecordPtr<DbTableInfo> record;
        // A failing driver call and a missing record both become a bad index, so the caller sees
        // an unknown name and not the driver's own error code.
        if (FAILED(connection->fetchTableInfo(tableName, DbTableInfoOptions(), record)) || !record)
            return raise(DISP_E_BADINDEX);
        const SWCharString tableNameIndex(record->qualifiedName);
        if (tableNameIndex.isEmpty())
            return raise(E_UNEXPECTED);
        // A table asked for by another name than the one it is held under.
        hr = Base::get_Item(CComVariant(tableNameIndex.view()), ppTable);
        // If "orders" is asked for and the driver names it "db.dbo.orders", this second lookup
        // finds a table already held under the longer name. Without it the same table would be
        // created twice.
        if (hr != DISP_E_BADINDEX)
            return hr;
        QE_ASSERT(!haveAllTableInfo);
        CQETable* table = nullptr;
        hr = addFromRecord(*record, &table);
        if (FAILED(hr) || !table)
            return FAILED(hr) ? hr : raise(E_FAIL);
        IQETable* face = table;
        // addFromRecord hands back a bare pointer, so the caller's reference has to be added here.
        face->AddRef();
        *ppTable = face;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQETables::Refresh() {
    clear();
    // If the flag stayed set, fetchAllTableInfo would return at once and the emptied collection
    // would never be filled from the list again.
    haveAllTableInfo = false;
    return S_OK;
}

void CQETables::onRemoved(IQETable* element) {
    if (!connection)
        return;
    // The interface pointer is first resolved to one of the connection's own children; an element
    // that the connection does not know is left alone.
    if (CQETable* table = connection->findTable(element)) {
        bool deleted = false;
        connection->releaseChild(table, deleted);
    }
}

HRESULT CQETables::addFromRecord(const DbTableInfo& record, CQETable** ppTable) {
    *ppTable = nullptr;
    if (!connection)
        return raise(E_UNEXPECTED);
    CQETable* table = nullptr;
    HRESULT hr = CQETable::CreateFromDriverInfo(&table, getQESession(), connection, &record);
    if (FAILED(hr))
        return hr;
    connection->addChild(table);
    // The result is not checked: a table that could not be given an alias is still appended.
    ensureAlias(table);
    *ppTable = table;
    // The out pointer is already set when append runs, so it stays valid if append fails.
    // findOrCreateTable relies on this to hand the table out, whereas get_Item returns the
    // failure.
    return append(table);
}

HRESULT CQETables::fetchAllTableInfo() {
    if (haveAllTableInfo)
        return S_OK;
    if (!connection)
        return raise(E_UNEXPECTED);
    // Taken before the loop adds anything, so a first fill skips the lookup for each record.
    const bool heldTables = size() != 0;
    DbRecordList<DbTableInfo> records;
    const HRESULT hr = connection->fetchTableList(records);
    // Closed, or cut off from its view: nothing to list now, so a later call asks again.
    if (hr == kQEConnectionClosed || hr == kQEViewDisconnected)
        return S_OK;
    if (FAILED(hr))
        return hr;
    // If the flag became set while the driver call ran, the tables are already in, and adding
    // these records would repeat them.
    if (haveAllTableInfo)
        return S_OK;
    try {
        for (const DbRecordPtr<DbTableInfo>& record : records) {
            if (!record)
                continue;
            if (heldTables && lookup(SWCharString(record->qualifiedName)))
                continue;
            CQETable* table = nullptr;
            // A table that cannot be made is left out.
            addFromRecord(*record, &table);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Set only after the loop has finished. When memory runs out halfway, the flag stays false,
    // and the next call fetches the list again and skips the tables that were already added.
    haveAllTableInfo = true;
    return S_OK;
}

HRESULT CQETables::findOrCreateTable(const DbTableInfo* record, bool create, IQETable** ppTable) {
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    if (!record)
        return raise(E_POINTER);
    try {
        IQETable* found = lookup(SWCharString(record->qualifiedName));
        QETableTypeEnum type = QETableTypeEnum(0);
        // The name alone is not enough: a held table of type 1 does not answer a record of type 2,
        // and a table whose type cannot be read does not match either. Both cases go on to
        // creation if it is allowed.
        if (found && SUCCEEDED(found->get_Type(&type)) && uint32_t(type) == record->tableType) {
            found->AddRef();
            *ppTable = found;
            return S_OK;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    if (!create)
        return raise(E_FAIL);
    CQETable* table = nullptr;
    // A table that could not be appended is handed out all the same.
    const HRESULT hr = addFromRecord(*record, &table);
    if (!table)
        return FAILED(hr) ? hr : raise(E_FAIL);
    IQETable* face = table;
    face->AddRef();
    *ppTable = face;
    return S_OK;
}

HRESULT CQETables::ensureAlias(IQETable* table) {
    if (!table)
        return raise(E_POINTER);
    try {
        if (!GetFullNameString(table).isEmpty())
            return S_OK;
        CComBSTR name;
        table->get_Name(&name);
        if (name.Length() == 0)
            return S_OK;
        // getValidAlias belongs to CQETable, so another implementation of IQETable cannot be given
        // a derived alias.
        auto* engineTable = dynamic_cast<CQETable*>(table);
        if (!engineTable)
            return raise(E_FAIL);
        const SWCharString derived = engineTable->getValidAlias(SWCharString(name.view()));
        CComBSTR alias(UINT(derived.length()), derived.data());
        table->put_Alias(alias);
    } catch (...) {
        return raise(E_UNEXPECTED);
    }
    return S_OK;
}
