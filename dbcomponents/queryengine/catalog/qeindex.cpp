/*
 * Holds one index of a table and answers its properties from its own members, filled from a driver
 * record, from another index or, later, by Update. Key columns are kept as names only. get_Fields
 * looks each name up in the table's fields at the time of the call and builds a new collection,
 * while CreateCopy and Update go the other way and take the names out of the source's collection.
 * The session has to be set before raise() is used, because raise() reads it back from the object.
 */
#include "qeindex.h"

#include "collectioniter.h"
#include "iqefields.h"
#include "iqetable.h"
#include "qeconnectedcreate.h"
#include "qefields.h"
#include "qeplainproperties.h"
#include "qeschemacells.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_records.h"

#include <new>

using namespace zx::qe;
using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEIndex";

// The Name of each field of the collection, in order; empty names left out.
std::vector<SWCharString> namesOf(IQEFields* fields) {
    std::vector<SWCharString> names;
    for (CollectionIter<IQEField> it(fields); it.current(); it.next()) {
        SWCharString fieldName = TextOf<IQEField, &IQEField::get_Name>(it.current());
        if (!fieldName.isEmpty())
            names.push_back(std::move(fieldName));
    }
    return names;
}

// Reads one boolean property through a pointer to its getter, so both flags share the same
// conversion. The getter's result code is dropped: if it fails without writing, the preset
// VARIANT_FALSE stands. Anything but zero counts as true, which covers VARIANT_TRUE, whose value
// is -1.
bool flagOf(IQEIndex* index, HRESULT (STDMETHODCALLTYPE IQEIndex::*getter)(VARIANT_BOOL*)) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    (index->*getter)(&flag);
    return flag != VARIANT_FALSE;
}

} // namespace

HRESULT CQEIndex::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

HRESULT CQEIndex::CreateFromDriverInfo(CQEIndex** ppIndex, CQESession* session, IQETable* owner,
                                       const DbIndexInfo* record) noexcept {
    return CreateConnectedObject(ppIndex, session, kSourceFile, [&](CQEIndex& index) {
        // Comes before the null check on the owner, because raise() takes the session from the
        // object.
        index.setQESession(session, true);
        if (!owner)
            return index.raise(E_POINTER);
        // A raw pointer without AddRef, so the index does not keep its table alive.
        index.table = owner;
        if (!record)
            return S_OK;
        index.name = SWCharString(record->indexName);
        // Compared with 1, not tested for nonzero: a record value of 2 gives false.
        index.isPrimaryKey = record->isPrimaryKey == 1;
        index.hasUniqueValues = record->hasUniqueValues == 1;
        // A null fieldNames array stops the loop before its first pass, whatever nFields says.
        // Skipped entries leave no gap: "A", null, "B" gives A at position 0 and B at position 1.
        for (uint32_t i = 0; record->fieldNames && i < record->nFields; ++i) {
            if (record->fieldNames[i] && *record->fieldNames[i])
                index.fieldNames.emplace_back(record->fieldNames[i]);
        }
        return S_OK;
    });
}

HRESULT CQEIndex::CreateCopy(CQEIndex** ppIndex, CQESession* session, IQETable* owner,
                             IQEIndex* source) noexcept {
    return CreateConnectedObject(ppIndex, session, kSourceFile, [&](CQEIndex& index) {
        // The object has no session yet at this point, so the error goes to the session argument
        // directly instead of through raise().
        if (!source)
            return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
        index.setQESession(session, true);
        index.table = owner;
        // The source's getters may fail: what they leave is taken.
        index.name = TextOf<IQEIndex, &IQEIndex::get_Name>(source);
        index.isPrimaryKey = flagOf(source, &IQEIndex::get_IsPrimaryKey);
        index.hasUniqueValues = flagOf(source, &IQEIndex::get_HasUniqueValues);
        CComPtr<IQEFields> fields;
        // A source that cannot give its Fields still makes a successful copy, one without key
        // columns. When the source is a CQEIndex, names its own table no longer has are already
        // missing from this collection, so the copy does not get them either.
        if (SUCCEEDED(source->get_Fields(&fields)) && fields)
            index.fieldNames = namesOf(fields);
        return S_OK;
    });
}

CComPtr<IQEField> CQEIndex::findTableField(const SWCharString& fieldName) {
    CComPtr<IQEFields> fields;
    CComPtr<IQEField> field;
    // The result of get_Item is not looked at: a failed lookup shows only as a field that is still
    // null, which get_Fields takes as "skip this name".
    if (table && SUCCEEDED(table->get_Fields(&fields)) && fields)
        fields->get_Item(CComVariant(fieldName.c_str()), &field);
    return field;
}

HRESULT CQEIndex::get_table(IQETable** ppTable) {
    return GetObjectProperty({kSourceFile, getQESession()}, table, ppTable);
}

HRESULT CQEIndex::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, name.view(), pName);
}

HRESULT CQEIndex::get_IsPrimaryKey(VARIANT_BOOL* pIsPrimaryKey) {
    return GetFlagProperty({kSourceFile, getQESession()}, isPrimaryKey, pIsPrimaryKey);
}

HRESULT CQEIndex::get_HasUniqueValues(VARIANT_BOOL* pHasUniqueValues) {
    return GetFlagProperty({kSourceFile, getQESession()}, hasUniqueValues, pHasUniqueValues);
}

HRESULT CQEIndex::get_Fields(IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    if (!table)
        return raise(E_FAIL);
    CQEFields* made = nullptr;
    const HRESULT hr = CQEFields::Create(&made, getQESession(), true, false);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    CComPtr<IQEFields> fields;
    // Attach takes over the reference from Create without adding one, so a return from the catch
    // below releases the half-filled collection. made stays usable for append() as long as fields
    // holds the object.
    fields.Attach(made);
    try {
        for (const SWCharString& fieldName : fieldNames) {
            // With the names A, B, C and a table without B, the collection holds the fields A and
            // C. fieldNames is left as it is, so B shows up again once the table has such a field.
            if (CComPtr<IQEField> field = findTableField(fieldName))
                made->append(field);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    *ppFields = fields.Detach();
    return S_OK;
}

HRESULT CQEIndex::Update(IQEIndex* source, VARIANT_BOOL* pChanged) {
    if (!source || !pChanged)
        return raise(E_POINTER);
    *pChanged = VARIANT_FALSE;
    try {
        // Everything is read from the source before a member changes, so a failing get_Fields
        // leaves this index as it was, still offline if it was offline.
        const SWCharString sourceName = TextOf<IQEIndex, &IQEIndex::get_Name>(source);
        const bool sourcePrimaryKey = flagOf(source, &IQEIndex::get_IsPrimaryKey);
        const bool sourceUnique = flagOf(source, &IQEIndex::get_HasUniqueValues);
        CComPtr<IQEFields> fields;
        const HRESULT hr = source->get_Fields(&fields);
        if (FAILED(hr))
            return hr;
        std::vector<SWCharString> sourceColumns;
        for (CollectionIter<IQEField> it(fields.p); it.current(); it.next())
            sourceColumns.push_back(TextOf<IQEField, &IQEField::get_Name>(it.current()));
        // Exact, with case: a column whose name only changed case is a change.
        const bool columnsDiffer = sourceColumns != fieldNames;
        // The outcome of the comparison is kept in columnsDiffer because fieldNames is overwritten
        // here, before the combined test that decides about pChanged.
        if (columnsDiffer)
            fieldNames = namesOf(fields);
        if (columnsDiffer || sourceName != name || sourcePrimaryKey != isPrimaryKey ||
            sourceUnique != hasUniqueValues) {
            *pChanged = VARIANT_TRUE;
            name = sourceName;
            isPrimaryKey = sourcePrimaryKey;
            hasUniqueValues = sourceUnique;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Reached also when nothing differed: an index that is merely confirmed by its source stops
    // being offline too.
    setIsOffline(false);
    return S_OK;
}
