/*
 * Runs the OLE Automation calls for DECIMAL and CY over tables of inputs and compares the raw
 * fields of what comes back: mantissa, scale and sign. Reading a DECIMAL from text goes through a
 * parameterized suite; the other groups loop over local tables or check single values. A DECIMAL
 * is handled as an unsigned 96-bit mantissa divided by a power of ten, so 1.50 and 1.5 differ in
 * their fields and still compare equal. Exact ties are expected to go to the even neighbour, and
 * values that do not fit to give DISP_E_OVERFLOW. The tests share no state and can run in any
 * order.
 */
#include "oleauttest.h"

#include <vector>

using namespace oatest;

namespace {

// When hr is a failure the fields after it are not read, so those rows just carry zeros.
struct DecimalText {
    const char16_t* text;
    HRESULT hr;
    uint32_t hi;
    uint64_t lo;
    int scale;
    bool negative;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecimalText. Without it a failing case would be printed as the bytes of the struct.
void PrintTo(const DecimalText& c, std::ostream* os) {
    *os << zx::toUtf8(c.text);
}

class DecFromStr : public ::testing::TestWithParam<DecimalText> {};

TEST_P(DecFromStr, ReadsTheDocumentedValue) {
    const DecimalText& c = GetParam();
    // The sevens are markers: a failing call has to leave them in place, and a successful one has
    // to overwrite each field, or a stale 7 shows up in the comparisons below.
    DECIMAL d = makeDecimal(7, 7, 7, false);
    ASSERT_EQ(c.hr, VarDecFromStr(c.text, LOCALE_NEUTRAL, 0, &d));
    if (FAILED(c.hr)) {
        EXPECT_EQ(7u, d.Lo64) << "left alone on failure";
        return;
    }
    EXPECT_EQ(c.hi, d.Hi32);
    EXPECT_EQ(c.lo, d.Lo64);
    EXPECT_EQ(c.scale, d.scale);
    // Compares the whole sign field, so "-0" has to come back with 0 here and not as a zero
    // mantissa marked negative.
    EXPECT_EQ(c.negative ? DECIMAL_NEG : 0, d.sign);
}

// The scale is the count of fraction digits less the exponent: "1.5e-3" has 1 + 3 = 4, giving 15
// at scale 4. A negative scale is multiplied into the mantissa, so "1e3" is 1000 at scale 0. In
// the 30-digit row, cutting to 28 decimals would round up to 2^96, which does not fit, so one more
// digit goes and the mantissa ends in ...5034. With 29 decimals, ...56785 is a tie that stays at
// the even ...5678, while ...56795 moves up to ...5680.
INSTANTIATE_TEST_SUITE_P(
    Table, DecFromStr,
    ::testing::Values(
        DecimalText{u"0", S_OK, 0, 0, 0, false}, DecimalText{u"-0", S_OK, 0, 0, 0, false},
        DecimalText{u" 12.345 ", S_OK, 0, 12345, 3, false},
        DecimalText{u"-12.345", S_OK, 0, 12345, 3, true},
        DecimalText{u"1.50", S_OK, 0, 150, 2, false}, DecimalText{u"1e3", S_OK, 0, 1000, 0, false},
        DecimalText{u"1.5e-3", S_OK, 0, 15, 4, false}, DecimalText{u"(2.5)", S_OK, 0, 25, 1, true},
        DecimalText{u"79228162514264337593543950335", S_OK, 0xFFFFFFFFu, ~uint64_t(0), 0, false},
        DecimalText{u"-79228162514264337593543950335", S_OK, 0xFFFFFFFFu, ~uint64_t(0), 0, true},
        DecimalText{u"79228162514264337593543950336", DISP_E_OVERFLOW, 0, 0, 0, false},
        DecimalText{u"1e29", DISP_E_OVERFLOW, 0, 0, 0, false},
        // 29 digits with 28 of scale, and one digit more: rounded to 27 of scale.
        DecimalText{u"7.9228162514264337593543950335", S_OK, 0xFFFFFFFFu, ~uint64_t(0), 28, false},
        DecimalText{u"7.92281625142643375935439503355", S_OK, 0x19999999u, 0x999999999999999Aull,
                    27, false},
        DecimalText{u"0.1234567890123456789012345678", S_OK, 0x03FD35EBu, 0x6D797A91BE38F34Eull, 28,
                    false},
        DecimalText{u"0.12345678901234567890123456785", S_OK, 0x03FD35EBu, 0x6D797A91BE38F34Eull,
                    28, false},
        DecimalText{u"0.12345678901234567890123456795", S_OK, 0x03FD35EBu, 0x6D797A91BE38F350ull,
                    28, false},
        DecimalText{u"0.0000000000000000000000000001", S_OK, 0, 1, 28, false},
        DecimalText{u"0.00000000000000000000000000005", S_OK, 0, 0, 28, false},
        DecimalText{u"0.00000000000000000000000000006", S_OK, 0, 1, 28, false},
        DecimalText{u"1e-40", S_OK, 0, 0, 28, false}, DecimalText{u"&H10", S_OK, 0, 16, 0, false},
        DecimalText{u"", DISP_E_TYPEMISMATCH, 0, 0, 0, false},
        DecimalText{u"1.2.3", DISP_E_TYPEMISMATCH, 0, 0, 0, false},
        DecimalText{u"abc", DISP_E_TYPEMISMATCH, 0, 0, 0, false}));

// Splits a signed mantissa into magnitude and sign flag: dec(-15, 1) is -1.5. Zero never gets the
// flag, so a negative zero has to be made with makeDecimal. INT64_MIN must not be passed, because
// its negation overflows.
DECIMAL dec(int64_t mantissa, int scale) {
    return makeDecimal(0, uint64_t(mantissa < 0 ? -mantissa : mantissa), scale, mantissa < 0);
}

TEST(VarDecInt, RoundsTowardsMinusInfinityAndFixTowardsZero) {
    // The two results differ just for negative values with a fraction: -1.5 gives -2 and -1, and
    // -1e-28 still gives -1 and 0.
    struct Case {
        int64_t mantissa;
        int scale;
        int64_t intPart, fixPart;
    } cases[] = {{15, 1, 1, 1},    {-15, 1, -2, -1}, {-5, 1, -1, 0},  {5, 1, 0, 0},
                 {-20, 1, -2, -2}, {-7, 0, -7, -7},  {-1, 28, -1, 0}, {99999, 4, 9, 9}};
    for (const Case& c : cases) {
        DECIMAL in = dec(c.mantissa, c.scale), out{};
        ASSERT_EQ(S_OK, VarDecInt(&in, &out));
        EXPECT_EQ(0, out.scale);
        // Magnitude and sign are checked apart because DECIMAL stores them apart. Fix of -0.5 has
        // to give 0 with the sign cleared.
        EXPECT_EQ(uint64_t(c.intPart < 0 ? -c.intPart : c.intPart), out.Lo64) << c.mantissa;
        EXPECT_EQ(c.intPart < 0 ? DECIMAL_NEG : 0, out.sign) << c.mantissa;
        ASSERT_EQ(S_OK, VarDecFix(&in, &out));
        EXPECT_EQ(uint64_t(c.fixPart < 0 ? -c.fixPart : c.fixPart), out.Lo64) << c.mantissa;
        EXPECT_EQ(c.fixPart < 0 ? DECIMAL_NEG : 0, out.sign) << c.mantissa;
    }
    // Malformed input is refused: a scale above 28, and below it a sign field that is neither 0
    // nor DECIMAL_NEG.
    DECIMAL bad = makeDecimal(0, 1, 29, false), out{};
    EXPECT_EQ(E_INVALIDARG, VarDecInt(&bad, &out));
    bad = makeDecimal(0, 1, 0, false);
    bad.sign = 1;
    EXPECT_EQ(E_INVALIDARG, VarDecInt(&bad, &out));
}

TEST(VarDecRound, RoundsHalfToEven) {
    // 2.345 is a tie and goes to 2.34, but 2.3451 lies past the half and goes to 2.35. Asking for
    // 3 decimals of 1.5 returns it unchanged at scale 1, since rounding does not pad with zeros.
    struct Case {
        int64_t mantissa;
        int scale, decimals;
        int64_t result;
        int resultScale;
    } cases[] = {{2345, 3, 2, 234, 2}, {2355, 3, 2, 236, 2}, {-2345, 3, 2, -234, 2},
                 {25, 1, 0, 2, 0},     {35, 1, 0, 4, 0},     {15, 1, 3, 15, 1},
                 {23451, 4, 2, 235, 2}};
    for (const Case& c : cases) {
        DECIMAL in = dec(c.mantissa, c.scale), out{};
        ASSERT_EQ(S_OK, VarDecRound(&in, c.decimals, &out));
        EXPECT_EQ(uint64_t(c.result < 0 ? -c.result : c.result), out.Lo64) << c.mantissa;
        EXPECT_EQ(c.resultScale, out.scale);
        EXPECT_EQ(c.result < 0 ? DECIMAL_NEG : 0, out.sign);
    }
    DECIMAL in = dec(1, 0), out{};
    EXPECT_EQ(E_INVALIDARG, VarDecRound(&in, -1, &out));
}

TEST(VarDecCmp, ComparesAcrossScalesAndSigns) {
    DECIMAL a = dec(150, 2), b = dec(15, 1), c = dec(-1, 28), z = dec(0, 5);
    // Both have the same mantissa but are a factor of 10^28 apart. Bringing them to one scale
    // needs more than 96 bits, so the comparison may not overflow or look at mantissas alone.
    DECIMAL max = makeDecimal(0xFFFFFFFFu, ~uint64_t(0), 0, false);
    DECIMAL maxScaled = makeDecimal(0xFFFFFFFFu, ~uint64_t(0), 28, false);
    EXPECT_EQ(VARCMP_EQ, VarDecCmp(&a, &b));
    EXPECT_EQ(VARCMP_LT, VarDecCmp(&c, &z));
    EXPECT_EQ(VARCMP_GT, VarDecCmp(&max, &maxScaled));
    EXPECT_EQ(VARCMP_LT, VarDecCmp(&maxScaled, &max));
    // Neither the sign flag nor the scale of a zero may influence the order.
    DECIMAL negZero = makeDecimal(0, 0, 3, true);
    EXPECT_EQ(VARCMP_EQ, VarDecCmp(&negZero, &z));
    DECIMAL neg = {}, out{};
    ASSERT_EQ(S_OK, VarDecNeg(&a, &neg));
    EXPECT_EQ(DECIMAL_NEG, neg.sign);
    EXPECT_EQ(VARCMP_LT, VarDecCmp(&neg, &a));
    ASSERT_EQ(S_OK, VarDecNeg(&neg, &out));
    EXPECT_EQ(VARCMP_EQ, VarDecCmp(&out, &a));
}

TEST(DecimalConversions, ToAndFromDoublesAndCurrency) {
    DECIMAL d{};
    // The result is the short decimal 1 at scale 1, not the long binary expansion of the double
    // nearest to 0.1.
    ASSERT_EQ(S_OK, VarDecFromR8(0.1, &d));
    EXPECT_EQ(1u, d.Lo64);
    EXPECT_EQ(1, d.scale);
    ASSERT_EQ(S_OK, VarDecFromR8(-1234.5678, &d));
    EXPECT_EQ(12345678u, d.Lo64);
    EXPECT_EQ(4, d.scale);
    EXPECT_EQ(DECIMAL_NEG, d.sign);
    EXPECT_EQ(DISP_E_OVERFLOW, VarDecFromR8(8e28, &d));
    EXPECT_EQ(DISP_E_OVERFLOW, VarDecFromR8(std::numeric_limits<double>::infinity(), &d));
    // A float has to be cut to its own precision. Widened to double first, 0.3f would read as
    // 0.30000001192...
    ASSERT_EQ(S_OK, VarDecFromR4(0.3f, &d));
    EXPECT_EQ(3u, d.Lo64);
    EXPECT_EQ(1, d.scale);

    double r = 0;
    // These 28 threes miss a third by about 3e-29, far less than the gap between neighbouring
    // doubles there, so exact equality with 1.0 / 3 can be demanded.
    DECIMAL third = makeDecimal(0x0AC544CAu, 0x14B700CB05555555ull, 28, false); // 0.333...
    ASSERT_EQ(S_OK, VarR8FromDec(&third, &r));
    EXPECT_EQ(1.0 / 3, r);
    DECIMAL bad = makeDecimal(0, 1, 30, false);
    EXPECT_EQ(E_INVALIDARG, VarR8FromDec(&bad, &r));

    CY cy{};
    // In units of 1/10000 this is 12345678.9, which rounds to 12345679.
    DECIMAL x = dec(123456789, 5); // 1234.56789
    ASSERT_EQ(S_OK, VarCyFromDec(&x, &cy));
    EXPECT_EQ(12345679, cy.int64);
    x = dec(-25, 5); // -0.00025 rounds to even -0.0002
    ASSERT_EQ(S_OK, VarCyFromDec(&x, &cy));
    EXPECT_EQ(-2, cy.int64);
    // The mantissa is 2^64, beyond the 64-bit CY even before it is multiplied by 10000.
    DECIMAL huge = makeDecimal(1, 0, 0, false);
    EXPECT_EQ(DISP_E_OVERFLOW, VarCyFromDec(&huge, &cy));
    // -1.5 keeps the four decimals of CY: 15000 at scale 4, not 15 at scale 1.
    cy.int64 = -15000;
    ASSERT_EQ(S_OK, VarDecFromCy(cy, &d));
    EXPECT_EQ(15000u, d.Lo64);
    EXPECT_EQ(4, d.scale);
    EXPECT_EQ(DECIMAL_NEG, d.sign);

    ASSERT_EQ(S_OK, VarDecFromI4(-7, &d));
    EXPECT_EQ(7u, d.Lo64);
    EXPECT_EQ(DECIMAL_NEG, d.sign);
    // The magnitude 2^63 has no positive int64_t, so it has to be formed as unsigned.
    ASSERT_EQ(S_OK, VarDecFromI8(INT64_MIN, &d));
    EXPECT_EQ(0x8000000000000000ull, d.Lo64);
    ASSERT_EQ(S_OK, VarDecFromUI8(UINT64_MAX, &d));
    EXPECT_EQ(UINT64_MAX, d.Lo64);
    EXPECT_EQ(0, d.sign);
}

TEST(DecimalConversions, KeepTheFirstWordOfAVariant) {
    // The vt of a VARIANT lies over the first, reserved word of decVal. A call that stored a
    // complete DECIMAL would wipe the type, so it may write just the other fields.
    VARIANT v;
    v.vt = VT_DECIMAL;
    ASSERT_EQ(S_OK, VarDecFromStr(u"2.5", 0, 0, &v.decVal));
    EXPECT_EQ(VT_DECIMAL, v.vt);
}

TEST(DecimalText, IsWrittenWithoutTrailingZeros) {
    // Zeros are dropped after the point but not before it: 1000 at scale 3 is "1", while 1000 at
    // scale 0 stays "1000". A negative zero is written without its sign.
    struct Case {
        DECIMAL d;
        const char16_t* text;
    } cases[] = {
        {dec(150, 2), u"1.5"},
        {dec(-12345, 3), u"-12.345"},
        {dec(1000, 0), u"1000"},
        {dec(1000, 3), u"1"},
        {dec(5, 4), u"0.0005"},
        {dec(0, 3), u"0"},
        {makeDecimal(0, 0, 0, true), u"0"},
        {makeDecimal(0xFFFFFFFFu, ~uint64_t(0), 28, true), u"-7.9228162514264337593543950335"},
    };
    for (const Case& c : cases) {
        BSTR b = nullptr;
        ASSERT_EQ(S_OK, VarBstrFromDec(&c.d, LOCALE_USER_DEFAULT, 0, &b));
        EXPECT_EQ(std::u16string(c.text), text(b));
        SysFreeString(b);
    }
}

TEST(CurrencyText, ReadsAndWritesFourDecimals) {
    // The value counts units of 1/10000. "1.23455" is 12345.5 units and goes to the even 12346.
    // "922337203685477.58075" is a tie just above INT64_MAX, whose even neighbour is 2^63, so the
    // rounding itself causes the overflow.
    struct Case {
        const char16_t* in;
        HRESULT hr;
        int64_t value;
        const char16_t* out;
    } cases[] = {
        {u"1.5", S_OK, 15000, u"1.5"},
        {u"-0.0001", S_OK, -1, u"-0.0001"},
        {u"$1,234.56", S_OK, 12345600, u"1234.56"},
        {u" 12 ", S_OK, 120000, u"12"},
        {u"0.00005", S_OK, 0, u"0"},
        {u"0.00015", S_OK, 2, u"0.0002"},
        {u"-0.00025", S_OK, -2, u"-0.0002"},
        {u"1.23455", S_OK, 12346, u"1.2346"},
        {u"922337203685477.5807", S_OK, INT64_MAX, u"922337203685477.5807"},
        {u"-922337203685477.5808", S_OK, INT64_MIN, u"-922337203685477.5808"},
        {u"922337203685477.58075", DISP_E_OVERFLOW, 0, nullptr},
        {u"1e15", DISP_E_OVERFLOW, 0, nullptr},
        {u"12x", DISP_E_TYPEMISMATCH, 0, nullptr},
    };
    for (const Case& c : cases) {
        CY cy{};
        ASSERT_EQ(c.hr, VarCyFromStr(c.in, LOCALE_USER_DEFAULT, 0, &cy)) << zx::toUtf8(c.in);
        if (FAILED(c.hr))
            continue;
        EXPECT_EQ(c.value, cy.int64) << zx::toUtf8(c.in);
        BSTR b = nullptr;
        ASSERT_EQ(S_OK, VarBstrFromCy(cy, LOCALE_USER_DEFAULT, 0, &b));
        EXPECT_EQ(std::u16string(c.out), text(b));
        SysFreeString(b);
    }
}

TEST(CurrencyConversions, DoublesRoundHalfToEven) {
    // Here the binary value decides. 0.00015 gives 1, although the same digits read as text are an
    // exact tie and give 2. 9.2e14 becomes 9.2e18 units and fits below 2^63, but 9.3e14 does not.
    struct Case {
        double in;
        HRESULT hr;
        int64_t value;
    } cases[] = {{1.23456, S_OK, 12346},
                 {0.5, S_OK, 5000},
                 {-2.5, S_OK, -25000},
                 {0.00005, S_OK, 0},
                 {0.00015, S_OK, 1},
                 /* the double lies below 0.00015 */ {9.2e14, S_OK, 9200000000000000000LL},
                 {9.3e14, DISP_E_OVERFLOW, 0},
                 {-9.3e14, DISP_E_OVERFLOW, 0},
                 {std::numeric_limits<double>::quiet_NaN(), DISP_E_OVERFLOW, 0}};
    for (const Case& c : cases) {
        CY cy{};
        ASSERT_EQ(c.hr, VarCyFromR8(c.in, &cy)) << c.in;
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(c.value, cy.int64) << c.in;
        }
    }
    CY cy;
    cy.int64 = 12345;
    double d = 0;
    ASSERT_EQ(S_OK, VarR8FromCy(cy, &d));
    EXPECT_EQ(1.2345, d);
}

} // namespace
