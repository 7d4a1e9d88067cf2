// The engine's comparison of values: normalised and rounded scalars, OLE dates by the instant
// they stand for, arrays element by element.
#include "variantcompare.h"

#include "qeassert.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "win/varcmp.h"
#include "zxdb_shared/zxdb_rounding.h"

#include <cmath>

namespace {

constexpr int kMaxArrayDepth = 64;

template <class T>
int threeWay(T x, T y) noexcept {
    return x < y ? VARCMP_LT : (y < x ? VARCMP_GT : VARCMP_EQ);
}

HRESULT platformCompare(VARIANT& x, VARIANT& y, bool caseSensitive) noexcept {
    const HRESULT hr =
        VarCmp(&x, &y, LOCALE_SYSTEM_DEFAULT, caseSensitive ? 0u : ULONG(NORM_IGNORECASE));
    QE_ASSERT(SUCCEEDED(hr));
    return hr;
}

VARIANT secondsOfDay(const VARIANT& date) noexcept {
    VARIANT seconds{};
    seconds.vt = VT_I4;
    seconds.lVal = VariantGetSecondsOfDay(date);
    return seconds;
}

HRESULT compareScalars(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type,
                       bool caseSensitive) noexcept {
    // Views of the values: nothing here is owned or cleared, so nothing is allocated either.
    VARIANT x = VariantViewValue(a);
    VARIANT y = VariantViewValue(b);
    NormalizeVariantForCompare(x);
    NormalizeVariantForCompare(y);
    RoundVariantForCompare(x);
    RoundVariantForCompare(y);
    if (x.vt == VT_DATE && y.vt == VT_DATE) {
        if (type == QETimeValue) {
            VARIANT secondsX = secondsOfDay(x);
            VARIANT secondsY = secondsOfDay(y);
            return platformCompare(secondsX, secondsY, caseSensitive);
        }
        return CompareOleDates(x.date, y.date);
    }
    return platformCompare(x, y, caseSensitive);
}

HRESULT compare(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type, bool caseSensitive,
                int depth) noexcept;

HRESULT compareArrays(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type, bool caseSensitive,
                      int depth) noexcept {
    SAFEARRAY* arrayA = VariantGetArray(a);
    SAFEARRAY* arrayB = VariantGetArray(b);
    if (arrayA == arrayB)
        return VARCMP_EQ;
    if (!arrayA)
        return VARCMP_LT;
    if (!arrayB)
        return VARCMP_GT;
    const VARTYPE typeA = VariantGetArrayType(a);
    const VARTYPE typeB = VariantGetArrayType(b);
    // Elements that do not load would all read as VT_EMPTY and compare equal.
    const bool loadable = SafeArrayElementIsLoadable(typeA) && SafeArrayElementIsLoadable(typeB);
    QE_ASSERT(loadable);
    if (!loadable || depth >= kMaxArrayDepth)
        return E_UNEXPECTED;
    SafeArrayIter itA(arrayA, typeA);
    SafeArrayIter itB(arrayB, typeB);
    for (; !itA.isAtEnd() && !itB.isAtEnd(); itA.next(), itB.next()) {
        if (FAILED(itA.loadResult()))
            return itA.loadResult();
        if (FAILED(itB.loadResult()))
            return itB.loadResult();
        const HRESULT result =
            compare(*itA.current(), *itB.current(), type, caseSensitive, depth + 1);
        if (result != VARCMP_EQ)
            return result;
    }
    if (!itA.isAtEnd())
        return VARCMP_GT;
    return itB.isAtEnd() ? VARCMP_EQ : VARCMP_LT;
}

HRESULT compare(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type, bool caseSensitive,
                int depth) noexcept {
    const bool arrayA = VariantIsArray(a);
    const bool arrayB = VariantIsArray(b);
    if (!arrayA && !arrayB)
        return compareScalars(a, b, type, caseSensitive);
    if (arrayA != arrayB)
        return arrayA ? VARCMP_GT : VARCMP_LT;
    return compareArrays(a, b, type, caseSensitive, depth);
}

} // namespace

HRESULT VariantCompare(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type,
                       bool caseSensitive) {
    return compare(a, b, type, caseSensitive, 0);
}

void NormalizeVariantForCompare(VARIANT& value) noexcept {
    QE_ASSERT(!(value.vt & (VT_BYREF | VT_ARRAY)));
    switch (value.vt) {
    case VT_I1:
        value.iVal = value.cVal;
        value.vt = VT_I2;
        break;
    case VT_UI2:
        value.lVal = value.uiVal;
        value.vt = VT_I4;
        break;
    case VT_INT:
        value.vt = VT_I4;
        break;
    case VT_UI4:
    case VT_UINT: {
        const uint32_t number = value.ulVal;
        if (number <= 0x7FFFFFFFu) {
            value.lVal = LONG(number);
            value.vt = VT_I4;
        } else {
            value.decVal = DECIMAL{};
            value.decVal.Lo32 = number;
            value.vt = VT_DECIMAL;
        }
        break;
    }
    default:
        break;
    }
}

void RoundVariantForCompare(VARIANT& value) noexcept {
    if (value.vt == VT_R8) {
        value.dblVal = RoundToDoubleDigits(value.dblVal);
    } else if (value.vt == VT_DATE) {
        const DATE date = value.date;
        DATE rounded = RoundToDoubleDigits(date);
        // Before 1899-12-30 the fraction counts away from zero: a time rounded up to a whole
        // day would land on the midnight that starts the day before. The instant it stands for
        // is the midnight that ends its own day.
        if (date < 0 && std::trunc(rounded) != std::trunc(date) &&
            std::fabs(rounded) > std::fabs(date))
            rounded = std::trunc(date) + 1.0;
        value.date = rounded;
    }
}

int CompareOleDates(DATE x, DATE y) noexcept {
    if (std::isnan(x) || std::isnan(y))
        return threeWay(!std::isnan(x), !std::isnan(y));
    if (x == y)
        return VARCMP_EQ;
    // The day, then the time of day: the whole part counts the days from 1899-12-30 either way,
    // and the fraction's size is the time whatever its sign.
    const double dayX = std::trunc(x) + 0.0;
    const double dayY = std::trunc(y) + 0.0;
    if (dayX != dayY)
        return threeWay(dayX, dayY);
    return threeWay(std::fabs(x - dayX), std::fabs(y - dayY));
}
