#include "convertcolumnvalue.h"

#include "qeassert.h"
#include "qesession.h"
#include "qevaluetypes.h"
#include "variantbytes.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <cmath>

namespace {

constexpr HRESULT kConversionFailed = ZX_HR(0x80049004u);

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

// The white space that trimming removes: Unicode white space without the no-break spaces,
// fixed so that no locale of the host changes what a value holds.
bool isTrimmedSpace(char16_t c) noexcept {
    if ((c >= 0x0009 && c <= 0x000D) || c == 0x0020)
        return true;
    if (c < 0x1680)
        return false;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

// The OLE type change in place; a value it refuses stays as it was. A failure inside it
// leaves no value.
HRESULT changeType(VARIANT& value, VARTYPE target) noexcept {
    try {
        VariantChangeType(&value, &value, 0, target);
        return S_OK;
    } catch (...) {
        VariantClear(&value);
        return kConversionFailed;
    }
}

HRESULT trimTrailingWhiteSpace(VARIANT& value) noexcept {
    const UINT length = SysStringLen(value.bstrVal);
    UINT kept = length;
    while (kept > 0 && isTrimmedSpace(value.bstrVal[kept - 1]))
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
            const HRESULT hr = changeType(*value, target);
            if (FAILED(hr))
                return hr;
        }
    }
    if (value->vt != VT_BSTR) {
        QE_ASSERT(value->vt != VT_LPWSTR && value->vt != VT_LPSTR);
        return S_OK;
    }
    if (SysStringLen(value->bstrVal) > 0 && CQESession::getTrimTrailingSpace())
        return trimTrailingWhiteSpace(*value);
    return S_OK;
}
