// Decimals from text and doubles, and their integer parts.
#include "decimalforms.h"

#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include "win/vardecimal.h"

namespace zxdb::convert {

namespace {

// The platform's result, with the first word 14; zero when the platform failed.
HRESULT settle(HRESULT hr, const DECIMAL& result, DECIMAL& decimal) {
    // Starting from zero covers the failure case. On success the fields are copied one by one
    // instead of the whole structure, so that the first word set by zeroDecimal survives.
    decimal = zeroDecimal();
    if (SUCCEEDED(hr)) {
        decimal.signscale = result.signscale;
        decimal.Hi32 = result.Hi32;
        decimal.Lo64 = result.Lo64;
    }
    return hr;
}

} // namespace

DECIMAL zeroDecimal() {
    DECIMAL decimal{};
    decimal.wReserved = VT_DECIMAL;
    return decimal;
}

HRESULT decimalFromText(const DbChar* text, DECIMAL& decimal) {
    DECIMAL result{};
    // The result is passed by reference, so settle reads it after the platform call has filled it.
    return settle(VarDecFromStr(text, 0, 0, &result), result, decimal);
}

HRESULT decimalFromDouble(double value, DECIMAL& decimal) {
    DECIMAL result{};
    return settle(VarDecFromR8(value, &result), result, decimal);
}

// For example, -2.5 gives -3. The output is left untouched when the function returns false.
bool decimalIntegerPart(const DECIMAL& decimal, Wide& value) {
    DECIMAL in = decimal;
    DECIMAL whole{};
    if (FAILED(VarDecInt(&in, &whole)) || whole.Hi32 != 0)
        return false;
    value = whole.sign == DECIMAL_NEG ? -Wide(whole.Lo64) : Wide(whole.Lo64);
    return true;
}

} // namespace zxdb::convert

// The failure code is dropped, so text that does not read gives zero.
extern "C" void DecimalFromString(DECIMAL* decimal, const DbChar* text) {
    zxdb::convert::decimalFromText(text, *decimal);
}

// A result of 0 can also mean that the value did not fit. The accepted range is symmetric, so
// -9223372036854775808 gives 0 too.
extern "C" int64_t DecimalToInt64(const DECIMAL* decimal) {
    zxdb::convert::Wide value = 0;
    if (!zxdb::convert::decimalIntegerPart(*decimal, value) || value < -INT64_MAX ||
        value > INT64_MAX)
        return 0;
    return int64_t(value);
}

extern "C" void DoubleToDecimal(DECIMAL* decimal, double value) {
    zxdb::convert::decimalFromDouble(value, *decimal);
}
