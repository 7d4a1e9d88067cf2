/*
 * Converts to and from CY, a 64-bit integer counting ten-thousandths, so 12345 stands for 1.2345.
 * Text goes through the number parser and formatter, while doubles and decimals become a Number
 * that currencyOf converts; a null output pointer gives E_INVALIDARG.
 */
#include "numformat.h"
#include "numparse.h"
#include "scalarnumber.h"
#include "win/oleauto.h"

namespace {

using namespace zx::oa;

HRESULT currencyOf(const Number& n, CY* out) {
    return out ? numberToCurrency(n, out->int64) : E_INVALIDARG;
}

} // namespace

extern "C" {

HRESULT VarCyFromStr(LPCOLESTR strIn, LCID, ULONG, CY* pcyOut) {
    return pcyOut ? convertNumberText(strIn, pcyOut->int64, parsedToCurrency) : E_INVALIDARG;
}

HRESULT VarCyFromR8(DOUBLE dblIn, CY* pcyOut) {
    Number n;
    n.kind = NumberKind::Real;
    n.real = dblIn;
    return currencyOf(n, pcyOut);
}

HRESULT VarCyFromDec(const DECIMAL* pdecIn, CY* pcyOut) {
    if (!pdecIn)
        return E_INVALIDARG;
    Number n;
    // The decimal is read before pcyOut is tested, so a bad decimal's error wins over a null
    // pcyOut.
    const HRESULT hr = readNumber(VT_DECIMAL, pdecIn, n);
    return FAILED(hr) ? hr : currencyOf(n, pcyOut);
}

HRESULT VarR8FromCy(CY cyIn, DOUBLE* pdblOut) {
    if (!pdblOut)
        return E_INVALIDARG;
    *pdblOut = double(cyIn.int64) / 10000.0;
    return S_OK;
}

HRESULT VarBstrFromCy(CY cyIn, LCID, ULONG, BSTR* pbstrOut) {
    if (!pbstrOut)
        return E_INVALIDARG;
    char buf[kNumberTextMax];
    return allocBstrFromAscii(buf, formatCurrency(cyIn.int64, buf), pbstrOut);
}

} // extern "C"
