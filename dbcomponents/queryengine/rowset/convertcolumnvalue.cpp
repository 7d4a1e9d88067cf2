#include "convertcolumnvalue.h"

#include "qesession.h"
#include "qevaluetypes.h"
#include "variantbytes.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <cmath>
#include <cwctype>

namespace {

// 7 significant decimal digits: what a single-precision number holds, without the binary noise
// of its widening (0.1f gives 0.1, not 0.100000001490116).
double roundToSinglePrecisionDigits(float single) noexcept {
    const double x = single;
    if (x == 0.0 || !std::isfinite(x))
        return x;
    const double magnitude = std::fabs(x);
    const double scale = std::pow(10.0, 7.0 - (std::floor(std::log10(magnitude)) + 1.0));
    const double rounded = std::floor(magnitude * scale + 0.5) / scale;
    return x < 0 ? -rounded : rounded;
}

// Types that name no VARTYPE: the value is left as the rowset produced it.
bool hasVarType(QEValueTypeEnum type) noexcept {
    return type != QEUnknownValue && type != QESameAsInputValue;
}

HRESULT trimTrailingWhiteSpace(VARIANT& value) noexcept {
    const UINT length = SysStringLen(value.bstrVal);
    UINT kept = length;
    while (kept > 0 && std::iswspace(wint_t(value.bstrVal[kept - 1])))
        --kept;
    if (kept == length)
        return S_OK;
    BSTR trimmed = SysAllocStringLen(value.bstrVal, kept);
    if (!trimmed)
        return E_OUTOFMEMORY;
    SysFreeString(value.bstrVal);
    value.bstrVal = trimmed;
    return S_OK;
}

} // namespace

HRESULT ConvertColumnValue(VARIANT* value, QEValueTypeEnum type) noexcept {
    if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL)
        return S_OK;
    if (value->vt == VT_R4) {
        const double widened = roundToSinglePrecisionDigits(value->fltVal);
        value->vt = VT_R8;
        value->dblVal = widened;
    }
    if (!hasVarType(type))
        return S_OK;
    const VARTYPE target = QEValueTypeToVarType(type);
    const bool decimalDate = value->vt == VT_DECIMAL && target == VT_DATE;
    if (value->vt != target && !decimalDate) {
        if (value->vt & VT_ARRAY) {
            const HRESULT hr = target == VT_BSTR ? VariantBytesToHexString(*value) : E_INVALIDARG;
            if (hr == E_OUTOFMEMORY)
                return hr;
            if (FAILED(hr))
                VariantClear(value);
        } else {
            // A value the type change refuses stays as it was.
            VariantChangeType(value, value, 0, target);
        }
    }
    if (value->vt == VT_BSTR && SysStringLen(value->bstrVal) > 0 &&
        CQESession::getTrimTrailingSpace())
        return trimTrailingWhiteSpace(*value);
    return S_OK;
}
