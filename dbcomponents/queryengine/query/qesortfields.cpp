/*
 * Keeps the sort fields of a query in order and lets callers work with plain fields: Add wraps a
 * field in a new sort field, Remove also finds an entry by its field, and GetSortInfo unwraps an
 * entry again. Storage, index lookup and the read-only state come from the base collection, which
 * these methods call for the actual change. The table supplies the schema columns and the text
 * used for lookup by name.
 */
#include "qesortfields.h"

#include "comidentity.h"
#include "iqefield.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"
#include "qesortfield.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QESortFields.cpp";
using S = IQESortField;

constexpr QESchemaColumn<S> kColumns[] = {
    {u"FieldName", QEStringValue, TextOfCell<S, &S::get_Field, &IQEField::get_FullName>},
    {u"Ascending", QEBooleanValue, BoolCell<S, &S::get_Ascending>},
};

} // namespace

// Looked up by the field's Name; the schema shows its FullName.
const QESchemaTable<IQESortField> kQESortFieldsTable = {
    kSourceFile,
    u"QESortFields",
    kColumns,
    nullptr,
    TextOfObject<S, &S::get_Field, &IQEField::get_Name>,
    true};

HRESULT CQESortFields::CreateInstance(CQESortFields** ppSortFields, CQESession* session) noexcept {
    return CreateQECollection(ppSortFields, session, kSourceFile, [session](CQESortFields& made) {
        return made.initWithDuplicates(session);
    });
}

HRESULT CQESortFields::Add(IQEField* pField, VARIANT_BOOL sortAscending) {
    if (!pField)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    // Checked before the sort field is created, so a refused Add makes no object.
    if (readOnly)
        return refuseReadOnly("qecollection:Add");
    CQESortField* made = nullptr;
    const HRESULT hr =
        CQESortField::CreateInstance(&made, getQESession(), pField, sortAscending != VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    CComPtr<IQESortField> sortField;
    // Takes over the creation reference, so the new sort field is released here if the base Add
    // fails and otherwise lives on through the collection's reference.
    sortField.Attach(made);
    return Base::Add(sortField);
}

HRESULT CQESortFields::Remove(VARIANT index) {
    const HRESULT hr = Base::Remove(index);
    // Only an index that names no entry goes on to the field search: a refused change stays
    // refused.
    if (hr != DISP_E_BADINDEX || !VariantIsObject(index))
        return hr;
    IUnknown* object = VariantGetInterface(index);
    if (!object)
        return E_INVALIDARG;
    CComQIPtr<IQEField> field(object);
    if (!field)
        return E_INVALIDARG;
    // Fields are compared by COM identity, so two different field objects with the same name do
    // not match. With the same field present twice, one call removes only the earlier entry.
    // Returning at once also means the loop does not go on over a list that has just changed.
    for (IQESortField* entry : items) {
        CComPtr<IQEField> sorted;
        if (entry && SUCCEEDED(entry->get_Field(&sorted)) && IsSameObject(sorted, field))
            return removeObject(static_cast<IUnknown*>(entry));
    }
    return DISP_E_BADINDEX;
}

HRESULT CQESortFields::GetSortInfo(VARIANT index, IQEField** ppField, VARIANT_BOOL* sortAscending) {
    if (!ppField || !sortAscending)
        return E_POINTER;
    CComPtr<IQESortField> entry;
    HRESULT hr = get_Item(index, &entry);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEField> field;
    hr = entry->get_Field(&field);
    if (FAILED(hr))
        return hr;
    // Both values are read into locals first, so a failure in either leaves the caller's outputs
    // untouched.
    VARIANT_BOOL ascending = VARIANT_TRUE;
    hr = entry->get_Ascending(&ascending);
    if (FAILED(hr))
        return hr;
    *ppField = field.Detach();
    *sortAscending = ascending;
    return S_OK;
}
