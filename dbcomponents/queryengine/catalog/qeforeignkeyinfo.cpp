/*
 * Turns a driver's foreign key record into an object that refers to the connection's own tables
 * and fields. init does all the work once, at creation: it looks up both tables by name, creates
 * two field collections, and fills them in step from the record's column pairs. Afterwards the
 * getters only hand out the stored members through shared property helpers. The two collections
 * must stay parallel, since a pair is recognised only by its equal position in both.
 */
#include "qeforeignkeyinfo.h"

#include "iqetables.h"
#include "qecollectioncreate.h"
#include "qefields.h"
#include "qeplainproperties.h"

#include "atl/comvariant.h"

using namespace zx::qe;
using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEForeignKeyInfo";

// A name of the driver's record as the VARIANT of a lookup by name.
CComVariant nameOf(const DbChar* const* names, uint32_t i) {
    // A missing array or a null entry becomes an empty name. The index is not checked against the
    // array, so the caller keeps it below the column count; a single name is passed as its address
    // with index 0.
    return CComVariant(names && names[i] ? names[i] : u"");
}

// The field of that name; null when the table has none.
CComPtr<IQEField> fieldNamed(IQEFields* fields, const CComVariant& name) {
    CComPtr<IQEField> field;
    // The lookup's result code is dropped, so every failed lookup that leaves the pointer null
    // looks like a missing field.
    fields->get_Item(name, &field);
    return field;
}

} // namespace

HRESULT CQEForeignKeyInfo::Create(CQEForeignKeyInfo** ppKey, CQESession* session,
                                  IQEConnection* connection,
                                  const DbForeignKeyInfo* record) noexcept {
    return CreateQECollection(ppKey, session, kSourceFile, [&](CQEForeignKeyInfo& made) {
        return made.init(session, connection, record);
    });
}

HRESULT CQEForeignKeyInfo::init(CQESession* session, IQEConnection* connection,
                                const DbForeignKeyInfo* record) {
    setQESession(session, true);
    // All three pointers are needed below, so they are checked before anything is read from the
    // record. The session is set first and is passed along with the error.
    if (!connection || !record || !record->keyColumns)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    const DbForeignKeyColumns& columns = *record->keyColumns;
    primaryKeyName = SWCharString(record->primaryKeyName);
    foreignKeyName = SWCharString(record->foreignKeyName);
    CComPtr<IQETables> tables;
    HRESULT hr = connection->get_Tables(&tables);
    if (FAILED(hr))
        return hr;
    // The tables' own failures (a table the driver cannot describe) are the key's.
    hr = tables->get_Item(nameOf(&columns.primaryKeyTableName, 0), &primaryKeyTable);
    // The foreign table is looked up only if the primary one was found, so hr keeps the first
    // failure.
    if (SUCCEEDED(hr))
        hr = tables->get_Item(nameOf(&columns.foreignKeyTableName, 0), &foreignKeyTable);
    if (FAILED(hr))
        return hr;
    CQEFields* primaryFields = nullptr;
    hr = CQEFields::Create(&primaryFields, session, true, false);
    if (FAILED(hr))
        return hr;
    // Attach takes over the reference that Create returned without adding another. The raw pointer
    // stays usable for the appends below because the member now keeps the collection alive; it
    // must not be released separately.
    primaryKeyFields.Attach(primaryFields);
    CQEFields* foreignFields = nullptr;
    hr = CQEFields::Create(&foreignFields, session, true, false);
    if (FAILED(hr))
        return hr;
    foreignKeyFields.Attach(foreignFields);
    CComPtr<IQEFields> primaryTableFields;
    CComPtr<IQEFields> foreignTableFields;
    hr = primaryKeyTable->get_Fields(&primaryTableFields);
    if (SUCCEEDED(hr))
        hr = foreignKeyTable->get_Fields(&foreignTableFields);
    if (FAILED(hr))
        return hr;
    // Both fields of a pair are found before either is appended, which keeps the collections
    // aligned. With three pairs whose second foreign column is unknown, both end up with two
    // fields, from pairs 0 and 2, at positions 0 and 1.
    for (uint32_t i = 0; i < columns.nColumns; ++i) {
        CComPtr<IQEField> primaryField =
            fieldNamed(primaryTableFields, nameOf(columns.primaryKeyColumnNames, i));
        if (!primaryField)
            continue;
        CComPtr<IQEField> foreignField =
            fieldNamed(foreignTableFields, nameOf(columns.foreignKeyColumnNames, i));
        if (!foreignField)
            continue;
        // If only the second append fails, the collections differ in length, and init then returns
        // the failure instead of going on.
        hr = primaryFields->append(primaryField);
        if (SUCCEEDED(hr))
            hr = foreignFields->append(foreignField);
        if (FAILED(hr))
            return hr;
    }
    // As the driver gives them, also outside the enumerations.
    joinType = QEJoinTypeEnum(record->joinType);
    linkOperator = QELinkOperatorEnum(record->linkOperator);
    return S_OK;
}

// This getter and those below pass the source name and session to the helper along with the stored
// member, and do no lookup of their own.
HRESULT CQEForeignKeyInfo::get_PrimaryKeyName(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, primaryKeyName.view(), pName);
}

HRESULT CQEForeignKeyInfo::get_ForeignKeyName(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, foreignKeyName.view(), pName);
}

HRESULT CQEForeignKeyInfo::get_PrimaryKeyTable(IQETable** ppTable) {
    return GetObjectProperty({kSourceFile, getQESession()}, primaryKeyTable.p, ppTable);
}

HRESULT CQEForeignKeyInfo::get_ForeignKeyTable(IQETable** ppTable) {
    return GetObjectProperty({kSourceFile, getQESession()}, foreignKeyTable.p, ppTable);
}

HRESULT CQEForeignKeyInfo::get_PrimaryKeyFields(IQEFields** ppFields) {
    return GetObjectProperty({kSourceFile, getQESession()}, primaryKeyFields.p, ppFields);
}

HRESULT CQEForeignKeyInfo::get_ForeignKeyFields(IQEFields** ppFields) {
    return GetObjectProperty({kSourceFile, getQESession()}, foreignKeyFields.p, ppFields);
}

HRESULT CQEForeignKeyInfo::get_JoinType(QEJoinTypeEnum* pJoinType) {
    return GetPlainProperty({kSourceFile, getQESession()}, joinType, pJoinType);
}

HRESULT CQEForeignKeyInfo::get_LinkOperator(QELinkOperatorEnum* pLinkOperator) {
    return GetPlainProperty({kSourceFile, getQESession()}, linkOperator, pLinkOperator);
}
