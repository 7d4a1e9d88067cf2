/*
 * Holds the parts of a schema rowset that do not depend on the element type: its references, its
 * table and columns, its name and its move events. Set-up runs in a fixed order: bind stores
 * session and connection, buildSchemaTable makes the table, addColumns makes columns from the
 * table's fields, and mapColumnsToSchema gives each column the ordinal by which its cells are
 * later fetched. Moving to another row goes through invalidateRecord, which empties the columns'
 * cached values. Teardown detaches the table first and releases the connection and columns last.
 */
#include "qeschemarowsetbase.h"

#include "iqefields.h"
#include "qeassert.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qerowsetcolumn.h"
#include "qerowsetcolumns.h"
#include "qetable.h"
#include "qevaluetypes.h"

#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <algorithm>
#include <map>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "qeschemarowset";

} // namespace

// After prepareForDeletion this finds the connection already null and the column list empty, so
// the second run does nothing.
CQESchemaRowsetBase::~CQESchemaRowsetBase() {
    releaseConnectionAndColumns();
}

HRESULT CQESchemaRowsetBase::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

// Must come before the other set-up steps, which pass the session and connection on. It overwrites
// the connection without releasing an earlier one, so it is meant for one call per rowset. A null
// owner is accepted.
void CQESchemaRowsetBase::bind(CQESession* session, CQEConnection* owner) noexcept {
    setQESession(session, true);
    if (owner)
        static_cast<IQEConnection*>(owner)->AddRef();
    connection = owner;
}

void CQESchemaRowsetBase::detachRowsetTable() noexcept {
    // There is no table yet when the initialisation failed before buildRowsetTable succeeded.
    if (rowsetTable)
        rowsetTable->detachRowset(rowsetFace());
}

void CQESchemaRowsetBase::releaseConnectionAndColumns() noexcept {
    if (CQEConnection* owner = connection) {
        // The member is cleared before Release, so code that runs during the release no longer
        // finds the connection here, and a repeated call cannot release it twice.
        connection = nullptr;
        static_cast<IQEConnection*>(owner)->Release();
    }
    rowsetColumns.clear();
}

// Works in two passes: the whole subtree is prepared, dropping its references, before any object
// in it is deleted.
void CQESchemaRowsetBase::dispose(CQESchemaRowsetBase* rowset) noexcept {
    QEConnectedObject::prepareSubtreeForDeletion(rowset);
    QEConnectedObject::deleteSubtree(rowset);
}

// ---- Building the table and the columns ---------------------------------------------------

HRESULT CQESchemaRowsetBase::buildSchemaTable(const SWCharString& schemaTableName,
                                              const std::vector<SWCharString>& fieldNames,
                                              const std::vector<QEValueTypeEnum>& fieldTypes) {
    QE_ASSERT(!schemaTableName.isEmpty());
    QE_ASSERT(fieldNames.size() == fieldTypes.size());
    // The table takes the rowset's Name as its own.
    tableName = schemaTableName;
    // With lists of unequal length the shorter one counts: 5 names and 4 types would give 4
    // fields, and no index runs past either list.
    const size_t count = std::min(fieldNames.size(), fieldTypes.size());
    FieldDescriptors descriptors(count);
    for (size_t i = 0; i < count; ++i) {
        QE_ASSERT(!fieldNames[i].isEmpty());
        DbFieldInfo& descriptor = descriptors[i];
        // The copy belongs to the descriptor. The FieldDescriptors destructor frees it on every
        // way out, including the early return below.
        descriptor.fieldName = DuplicateWideString(fieldNames[i].c_str());
        if (!descriptor.fieldName)
            return E_OUTOFMEMORY;
        descriptor.valueType = uint32_t(fieldTypes[i]);
        descriptor.fieldSize = uint32_t(QEValueTypeSize(fieldTypes[i]));
    }
    return buildRowsetTable(descriptors);
}

HRESULT CQESchemaRowsetBase::buildRowsetTable(const FieldDescriptors& descriptors) {
    // These pointers lead into the descriptors' own records and are valid only while the
    // descriptors live.
    const std::vector<const DbFieldInfo*> list = descriptors.pointers();
    const QEFieldInfoList fieldInfos(list);
    const HRESULT hr = CQETable::CreateForRowset(&rowsetTable, getQESession(), connection,
                                                 rowsetFace(), SWCharString(), &fieldInfos);
    if (FAILED(hr))
        return hr;
    // Only a table that was made successfully becomes a child; from then on it is part of the
    // subtree that dispose deletes.
    addChild(rowsetTable);
    return S_OK;
}

// ---- Field descriptors ----------------------------------------------------------------------

CQESchemaRowsetBase::FieldDescriptors::FieldDescriptors(size_t count) : records(count) {
    // Every record is initialised before the first is filled, because the destructor frees the
    // strings of all of them, even those a failed build never reached.
    for (DbFieldInfo& record : records)
        InitDbFieldInfo(&record);
}

CQESchemaRowsetBase::FieldDescriptors::~FieldDescriptors() {
    for (DbFieldInfo& record : records)
        FreeDbFieldInfoStrings(&record);
}

std::vector<const DbFieldInfo*> CQESchemaRowsetBase::FieldDescriptors::pointers() const {
    std::vector<const DbFieldInfo*> list;
    list.reserve(records.size());
    for (const DbFieldInfo& record : records)
        list.push_back(&record);
    return list;
}

// Needs the table from buildSchemaTable, since the columns are made from its fields.
HRESULT CQESchemaRowsetBase::addColumns() {
    QE_ASSERT(rowsetTable != NULL);
    CComPtr<IQEFields> fields;
    const HRESULT hr = rowsetTable->get_Fields(&fields);
    if (FAILED(hr))
        return hr;
    return CQERowsetColumn::AppendForFields(rowsetColumns, *this, getQESession(), this, fields);
}

HRESULT CQESchemaRowsetBase::addColumn(IQEField* field) {
    if (!field)
        return E_UNEXPECTED;
    return CQERowsetColumn::AppendTo(rowsetColumns, *this, getQESession(), this, field);
}

// Matches columns to the schema by name, not by their place in the list. Positions count from 1
// because 0 means "no schema column": fetchColumnValue then leaves the cell empty and succeeds.
// With the names A, B, C, column B gets 2, and the collection is asked for cell 2. If a name
// occurred twice, the later position would win.
HRESULT CQESchemaRowsetBase::mapColumnsToSchema(const std::vector<SWCharString>& fieldNames) {
    std::map<SWCharString, uint32_t> positions;
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        QE_ASSERT(!fieldNames[i].isEmpty());
        positions[fieldNames[i]] = uint32_t(i + 1);
    }
    for (CQERowsetColumn* column : rowsetColumns) {
        QE_ASSERT(column != NULL);
        if (!column)
            continue;
        const SWCharString colName = column->getFieldName();
        QE_ASSERT(!colName.isEmpty());
        const auto found = positions.find(colName);
        uint32_t ordinal = 0;
        if (found != positions.end())
            ordinal = found->second;
        else
            QE_ASSERT(false);
        column->setBindingHandle(ordinal);
    }
    return S_OK;
}

// ---- IQERowset ------------------------------------------------------------------------------

HRESULT CQESchemaRowsetBase::Cancel() {
    QE_ASSERT(false);
    return E_NOTIMPL;
}

HRESULT CQESchemaRowsetBase::get_Columns(IQERowsetColumns** ppColumns) {
    if (!ppColumns)
        return E_POINTER;
    *ppColumns = nullptr;
    // Each call makes a new collection object over the same column list; on failure the caller's
    // pointer stays null.
    CQERowsetColumns* columns = nullptr;
    const HRESULT hr =
        CQERowsetColumns::CreateInstance(&columns, getQESession(), rowsetColumns, rowsetFace());
    if (FAILED(hr))
        return hr;
    *ppColumns = columns;
    return S_OK;
}

HRESULT CQESchemaRowsetBase::get_Name(BSTR* pName) {
    if (!pName)
        return E_POINTER;
    *pName = SysAllocStringLen(tableName.data(), UINT(tableName.length()));
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQESchemaRowsetBase::put_Name(BSTR name) {
    try {
        tableName.assign(name ? std::u16string_view(name, SysStringLen(name))
                              : std::u16string_view());
        if (rowsetTable) {
            // The table's name, qualified name and alias follow the rowset's Name. Before the
            // table exists, only the rowset's own copy changes.
            rowsetTable->setName(tableName);
            rowsetTable->setQualifiedName(tableName);
            rowsetTable->put_Alias(name);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Despite its name this builds nothing: each call hands out the rowset's one table with a new
// reference, so changes made through it are seen by all holders.
HRESULT CQESchemaRowsetBase::BuildTableForRowset(IQETable** ppTable) {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    if (!rowsetTable)
        return E_FAIL;
    IQETable* face = rowsetTable;
    face->AddRef();
    *ppTable = face;
    return S_OK;
}

// ---- IQERowsetHierarchy and the internal operations -----------------------------------------

HRESULT CQESchemaRowsetBase::Invalidate() {
    CQERowsetBase::Invalidate();
    clearColumnCaches();
    return S_OK;
}

// Runs whenever the current row changes. Without the clearing, a column already read would go on
// giving the previous row's value.
void CQESchemaRowsetBase::invalidateRecord() {
    CQERowsetBase::invalidateRecord();
    clearColumnCaches();
}

void CQESchemaRowsetBase::clearColumnCaches() noexcept {
    for (CQERowsetColumn* column : rowsetColumns) {
        QE_ASSERT(column != NULL);
        if (column)
            column->clearCachedValue();
    }
}

// The walk over the elements only goes forward, so there is no direct way to the last row.
HRESULT CQESchemaRowsetBase::readLastRecord() {
    QE_ASSERT(false);
    return E_NOTIMPL;
}

HRESULT CQESchemaRowsetBase::fireWillMove(QEMoveTypeEnum moveType) {
    VARIANT_BOOL useDefault = VARIANT_TRUE;
    const HRESULT hr = Fire_WillMove(rowsetFace(), moveType, &useDefault);
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}

// The returned HRESULT is that of firing the event, not of the move; the move's outcome reaches
// the listeners through the status.
HRESULT CQESchemaRowsetBase::fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) {
    const HRESULT hr = Fire_MoveComplete(rowsetFace(), moveType,
                                         succeeded ? QEEventStatus_Ok : QEEventStatus_Error);
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}
