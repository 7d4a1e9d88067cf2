// The connection's table catalog: the driver's table list, one table's information and its
// fields, the Tables collection and the set of table objects, tables made from given values and
// moved to another connection, fully qualified names, and the resynchronisation of what the
// connection knows of its data source.
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "driverlistfixups.h"
#include "makedbtableinfo.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qedatabasefield.h"
#include "qefields.h"
#include "qeparametervalues.h"
#include "qetable.h"
#include "qetables.h"
#include "tablealias.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <new>
#include <vector>

using NQLib500::SWCharString;

// ---- Driver calls about tables ---------------------------------------------------------------

HRESULT CQEConnection::fetchTableInfoById(const SWCharString&, QETableTypeEnum,
                                          DbRecordPtr<DbTableInfo>&) {
    // There is no lookup by id at this level, and the record passed in is left untouched.
    return raise(E_NOTIMPL);
}

HRESULT CQEConnection::fetchTableInfo(const SWCharString& tableName,
                                      const DbTableInfoOptions& options,
                                      DbRecordPtr<DbTableInfo>& table, DbResult* driverResult) {
    table.reset();
    // Set at the start so that a caller can tell the cases apart: a failure with no driver error
    // came from the engine's own checks.
    if (driverResult)
        *driverResult = DbErr_NoError;
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    // A driver is never handed a connection it did not give.
    if (!dllServerHandle)
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    DbErrorInfo* chain = nullptr;
    DbResult result = dbDll->fetchTableInfo(dllServerHandle, tableName, &options, table, &chain);
    if (driverResult)
        *driverResult = result;
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    // A driver may succeed and still give no record. The caller gets success with an empty table,
    // so it must test the record before using it.
    if (!table)
        return S_OK;
    try {
        SWCharString alias(table->alias);
        // The driver's own alias comes first, and the table name steps in when there is none.
        if (alias.isEmpty())
            alias = SWCharString(table->tableName);
        // The alias has to be in the record before the check, because the driver is handed the
        // record and not the alias. An empty answer from the driver then leaves this alias in
        // place.
        SetDbTableInfoAlias(table.get(), alias.c_str());
        SWCharString driverAlias;
        result = dbDll->checkValidAlias(dllServerHandle, table.get(), driverAlias, &chain);
        ReleaseDbErrorInfo(chain);
        // The alias check never fails the fetch: without it the engine's own rule applies.
        if (result != DbErr_NoError)
            SetDbTableInfoAlias(table.get(), MakeValidAlias(alias.view()).c_str());
        else if (!driverAlias.isEmpty())
            SetDbTableInfoAlias(table.get(), driverAlias.c_str());
    } catch (const std::bad_alloc&) {
        // Drops the record so that a failed call does not return a table with a half-settled
        // alias.
        table.reset();
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQEConnection::fetchTableList(DbRecordList<DbTableInfo>& records) {
    // Cleared before the checks, so an early failure does not leave the caller with an older list.
    records.clear();
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    if (!dllServerHandle)
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    // Default options and no further arguments: the driver is asked for its list without any
    // narrowing by the engine.
    const DbTableListOptions options;
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->fetchTableList(dllServerHandle, &options, nullptr, 0, records, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

// Gathers the parameters in three steps (the caller's, the connection's, the logon values), asks
// the driver for the table's fields, then turns each record into a field object owned by the
// table.
HRESULT CQEConnection::fetchTableFields(CQETable* table, IQEParameterValues* parameterValues,
                                        CQEFields* fields) {
    if (!table || !fields)
        return raise(E_POINTER);
    DbRecordList<DbFieldInfo> records;
    uint32_t count = 0;
    DbParameter** parameterRecords = nullptr;
    DbValue** values = nullptr;
    // The arrays go with their entries on every path.
    struct FreeArrays {
        // References, not copies, because the calls below fill and change these variables and the
        // destructor has to see their final values.
        uint32_t& count;
        DbParameter**& parameters;
        DbValue**& values;
        ~FreeArrays() { FreeDbParameterAndValueArrays(count, &parameters, &values); }
    } freeArrays{count, parameterRecords, values};
    try {
        HRESULT hr = S_OK;
        if (parameterValues) {
            // Only the engine's own class can give driver records, so any other implementation of
            // the interface is refused.
            auto* given = dynamic_cast<CQEParameterValues*>(parameterValues);
            if (!given)
                return raise(E_INVALIDARG);
            hr = given->getDbParameterValues(count, parameterRecords, values);
            if (FAILED(hr))
                return hr;
        }
        // Copying from null gives a blank record, which MakeDbTableInfo then fills from the table
        // object.
        DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
        if (!record)
            return raise(E_OUTOFMEMORY);
        hr = MakeDbTableInfo(table, record.get());
        if (FAILED(hr))
            return hr;
        if (!dbDll)
            return raise(E_UNEXPECTED);
        if (!dllServerHandle)
            return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
        // A plain pointer on purpose: a smart pointer would release the reference a second time
        // after the call below has taken it over.
        IQEParameters* tableParameters = nullptr;
        hr = table->get_Parameters(&tableParameters);
        if (FAILED(hr))
            return hr;
        // The reference on the table's parameters is handed over.
        hr = addConnectionParametersForDriver(tableParameters, count, parameterRecords, values);
        if (FAILED(hr))
            return hr;
        // Works on the arrays as the step before left them, with the connection's parameters
        // already in.
        hr = setOrbitaneLogonParameterValues(count, parameterRecords, values);
        if (FAILED(hr))
            return hr;
        DbErrorInfo* chain = nullptr;
        const DbResult result = dbDll->fetchTableFields(dllServerHandle, record.get(), count,
                                                        parameterRecords, values, records, &chain);
        // Frees the arrays as soon as the driver is done with them. The destructor makes the same
        // call on the same variables later, so this one must leave them empty.
        FreeDbParameterAndValueArrays(count, &parameterRecords, &values);
        if (result != DbErr_NoError)
            return raiseDriverError(result, chain);
        ReleaseDbErrorInfo(chain);
        // Naming comes first so that the names made up here also go through the check for
        // duplicates.
        NameUnnamedDbFields(records);
        MakeDbFieldNamesUnique(records);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    for (DbRecordPtr<DbFieldInfo>& record : records) {
        CQEDatabaseField* field = nullptr;
        HRESULT hr = CQEDatabaseField::CreateFromDriverInfo(&field, qeSession, table, record.get());
        if (FAILED(hr))
            return hr;
        // The field joins the table's tree before it is listed in the collection. If a later
        // record fails, the fields already made stay in both.
        table->addChild(field);
        hr = fields->append(field);
        if (FAILED(hr))
            return hr;
        // Each driver record is freed once its field exists, so a wide table is not held twice
        // until the end.
        record.reset();
    }
    return S_OK;
}

// ---- Tables ----------------------------------------------------------------------------------

HRESULT CQEConnection::makeTable(const SWCharString& tableId, const SWCharString& name,
                                 const SWCharString& description, const SWCharString& qualifiedName,
                                 const SWCharString& alias, QETableTypeEnum tableType,
                                 bool linkable, IQETable** ppTable) {
    // Fills a driver-style record from the given values and sends it through the same creation
    // path as a driver's table, without calling the driver.
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    CQETable* table = nullptr;
    try {
        DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
        if (!record)
            return raise(E_OUTOFMEMORY);
        SWCharString trimmed = alias;
        trimmed.trim();
        // The record gets its own copy of each text. A failed copy is thrown, so all four share
        // the one out-of-memory handler below.
        const auto text = [](DbChar*& member, const SWCharString& value) {
            member = DuplicateWideString(value.c_str());
            if (!member)
                throw std::bad_alloc();
        };
        text(record->tableName, name);
        text(record->description, description);
        text(record->qualifiedName, qualifiedName);
        text(record->alias, trimmed);
        record->tableType = uint32_t(tableType);
        record->isLinkable = linkable ? 1 : 0;
        const HRESULT hr = CQETable::CreateFromDriverInfo(&table, qeSession, this, record.get());
        if (FAILED(hr))
            return hr;
        // Not in Tables: the table stands by itself until a caller puts it elsewhere.
        addChild(table);
        // The record is made without an id, so the id is set on the finished table.
        table->setTableId(tableId);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Marks the table as not confirmed by a data source, since its values came from the caller
    // alone.
    table->setIsOffline(true);
    IQETable* face = table;
    // This reference belongs to the caller and is separate from the connection's own hold on its
    // child.
    face->AddRef();
    *ppTable = face;
    return S_OK;
}

HRESULT CQEConnection::MakeTable(BSTR pName, BSTR pDesc, BSTR pQualifiedName, BSTR pAlias,
                                 QETableTypeEnum tableType, VARIANT_BOOL IsLinkable,
                                 IQETable** ppTable) {
    try {
        // The tables made here have an empty id. Converting the arguments can run out of memory
        // before makeTable is entered, which is why this method has a handler of its own.
        return makeTable(SWCharString(), SWCharString(BstrView(pName)),
                         SWCharString(BstrView(pDesc)), SWCharString(BstrView(pQualifiedName)),
                         SWCharString(BstrView(pAlias)), tableType, IsLinkable != VARIANT_FALSE,
                         ppTable);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQEConnection::createTables() {
    // One collection per connection: later calls keep the first, so a caller's Tables pointer and
    // the member stay the same object.
    if (tables)
        return S_OK;
    CQETables* made = nullptr;
    const HRESULT hr = CQETables::Create(&made, qeSession, this);
    if (FAILED(hr))
        return hr;
    // The collection lists tables without holding them; their lifetime rests on the connection's
    // tree.
    made->setOwnsRefs(false);
    // Must come before the release below, so that the tree holds the collection by the time its
    // creator lets go.
    addChild(made);
    // The tree keeps the collection: the creator's reference goes without the last-release
    // handling.
    made->InternalRelease();
    tables = made;
    return S_OK;
}

HRESULT CQEConnection::get_Tables(IQETables** ppTables) {
    if (!ppTables)
        return raise(E_POINTER);
    *ppTables = nullptr;
    const HRESULT hr = createTables();
    if (FAILED(hr))
        return hr;
    if (!tables)
        return raise(E_FAIL);
    IQETables* face = tables;
    face->AddRef();
    *ppTables = face;
    return S_OK;
}

HRESULT CQEConnection::getTableForInfo(const DbTableInfo* record, bool create, IQETable** ppTable) {
    CComPtr<IQETables> held;
    // The result is ignored because the member is tested next. The call is there to create the
    // collection, and the held reference keeps it alive during the search.
    get_Tables(&held);
    if (!tables)
        return raise(E_UNEXPECTED);
    return tables->findOrCreateTable(record, create, ppTable);
}

HRESULT CQEConnection::removeFromTables(IQETable* table) {
    if (!table)
        return raise(E_POINTER);
    // A collection that was never created holds no table, so the answer is that of an unknown
    // item, and none is created just to search it.
    if (!tables)
        return raise(DISP_E_BADINDEX);
    const HRESULT hr = tables->removeObject(static_cast<IUnknown*>(table));
    if (FAILED(hr))
        QE_ASSERT(false);
    return hr;
}

HRESULT CQEConnection::moveTablesTo(CQEConnection* other) {
    if (!other) {
        QE_ASSERT(false);
        return raise(E_INVALIDARG);
    }
    // Not owning: the tables stay, each a child of this connection until it moves.
    if (tables)
        tables->clear();
    try {
        // Works on a copy, since setConnection may change the set of tables, and a loop over the
        // set itself would then lose its place.
        const std::vector<CQETable*> moving(tableObjects.begin(), tableObjects.end());
        for (CQETable* table : moving)
            table->setConnection(other);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    tableObjects.clear();
    return S_OK;
}

// ---- Names and resynchronisation -------------------------------------------------------------

HRESULT CQEConnection::BuildFullyQualifiedTableName(BSTR catalog, BSTR schema, BSTR tableName,
                                                    BSTR* pFullName) {
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    if (!pFullName)
        return raise(E_INVALIDARG);
    *pFullName = nullptr;
    DbErrorInfo* chain = nullptr;
    DbResult result = DbErr_NoError;
    SWCharString fullName;
    try {
        // The texts are built inside the try block because each conversion can run out of memory,
        // as can the driver's call that fills the name.
        result = dbDll->buildFullyQualifiedTableName(
            dllServerHandle, SWCharString(BstrView(catalog)), SWCharString(BstrView(schema)),
            SWCharString(BstrView(tableName)), fullName, &chain);
    } catch (const std::bad_alloc&) {
        ReleaseDbErrorInfo(chain);
        return raise(E_OUTOFMEMORY);
    }
    // The name is given also when the driver failed: empty then.
    if (result != DbErr_NoError)
        fullName.clear();
    if (FAILED(CopyToBstr(fullName, pFullName))) {
        // Running out of memory takes precedence over a driver error here, so the driver's details
        // are dropped and not raised.
        ReleaseDbErrorInfo(chain);
        return raise(E_OUTOFMEMORY);
    }
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::Resync(QEChangeTypeEnum* pConnectionChanges,
                              QEChangeTypeEnum* pPropertyChanges) {
    if (!pConnectionChanges || !pPropertyChanges)
        return raise(E_POINTER);
    *pConnectionChanges = QEChange_None;
    *pPropertyChanges = QEChange_None;
    if (!isOpen())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    try {
        // Both old values are copied first, because the reads below overwrite the members they are
        // compared with.
        const SWCharString oldType = databaseType;
        const SWCharString oldServerName = serverName;
        // A failing read leaves the member as the driver call left it.
        if (FAILED(getDatabaseType(databaseType)))
            QE_ASSERT(false);
        if (FAILED(fetchServerName(serverName)))
            QE_ASSERT(false);
        // A change in either value reports the connection as modified; capability changes go only
        // into the other result.
        if (serverName != oldServerName || databaseType != oldType)
            *pConnectionChanges = QEChange_Modified;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    uint32_t propertyChanges = 0;
    // The connection is still open here, so the rebuilt list also covers the capabilities that
    // need a logon. The changes found are handed out before the failure check, so a caller sees
    // them even with an error.
    const HRESULT hr = resyncCapabilityProperties(propertyChanges);
    *pPropertyChanges = QEChangeTypeEnum(propertyChanges);
    if (FAILED(hr))
        return hr;
    // Reached only when the capabilities were rebuilt; after a failure the logon information and
    // the offline mark stay as they were.
    updateLogonInfo();
    setIsOffline(false);
    return S_OK;
}
