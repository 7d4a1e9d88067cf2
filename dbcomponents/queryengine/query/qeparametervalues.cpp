/*
 * Keeps the values given for parameters and turns them into the parallel arrays a driver call
 * takes. An entry is found by its parameter object, compared by COM identity, or by an index that
 * the base collection resolves. Add uses the first way to keep to one entry per parameter: it puts
 * a new value into an entry that exists and appends one otherwise. For a driver call,
 * getDbParameterValues walks the entries by position, fills a record for each, and has
 * inputValueOf supply the value where the direction asks for one.
 */
#include "qeparametervalues.h"

#include "comidentity.h"
#include "iqeparameter.h"
#include "qeparameterrecord.h"
#include "qeparametervalue.h"
#include "qeschemacells.h"
#include "qestringreaders.h"
#include "qevalueconversion.h"
#include "variantaccessors.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>
#include <new>

using NQLib500::SWCharString;
using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEParameterValues.cpp";
using V = IQEParameterValue;

// A parameter's Name, read as the field it is.
SWCharString nameOf(IQEParameter* parameter) {
    return GetNameString(parameter);
}

constexpr QESchemaColumn<V> kColumns[] = {
    {u"ParameterName", QEStringValue, StringOfObjectCell<V, &V::get_Parameter, &nameOf>},
    {u"Value", QEStringValue, VariantCell<V, &V::get_Value>},
};

} // namespace

// An entry has no name of its own, so lookups by name use the name of its parameter.
const QESchemaTable<IQEParameterValue> kQEParameterValuesTable = {
    kSourceFile,
    u"QEParameterValues",
    kColumns,
    nullptr,
    StringOfObject<V, &V::get_Parameter, &nameOf>,
    true};

HRESULT CQEParameterValues::CreateInstance(CQEParameterValues** ppValues,
                                           CQESession* session) noexcept {
    if (!ppValues)
        return E_POINTER;
    *ppValues = nullptr;
    CComObject<CQEParameterValues>* values = nullptr;
    HRESULT hr = CComObject<CQEParameterValues>::CreateInstance(&values);
    if (FAILED(hr))
        return SetQEError(kSourceFile, 0, hr, 0, session);
    // CComObject creates the object with a count of zero. Taking the reference before the
    // initialisation keeps a passing AddRef and Release in there from destroying it, and lets the
    // Release on failure delete it.
    values->AddRef();
    hr = values->initWithDuplicates(session);
    if (FAILED(hr)) {
        values->Release();
        return hr;
    }
    *ppValues = values;
    return S_OK;
}

// Searches in order and returns the first match as a borrowed pointer, without a reference; a
// caller that keeps it must add one. Identity is compared because two interface pointers to the
// same object can differ. An entry whose get_Parameter fails is passed over.
IQEParameterValue* CQEParameterValues::findEntryOf(IUnknown* parameter) const noexcept {
    for (IQEParameterValue* entry : items) {
        CComPtr<IQEParameter> entryParameter;
        if (entry && SUCCEEDED(entry->get_Parameter(&entryParameter)) &&
            IsSameObject(entryParameter, parameter))
            return entry;
    }
    return nullptr;
}

HRESULT CQEParameterValues::findValueItem(VARIANT index, IQEParameterValue** ppValue) {
    if (!ppValue)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *ppValue = nullptr;
    CComPtr<IQEParameterValue> found;
    if (VariantSupportsInterface(index, IID_IQEParameter)) {
        found = findEntryOf(VariantGetInterface(index));
    } else {
        // The result is not checked, since a failure leaves found null and is reported below as a
        // bad index, the same as an unknown parameter.
        get_Item(index, &found);
    }
    if (!found)
        return SetQEError(kSourceFile, 0, DISP_E_BADINDEX, 0, getQESession());
    // QueryInterface gives the caller a reference of its own; the one in found is released on
    // return.
    if (FAILED(found->QueryInterface(IID_IQEParameterValue, reinterpret_cast<void**>(ppValue))))
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
    return S_OK;
}

// Positions count from 0, as in the loop of getDbParameterValues.
HRESULT CQEParameterValues::GetNthParameter(LONG index, IQEParameter** ppParameter) {
    if (!ppParameter)
        return E_POINTER;
    CComPtr<IQEParameterValue> entry;
    const HRESULT hr = Base::get_Item(index, &entry);
    if (FAILED(hr))
        return hr;
    return entry ? entry->get_Parameter(ppParameter) : E_UNEXPECTED;
}

HRESULT CQEParameterValues::Add(IQEParameter* pParameter, VARIANT newValue) {
    if (!pParameter)
        return E_POINTER;
    // The entry is changed in place, so it keeps its position in the collection.
    if (IQEParameterValue* entry = findEntryOf(pParameter))
        return entry->put_Value(newValue);
    CQEParameterValue* made = nullptr;
    // No initial value is passed, because CreateInstance does not report a failed put. The
    // separate put below does, and it stops the entry from being added.
    HRESULT hr = CQEParameterValue::CreateInstance(&made, getQESession(), pParameter, nullptr);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEParameterValue> entry;
    // Attach takes over the one reference CreateInstance gave without adding another, so an early
    // return below destroys the entry.
    entry.Attach(made);
    // A value that does not convert makes no entry.
    hr = entry->put_Value(newValue);
    if (FAILED(hr))
        return hr;
    return Base::Add(entry);
}

// The base is tried first with the index as it came. Only when that fails and the index holds a
// parameter is its entry looked up and removed instead; for other indexes the base's error is
// returned.
HRESULT CQEParameterValues::Remove(VARIANT pParameter) {
    const HRESULT hr = Base::Remove(pParameter);
    if (SUCCEEDED(hr) || !VariantSupportsInterface(pParameter, IID_IQEParameter))
        return hr;
    IQEParameterValue* entry = findEntryOf(VariantGetInterface(pParameter));
    if (!entry)
        return DISP_E_BADINDEX;
    // The variant holds a reference, which keeps the entry alive while the base removes it.
    CComVariant byEntry(static_cast<IUnknown*>(entry));
    return Base::Remove(byEntry);
}

// On failure the arrays and the entries already placed stay in the out arguments, so the caller
// has to free them in that case too. If the third of three entries fails, count is 2, slots 0 and
// 1 are filled and slot 2 is null. An empty collection gives S_OK with null arrays.
HRESULT CQEParameterValues::getDbParameterValues(uint32_t& count, DbParameter**& parameters,
                                                 DbValue**& values) {
    count = 0;
    parameters = nullptr;
    values = nullptr;
    const size_t entries = size();
    if (entries == 0)
        return S_OK;
    // calloc leaves the slots null, so those beyond count never hold stray pointers.
    parameters = static_cast<DbParameter**>(std::calloc(entries, sizeof(DbParameter*)));
    values = static_cast<DbValue**>(std::calloc(entries, sizeof(DbValue*)));
    if (!parameters || !values)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, getQESession());
    for (size_t i = 0; i < entries; ++i) {
        CComPtr<IQEParameter> parameter;
        HRESULT hr = GetNthParameter(LONG(i), &parameter);
        if (FAILED(hr))
            return hr;
        if (!parameter)
            return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
        auto* record = static_cast<DbParameter*>(std::malloc(sizeof(DbParameter)));
        if (!record)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, getQESession());
        // Has to run before the conversion, which reads the record's size and frees its old
        // strings.
        InitDbParameter(record);
        hr = ConvertIQEParameterToDbParameter(parameter, record, getQESession());
        // The record is not in the array yet, so the caller could not free it; it is released
        // here, content first and then the block.
        if (FAILED(hr)) {
            FreeDbParameter(record);
            std::free(record);
            return hr;
        }
        DbValue* value = nullptr;
        hr = inputValueOf(LONG(i), parameter, value);
        if (FAILED(hr)) {
            FreeDbParameter(record);
            std::free(record);
            return hr;
        }
        // Both arrays use the same slot, and the value may be null, as for an output parameter.
        // count moves on only once both are in place, so it covers finished pairs only.
        parameters[count] = record;
        values[count] = value;
        ++count;
    }
    return S_OK;
}

// A null out with S_OK means there is no value to send: the direction is not input or cannot be
// read, or the value cannot be read or converted. Only a failed allocation is returned as an
// error.
HRESULT CQEParameterValues::inputValueOf(LONG index, IQEParameter* parameter, DbValue*& out) {
    out = nullptr;
    QEParameterDirectionEnum direction = QEParameterDirectionEnum(0);
    if (FAILED(parameter->get_direction(&direction)) ||
        (direction != QEInputParameter && direction != QEInputOutputParameter))
        return S_OK;
    CComVariant current;
    // The position goes in as an integer variant, so get_Value takes its index path and not the
    // search by parameter object.
    if (FAILED(get_Value(CComVariant(int32_t(index)), &current)))
        return S_OK;
    auto* value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
    if (!value)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, getQESession());
    InitDbValue(value, QEUnknownValue);
    // A value the driver form cannot hold is left out; the parameter's record stays.
    if (FAILED(ConvertQEValueToDbValue(current, *value, getQESession(), nullptr, nullptr))) {
        FreeDbValue(value);
        std::free(value);
        return S_OK;
    }
    out = value;
    return S_OK;
}

HRESULT CQEParameterValues::get_Value(VARIANT index, VARIANT* pValue) {
    if (!pValue)
        return E_POINTER;
    CComPtr<IQEParameterValue> entry;
    if (VariantSupportsInterface(index, IID_IQEParameter)) {
        entry = findEntryOf(VariantGetInterface(index));
        if (!entry)
            return DISP_E_BADINDEX;
    } else {
        const HRESULT hr = get_Item(index, &entry);
        if (FAILED(hr))
            return hr;
    }
    return entry->get_Value(pValue);
}
