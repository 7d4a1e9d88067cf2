// Coercion of a VARIANT to an engine value type, in place.
#include "qecoerce.h"

#include "qeassert.h"
#include "qedatetimetext.h"
#include "qerangevaluecoercion.h"
#include "qevaluetypes.h"
#include "safearrayhelpers.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "iqerangevalue.h"
#include "win/safearray.h"
#include "win/varconv.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_rounding.h"

namespace {

// Arrays inside arrays deeper than this are refused (a chain of nested VARIANTs can lead back to
// an array that contains it).
constexpr int kMaxArrayDepth = 64;

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

HRESULT coerce(QEValueTypeEnum type, VARIANT& value, int depth);

HRESULT coerceArray(QEValueTypeEnum type, VARIANT& value, VARTYPE target, int depth) {
    if (depth > kMaxArrayDepth)
        return E_UNEXPECTED;
    SAFEARRAY* array = VariantGetArray(value);
    if (!array)
        return S_OK;
    const VARTYPE elementType = VariantGetArrayType(value);
    if (elementType == target)
        return S_OK;
    const int32_t count = SafeArrayGetCount(array);
    if (count < 0)
        return E_UNEXPECTED;
    if (count == 0)
        return S_OK;
    HRESULT hr = S_OK;
    if (value.vt != (VT_ARRAY | elementType)) {
        // Held by reference or through a nested VARIANT: someone else's array, so the VARIANT
        // (which owns nothing) gets a converted copy.
        SAFEARRAY* copy = nullptr;
        hr = SafeArrayCopyToVariantArray(array, elementType, &copy);
        if (FAILED(hr))
            return hr;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = copy;
    } else if (elementType != VT_VARIANT) {
        hr = SafeArrayToVariantArray(value.parray, elementType);
        if (FAILED(hr))
            return hr;
        value.vt = VT_ARRAY | VT_VARIANT;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(value.parray, &data)) || !data)
        return E_UNEXPECTED;
    VARIANT* elements = static_cast<VARIANT*>(data);
    for (int32_t i = 0; i < count && SUCCEEDED(hr); ++i)
        hr = coerce(type, elements[i], depth + 1);
    SafeArrayUnaccessData(value.parray);
    return hr;
}

HRESULT coerceScalar(VARIANT& value, VARTYPE target) {
    VARTYPE current = VariantGetType(value);
    // A decimal asked to become a date carries a driver date-time: it stays a decimal.
    if (target == VT_DATE && current == VT_DECIMAL)
        target = VT_DECIMAL;
    if (current == VT_R4) {
        // Widened with the float's own 7 digits, so 1.1f becomes 1.1. The VARIANT owns nothing
        // (a float, or a reference to one), so it may simply be overwritten.
        const double widened = RoundToSingleDigits(VariantViewValue(value).fltVal);
        value.vt = VT_R8;
        value.dblVal = widened;
        current = VT_R8;
    }
    if (current == VT_BSTR && target == VT_DATE) {
        DATE date = 0.0;
        if (ParseQEDateTimeString(VariantGetStringView(value), date)) {
            VariantClear(&value);
            value.vt = VT_DATE;
            value.date = date;
            return S_OK;
        }
    }
    if (current == target)
        return S_OK;
    if (target == kByteArray)
        return VariantClear(&value);
    const HRESULT hr = VariantChangeType(&value, &value, 0, target);
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}

// A range value has both its bounds coerced; any other object (a field, a parameter) stays as
// it is.
HRESULT coerceObject(QEValueTypeEnum type, IUnknown* object) {
    CComPtr<IQERangeValue> range;
    if (FAILED(object->QueryInterface(IID_IQERangeValue, reinterpret_cast<void**>(&range))) ||
        !range)
        return S_OK;
    return CoerceRangeValueToQEType(type, *range);
}

HRESULT coerce(QEValueTypeEnum type, VARIANT& value, int depth) {
    const VARTYPE current = VariantGetType(value);
    if (current == VT_EMPTY || current == VT_NULL)
        return S_OK;
    // No VARTYPE to aim at (the same type as the input, or unknown): the value stays, rather
    // than being dropped by a conversion to VT_EMPTY.
    const VARTYPE target = QEValueTypeToVarType(type);
    if (target == VT_EMPTY)
        return S_OK;
    // A byte array counts as one scalar, however the VARIANT holds it.
    if ((current & VT_ARRAY) && current != kByteArray)
        return coerceArray(type, value, target, depth);
    if (current == VT_DISPATCH || current == VT_UNKNOWN) {
        IUnknown* object = VariantGetInterface(value);
        return object ? coerceObject(type, object) : S_OK;
    }
    return coerceScalar(value, target);
}

} // namespace

HRESULT CoerceVariantToQEType(QEValueTypeEnum type, VARIANT& value) {
    return coerce(type, value, 0);
}
