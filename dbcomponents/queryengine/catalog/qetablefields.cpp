// The table's fields: the collection made on demand or fetched through the connection, the
// fields made by callers, and copies of the fields for other tables.
#include "qetable.h"

#include "collectioniter.h"
#include "dbrecord.h"
#include "iqedatabasefield.h"
#include "iqerowsetcolumns.h"
#include "isomnivarconnection.h"
#include "qeconnection.h"
#include "qedatabasefield.h"
#include "qeerrorraise.h"
#include "qefields.h"

#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <new>

namespace {

// A heap copy of a BSTR for a record; false when it cannot be made.
bool copyText(DbChar*& member, BSTR text) {
    // A null text leaves the member as it was and counts as success, so false means only that a
    // copy was wanted and could not be made.
    if (!text)
        return true;
    member = DuplicateWideString(text);
    return member != nullptr;
}

} // namespace

// The field becomes the table's child before it is appended, because ensureFields sets the
// collection not to own references. The collection must already exist, as it is used here without
// a test.
HRESULT CQETable::adoptField(CQEDatabaseField* field) {
    addChild(field);
    return fields->append(field);
}

// An existing collection is an error here, where fieldsFromRowset and fetchFields accept it, so
// driver records are never added to fields already present. The loop ends at the first failure,
// and the fields adopted before it stay.
HRESULT CQETable::fieldsFromDriverInfo(const QEFieldInfoList& fieldInfos) {
    if (fields)
        return E_UNEXPECTED;
    HRESULT hr = ensureFields();
    for (size_t i = 0; SUCCEEDED(hr) && i < fieldInfos.size(); ++i) {
        CQEDatabaseField* field = nullptr;
        hr = CQEDatabaseField::CreateFromDriverInfo(&field, getQESession(), this, fieldInfos[i]);
        if (SUCCEEDED(hr))
            hr = adoptField(field);
    }
    return hr;
}

HRESULT CQETable::fieldsFromRowset(IQERowset* rowset) {
    // This test comes before the one for a null rowset, so a table that already has its collection
    // succeeds whatever rowset is passed.
    if (fields)
        return S_OK;
    if (!rowset)
        return raise(E_POINTER);
    HRESULT hr = ensureFields();
    if (FAILED(hr))
        return hr;
    CComPtr<IQERowsetColumns> columns;
    hr = rowset->get_Columns(&columns);
    if (FAILED(hr))
        return hr;
    for (CollectionIter<IQERowsetColumn> it(columns.p); it.current(); it.next()) {
        CComPtr<IQEField> source;
        // A column that gives no field is skipped and is not an error: five columns of which one
        // has no field make four fields.
        if (FAILED(it.current()->get_Field(&source)) || !source)
            continue;
        CQEDatabaseField* field = nullptr;
        hr = CQEDatabaseField::CreateCopy(&field, getQESession(), this, source);
        if (SUCCEEDED(hr))
            hr = adoptField(field);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQETable::ensureFields() noexcept {
    if (fields)
        return S_OK;
    const HRESULT hr = CQEFields::Create(&fields, getQESession(), true, false);
    if (SUCCEEDED(hr))
        fields->setOwnsRefs(false);
    return hr;
}

HRESULT CQETable::fetchFields(IQEParameterValues* parameterValues) {
    if (fields)
        return S_OK;
    if (!connection)
        return raise(E_UNEXPECTED);
    // The table outlives whatever the fetch calls out to.
    const CComPtr<IQETable> keep(this);
    // The collection is made before the connection is asked to fill it, so a nested call to this
    // method during the fetch finds it and returns without fetching again.
    const HRESULT hr = ensureFields();
    if (FAILED(hr))
        return hr;
    return connection->fetchTableFields(this, parameterValues, fields);
}

bool CQETable::mayFetchFields() {
    if (tableType == QETableType_RowsetTable)
        return false;
    // A semantic view's tables have their fields only once the view is loaded.
    if (connection && IsOmnivarConnection(connection))
        return false;
    // An online table may fetch without a look at the connection here; only an offline one depends
    // on the connection being open.
    return !getIsOffline() || isConnectionOpen(true);
}

HRESULT CQETable::get_Fields(IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    // A collection that exists is handed out as it stands, even when empty. When fetching is not
    // allowed, the caller gets a new empty collection and no error.
    if (!fields) {
        const HRESULT hr = mayFetchFields() ? fetchFields(nullptr) : ensureFields();
        if (FAILED(hr))
            return hr;
    }
    IQEFields* face = fields;
    face->AddRef();
    *ppFields = face;
    return S_OK;
}

// Never fetches: a table without a collection gets an empty one. That also settles later calls,
// since get_Fields then finds a collection and does not fetch either.
HRESULT CQETable::get_CurrentFields(IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    const HRESULT hr = ensureFields();
    if (FAILED(hr))
        return hr;
    IQEFields* face = fields;
    face->AddRef();
    *ppFields = face;
    return S_OK;
}

HRESULT CQETable::MakeField(BSTR fieldName, BSTR fieldDescription, QEValueTypeEnum dataType,
                            QEFieldKindEnum fieldKind, LONG size, LONG attributes,
                            IQEField** ppField) {
    // The null id passes through copyText untouched, so the record keeps no id of its own.
    return MakeFieldWithId(nullptr, fieldName, fieldDescription, dataType, fieldKind, size,
                           attributes, ppField);
}

HRESULT CQETable::MakeFieldWithId(BSTR id, BSTR fieldName, BSTR fieldDescription,
                                  QEValueTypeEnum dataType, QEFieldKindEnum fieldKind, LONG size,
                                  LONG attributes, IQEField** ppField) {
    if (!ppField)
        return raise(E_POINTER);
    *ppField = nullptr;
    DbRecordPtr<DbFieldInfo> record = CopyDbRecord<DbFieldInfo>(nullptr);
    if (!record)
        return raise(E_OUTOFMEMORY);
    // Another kind than a database field is not refused: the field is one all the same.
    record->fieldKind = uint32_t(fieldKind);
    record->valueType = uint32_t(dataType);
    // The signed arguments keep their bits in the unsigned members, so a size of -1 is stored as
    // 4294967295.
    record->fieldSize = uint32_t(size);
    record->attributes = uint32_t(attributes);
    if (!copyText(record->fieldName, fieldName) ||
        !copyText(record->description, fieldDescription) || !copyText(record->fieldId, id))
        return raise(E_OUTOFMEMORY);
    CQEDatabaseField* field = nullptr;
    HRESULT hr = CQEDatabaseField::CreateFromDriverInfo(&field, getQESession(), this, record.get());
    if (FAILED(hr))
        return hr;
    // The steps of adoptField are taken one by one here, because the field must also be marked
    // offline and the collection may not exist yet.
    addChild(field);
    field->setIsOffline(true);
    if (FAILED(ensureFields()) || !fields)
        return raise(E_OUTOFMEMORY);
    hr = fields->append(field);
    if (FAILED(hr))
        return hr;
    IQEField* face = field;
    face->AddRef();
    *ppField = face;
    return S_OK;
}

// Two kinds of failure are kept apart. A copy that cannot be made ends the loop and is the return
// value; a copy that put refuses is noted in firstRefusal and the loop goes on. If put refuses the
// second and fourth of five fields, three copies stay, the result is S_OK and firstRefusal holds
// the second field's code.
HRESULT CQETable::copyFieldsFor(CQETable& owner,
                                const std::function<HRESULT(CQEDatabaseField*)>& put,
                                HRESULT& firstRefusal) {
    firstRefusal = S_OK;
    if (!fields)
        return S_OK;
    for (size_t i = 0; i < fields->size(); ++i) {
        IQEField* source = fields->at(i);
        CComQIPtr<IQEDatabaseField> databaseField(source);
        // Elements that are not database fields are passed over without an error, so the owner can
        // end up with fewer fields than the source.
        if (!databaseField)
            continue;
        CQEDatabaseField* copy = nullptr;
        const HRESULT hr =
            CQEDatabaseField::CreateCopy(&copy, owner.getQESession(), &owner, source);
        if (FAILED(hr))
            return hr;
        // The owner holds the copy while put runs; the releaseChild call below undoes this link
        // when the copy is refused.
        owner.addChild(copy);
        const HRESULT putResult = put(copy);
        if (FAILED(putResult)) {
            // Refused: the copy is not kept (nothing references it, so it is deleted).
            bool deleted = false;
            owner.releaseChild(copy, deleted);
            if (SUCCEEDED(firstRefusal))
                firstRefusal = putResult;
        }
    }
    return S_OK;
}

HRESULT CQETable::copyFieldsTo(IQEFields* target, CQETable* targetTable) {
    // With no target collection or table there is nothing to do, and that counts as success.
    if (!target || !targetTable)
        return S_OK;
    HRESULT firstRefusal = S_OK;
    const HRESULT hr = copyFieldsFor(
        *targetTable, [&](CQEDatabaseField* copy) { return target->Add(copy); }, firstRefusal);
    // A failure to make a copy outranks a refusal; the refusal is reported only when the loop ran
    // to its end.
    return FAILED(hr) ? hr : firstRefusal;
}
