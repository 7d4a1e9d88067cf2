/*
 * Makes DECIMAL values from text, floating-point, integer and currency input, and rounds, negates,
 * compares and exports them. A DECIMAL is an unsigned mantissa, a scale (the count of decimal
 * digits) and a sign, so the rounding and negating functions split the input into those parts,
 * change what they must and rebuild the result with setDecimal. A DECIMAL passed in is checked
 * with decimalIsValid before its parts are used.
 */
#include "decimal96.h"
#include "numformat.h"
#include "numparse.h"
#include "scalarnumber.h"
#include "win/oleauto.h"

namespace {

using namespace zx::oa;

HRESULT fromMagnitude(bool negative, u128 magnitude, int scale, DECIMAL* out) {
    if (!out)
        return E_INVALIDARG;
    setDecimal(*out, magnitude, scale, negative);
    return S_OK;
}

// out is tested for null alone, which suits a result about to be overwritten.
bool validInput(const DECIMAL* in, const DECIMAL* out) {
    return in && out && decimalIsValid(*in);
}

// The integer part, truncated or (for negative values when floorNegative) rounded down.
HRESULT integerPart(const DECIMAL* in, DECIMAL* out, bool floorNegative) {
    if (!validInput(in, out))
        return E_INVALIDARG;
    const bool negative = decimalNegative(*in);
    // Rounding down a negative value raises its magnitude: -2.5 is mantissa 25 at scale 1, giving
    // 3 and so -3 for VarDecInt, but 2 and so -2 for VarDecFix.
    const u128 m = divideTruncating(decimalMantissa(*in), in->scale, negative && floorNegative);
    setDecimal(*out, m, 0, negative);
    return S_OK;
}

} // namespace

extern "C" {

HRESULT VarDecFromStr(LPCOLESTR strIn, LCID, ULONG, DECIMAL* pdecOut) {
    return pdecOut ? convertNumberText(strIn, *pdecOut, parsedToDecimal) : E_INVALIDARG;
}

HRESULT VarDecFromR8(DOUBLE dblIn, DECIMAL* pdecOut) {
    return pdecOut ? realToDecimal(dblIn, 15, *pdecOut) : E_INVALIDARG;
}

HRESULT VarDecFromR4(FLOAT fltIn, DECIMAL* pdecOut) {
    return pdecOut ? realToDecimal(fltIn, 7, *pdecOut) : E_INVALIDARG;
}

HRESULT VarDecFromI4(LONG lIn, DECIMAL* pdecOut) {
    return VarDecFromI8(lIn, pdecOut);
}

HRESULT VarDecFromI8(LONGLONG i64In, DECIMAL* pdecOut) {
    const SignedMagnitude v = Number::ofSigned(i64In).integer;
    return fromMagnitude(v.negative, v.magnitude, 0, pdecOut);
}

HRESULT VarDecFromUI8(ULONGLONG ui64In, DECIMAL* pdecOut) {
    return fromMagnitude(false, ui64In, 0, pdecOut);
}

HRESULT VarDecFromCy(CY cyIn, DECIMAL* pdecOut) {
    // A CY counts ten-thousandths, so its integer is already the mantissa at scale 4: 12345
    // becomes 1.2345.
    const SignedMagnitude v = Number::ofSigned(cyIn.int64).integer;
    return fromMagnitude(v.negative, v.magnitude, 4, pdecOut);
}

HRESULT VarDecInt(LPDECIMAL pdecIn, LPDECIMAL pdecResult) {
    return integerPart(pdecIn, pdecResult, true);
}

HRESULT VarDecFix(LPDECIMAL pdecIn, LPDECIMAL pdecResult) {
    return integerPart(pdecIn, pdecResult, false);
}

HRESULT VarDecRound(LPDECIMAL pdecIn, int cDecimals, LPDECIMAL pdecResult) {
    if (!validInput(pdecIn, pdecResult) || cDecimals < 0)
        return E_INVALIDARG;
    // The scale is never raised: 1.5 rounded to 3 places stays at scale 1, and no digits are added
    // that could overflow the mantissa.
    const int scale = cDecimals < pdecIn->scale ? cDecimals : pdecIn->scale;
    u128 m;
    rescale(decimalMantissa(*pdecIn), pdecIn->scale, scale, kU128Max, m);
    setDecimal(*pdecResult, m, scale, decimalNegative(*pdecIn));
    return S_OK;
}

HRESULT VarDecNeg(LPDECIMAL pdecIn, LPDECIMAL pdecResult) {
    if (!validInput(pdecIn, pdecResult))
        return E_INVALIDARG;
    setDecimal(*pdecResult, decimalMantissa(*pdecIn), pdecIn->scale, !decimalNegative(*pdecIn));
    return S_OK;
}

HRESULT VarDecCmp(LPDECIMAL pdecLeft, LPDECIMAL pdecRight) {
    // validInput treats the right operand as an output and tests it only for null, so its contents
    // are checked here.
    if (!validInput(pdecLeft, pdecRight) || !decimalIsValid(*pdecRight))
        return E_INVALIDARG;
    const int c = compareDecimals(*pdecLeft, *pdecRight);
    return c < 0 ? VARCMP_LT : (c > 0 ? VARCMP_GT : VARCMP_EQ);
}

HRESULT VarR8FromDec(const DECIMAL* pdecIn, DOUBLE* pdblOut) {
    if (!pdecIn || !pdblOut || !decimalIsValid(*pdecIn))
        return E_INVALIDARG;
    *pdblOut = decimalToDouble(*pdecIn);
    return S_OK;
}

HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID, ULONG, BSTR* pbstrOut) {
    if (!pdecIn || !pbstrOut || !decimalIsValid(*pdecIn))
        return E_INVALIDARG;
    char buf[kNumberTextMax];
    return allocBstrFromAscii(buf, formatDecimal(*pdecIn, buf), pbstrOut);
}

} // extern "C"
