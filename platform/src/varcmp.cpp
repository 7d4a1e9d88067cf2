/*
 * Orders two VARIANTs or two BSTRs and answers with a VARCMP code. VarCmp resolves references
 * first, lets a VT_NULL decide the result, then sorts both types into classes: text against text
 * goes to compareText, number against number to compareNumbers, and a number against text is
 * decided by class alone. The comparing helpers return a negative, zero or positive int, which
 * toVarcmp turns into the code.
 */
#include "decimal96.h"
#include "scalarnumber.h"
#include "textcompare.h"
#include "varianttypes.h"
#include "win/oleauto.h"

#include <cmath>
#include <cstring>

namespace {

using namespace zx::oa;

enum class CompareClass { Empty, Number, Text, Other };

// VT_NULL would fall through to Number, so the caller must deal with it before classifying.
CompareClass classify(VARTYPE vt) {
    if (vt == VT_EMPTY)
        return CompareClass::Empty;
    if (vt == VT_BSTR)
        return CompareClass::Text;
    if ((vt & VT_ARRAY) || vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return CompareClass::Other;
    return CompareClass::Number;
}

int compareMagnitudes(const SignedMagnitude& a, const SignedMagnitude& b) {
    // A zero counts as not negative, so -0 equals 0.
    const bool na = a.negative && a.magnitude != 0, nb = b.negative && b.magnitude != 0;
    if (na != nb)
        return na ? -1 : 1;
    const int c = a.magnitude < b.magnitude ? -1 : (a.magnitude > b.magnitude ? 1 : 0);
    // Between two negatives the larger magnitude is the smaller number: -5 against -3 gives c = 1
    // and returns -1.
    return na ? -c : c;
}

// A NaN equals a NaN and is less than every other number.
int compareDoubles(double x, double y) {
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool isReal(const Number& n) {
    return n.kind == NumberKind::Real || n.kind == NumberKind::Single;
}

// Ten-thousandths of an integer or currency value.
SignedMagnitude asCurrencyUnits(const Number& n) {
    if (n.kind == NumberKind::Currency) {
        const int64_t c = n.currency;
        // Negating as unsigned keeps the lowest int64_t from overflowing, as its magnitude 2^63
        // has no positive int64_t.
        return {c < 0, c < 0 ? u128(0 - uint64_t(c)) : u128(uint64_t(c))};
    }
    // Integer 2 becomes 20000 and so ranks above currency 1.9999, held as 19999.
    return {n.integer.negative, n.integer.magnitude * 10000};
}

// Exact for every pair: in the type of highest precision among decimal, double, currency and
// integer.
int compareNumbers(const Number& a, const Number& b) {
    if (a.kind == NumberKind::Decimal || b.kind == NumberKind::Decimal) {
        DECIMAL da{}, db{};
        if (SUCCEEDED(numberToDecimal(a, da)) && SUCCEEDED(numberToDecimal(b, db)))
            return compareDecimals(da, db);
    }
    // A decimal arrives here only when one of the conversions above failed, and both sides are
    // then compared as doubles.
    if (a.kind == NumberKind::Decimal || b.kind == NumberKind::Decimal || isReal(a) || isReal(b)) {
        double x = 0, y = 0;
        numberToDouble(a, x);
        numberToDouble(b, y);
        return compareDoubles(x, y);
    }
    if (a.kind == NumberKind::Currency || b.kind == NumberKind::Currency)
        return compareMagnitudes(asCurrencyUnits(a), asCurrencyUnits(b));
    return compareMagnitudes(a.integer, b.integer);
}

int compareBstrs(BSTR a, BSTR b, ULONG flags) {
    // SysStringLen gives 0 for a null BSTR, so null compares as text of no length.
    return compareText(a ? a : u"", SysStringLen(a), b ? b : u"", SysStringLen(b), flags);
}

HRESULT toVarcmp(int c) {
    return c < 0 ? VARCMP_LT : (c > 0 ? VARCMP_GT : VARCMP_EQ);
}

} // namespace

extern "C" {

HRESULT VarCmp(LPVARIANT pvarLeft, LPVARIANT pvarRight, LCID, ULONG dwFlags) {
    if (!pvarLeft || !pvarRight)
        return E_INVALIDARG;
    VariantView a, b;
    HRESULT hr = resolveVariant(pvarLeft, a);
    if (FAILED(hr) || FAILED(hr = resolveVariant(pvarRight, b)))
        return hr;
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return VARCMP_NULL;
    const CompareClass ca = classify(a.vt), cb = classify(b.vt);
    if (ca == CompareClass::Other || cb == CompareClass::Other)
        return DISP_E_TYPEMISMATCH;
    if (ca == CompareClass::Text || cb == CompareClass::Text) {
        if (ca == CompareClass::Number) // a number is less than a string
            return VARCMP_LT;
        if (cb == CompareClass::Number)
            return VARCMP_GT;
        // With numbers dealt with, each side is text or VT_EMPTY.
        BSTR sa = nullptr, sb = nullptr; // VT_EMPTY stands for ""
        if (ca == CompareClass::Text)
            std::memcpy(&sa, a.data, sizeof sa);
        if (cb == CompareClass::Text)
            std::memcpy(&sb, b.data, sizeof sb);
        return toVarcmp(compareBstrs(sa, sb, dwFlags));
    }
    Number na, nb;
    if (FAILED(hr = readNumber(a.vt, a.data, na)) || FAILED(hr = readNumber(b.vt, b.data, nb)))
        return hr;
    return toVarcmp(compareNumbers(na, nb));
}

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
    return toVarcmp(compareBstrs(bstrLeft, bstrRight, dwFlags));
}

} // extern "C"
