/*
 * Compares pairs of variants and checks the order reported for them. A table lists two values,
 * flags and the expected result, and one parameterised test runs each row in both directions, so a
 * row also covers its mirror image. Two plain tests cover what the table leaves out: variants that
 * refer to other storage, and the direct comparison of BSTRs, which must agree with the order of
 * strings inside variants.
 */
#include "oleauttest.h"

#include <limits>
#include <vector>

using namespace oatest;

namespace {

// The result holds either a VARCMP_ value or an error code, as both come back through the same
// HRESULT. Rows without flags compare with 0.
struct Comparison {
    const char* name;
    Val left, right;
    HRESULT result;
    ULONG flags = 0;
};

// googletest finds this by the argument's type and shows the row's name instead of its raw bytes.
void PrintTo(const Comparison& c, std::ostream* os) {
    *os << c.name;
}

// Built on the first call and kept until the program ends, so the reference returned stays valid.
const std::vector<Comparison>& comparisons() {
    // Some rows turn on how a value is held. 1.1f widens to about 1.10000002, so it is greater
    // than the double 1.1. Cy(15000) is 1.5, as currency counts ten-thousandths, and Dec(150, 2)
    // is 150 / 100. True is -1 and so less than false. Dates compare as plain doubles: -1.25 is
    // 6:00 and -1.75 is 18:00 of the same day, yet the earlier one is greater. NaN equals itself
    // and lies below -inf, which gives it a fixed place in the order.
    static const std::vector<Comparison> table = {
        // Numbers compare by value, whatever their types.
        {"I4 1 = R8 1.0", I4(1), R8(1.0), VARCMP_EQ},
        {"UI4 4e9 > I4 1", UI4(4000000000u), I4(1), VARCMP_GT},
        {"I1 -1 < UI1 255", I1(-1), UI1(255), VARCMP_LT},
        {"I8 max < UI8 max", I8(INT64_MAX), UI8(UINT64_MAX), VARCMP_LT},
        {"I8 min < UI8 0", I8(INT64_MIN), UI8(0), VARCMP_LT},
        {"I8 max = UI8 same", I8(INT64_MAX), UI8(uint64_t(INT64_MAX)), VARCMP_EQ},
        {"I2 = INT", I2(-5), Int(-5), VARCMP_EQ},
        {"R4 1.5 = R8 1.5", R4(1.5f), R8(1.5), VARCMP_EQ},
        {"R4 1.1 != R8 1.1", R4(1.1f), R8(1.1), VARCMP_GT},
        {"DEC 0.1 = R8 0.1", Dec(1, 1), R8(0.1), VARCMP_EQ},
        {"DEC 1.50 = DEC 1.5", Dec(150, 2), Dec(15, 1), VARCMP_EQ},
        {"DEC -0 = DEC 0", Dec(0, 0, true), Dec(0), VARCMP_EQ},
        {"DEC > I8 max", Dec(0, 0, false, 1), I8(INT64_MAX), VARCMP_GT},
        {"DEC vs R8 beyond DEC", Dec(5), R8(1e30), VARCMP_LT},
        {"CY 1.5 = R8 1.5", Cy(15000), R8(1.5), VARCMP_EQ},
        {"CY 1.5 < I4 2", Cy(15000), I4(2), VARCMP_LT},
        {"CY 2 = DEC 2", Cy(20000), Dec(2), VARCMP_EQ},
        {"CY 0.0001 > I8 0", Cy(1), I8(0), VARCMP_GT},
        {"BOOL true = I4 -1", Bool(true), I4(-1), VARCMP_EQ},
        {"BOOL true < BOOL false", Bool(true), Bool(false), VARCMP_LT},
        {"DATE 1 = I4 1", Date(1.0), I4(1), VARCMP_EQ},
        {"DATE -1.25 < DATE -1.75 as numbers", Date(-1.25), Date(-1.75), VARCMP_GT},
        {"ERROR 5 = I4 5", Err(5), I4(5), VARCMP_EQ},
        {"NaN = NaN", R8(std::numeric_limits<double>::quiet_NaN()),
         R8(std::numeric_limits<double>::quiet_NaN()), VARCMP_EQ},
        {"NaN < -inf", R8(std::numeric_limits<double>::quiet_NaN()),
         R8(-std::numeric_limits<double>::infinity()), VARCMP_LT},

        // A number is less than a string, whatever the string says.
        {"I4 10 < text 2", I4(10), Str(u"2"), VARCMP_LT},
        {"text 2 > I4 10", Str(u"2"), I4(10), VARCMP_GT},
        {"text 1 > R8 1", Str(u"1"), R8(1.0), VARCMP_GT},
        {"DATE < text", Date(36526.0), Str(u"1/1/2000"), VARCMP_LT},
        {"BOOL < text", Bool(false), Str(u""), VARCMP_LT},

        // VT_EMPTY is 0 against numbers and "" against strings; VT_NULL gives VARCMP_NULL.
        {"EMPTY = EMPTY", Empty(), Empty(), VARCMP_EQ},
        {"EMPTY = I4 0", Empty(), I4(0), VARCMP_EQ},
        {"EMPTY > I4 -1", Empty(), I4(-1), VARCMP_GT},
        {"EMPTY < R8 0.5", Empty(), R8(0.5), VARCMP_LT},
        {"EMPTY = text empty", Empty(), Str(u""), VARCMP_EQ},
        {"EMPTY < text a", Empty(), Str(u"a"), VARCMP_LT},
        {"text a > EMPTY", Str(u"a"), Empty(), VARCMP_GT},
        {"NULL vs I4", Null(), I4(1), VARCMP_NULL},
        {"I4 vs NULL", I4(1), Null(), VARCMP_NULL},
        {"NULL vs NULL", Null(), Null(), VARCMP_NULL},
        {"EMPTY vs NULL", Empty(), Null(), VARCMP_NULL},
        {"text vs NULL", Str(u"x"), Null(), VARCMP_NULL},

        // Strings in the order of 1033.
        {"abc < abd", Str(u"abc"), Str(u"abd"), VARCMP_LT},
        {"ab < abc", Str(u"ab"), Str(u"abc"), VARCMP_LT},
        {"abc = abc", Str(u"abc"), Str(u"abc"), VARCMP_EQ},
        {"abc vs ABC", Str(u"abc"), Str(u"ABC"), VARCMP_LT},
        {"ABC vs abc", Str(u"ABC"), Str(u"abc"), VARCMP_GT},
        {"abc = ABC ignoring case", Str(u"abc"), Str(u"ABC"), VARCMP_EQ, NORM_IGNORECASE},
        {"a < B", Str(u"a"), Str(u"B"), VARCMP_LT},
        {"B > a", Str(u"B"), Str(u"a"), VARCMP_GT},
        {"Ab < ab? letters first", Str(u"Ab"), Str(u"ac"), VARCMP_LT},
        {"symbols before digits", Str(u"_"), Str(u"0"), VARCMP_LT},
        {"digits before letters", Str(u"9"), Str(u"a"), VARCMP_LT},
        {"10 < 9 as text", Str(u"10"), Str(u"9"), VARCMP_LT},
        {"symbols ignored", Str(u"a-b c"), Str(u"abc"), VARCMP_EQ, NORM_IGNORESYMBOLS},
        {"Latin-1 case", Str(u"\u00e9t\u00e9"), Str(u"\u00c9T\u00c9"), VARCMP_EQ, NORM_IGNORECASE},
        {"Armenian case", Str(u"\u0561\u0562"), Str(u"\u0531\u0532"), VARCMP_EQ, NORM_IGNORECASE},
        {"Georgian case", Str(u"\u2D00"), Str(u"\u10A0"), VARCMP_EQ, NORM_IGNORECASE},
        {"Armenian lower first", Str(u"\u0561"), Str(u"\u0531"), VARCMP_LT},
        {"Cherokee small first", Str(u"\uAB70"), Str(u"\u13A0"), VARCMP_LT},
        {"full width ignored", Str(u"\uff21"), Str(u"A"), VARCMP_EQ, NORM_IGNOREWIDTH},
        {"null BSTR = empty", NullStr(), Str(u""), VARCMP_EQ},
        {"embedded zero counts", Str(std::u16string(u"a\0", 2)), Str(u"a"), VARCMP_GT},

        // Objects and arrays do not compare.
        {"I4 vs UNKNOWN", I4(1), typed<void*>(VT_UNKNOWN, nullptr), DISP_E_TYPEMISMATCH},
        {"array vs array", typed<void*>(VT_ARRAY | VT_I4, nullptr),
         typed<void*>(VT_ARRAY | VT_I4, nullptr), DISP_E_TYPEMISMATCH},
        {"bad type", typed<int32_t>(15, 0), I4(0), DISP_E_BADVARTYPE},
    };
    return table;
}

class Compare : public ::testing::TestWithParam<Comparison> {};

TEST_P(Compare, GivesTheDocumentedResult) {
    const Comparison& c = GetParam();
    // VarCmp takes addresses, so both sides need named variants, which the swapped call then uses
    // again.
    ScopedVariant a(c.left), b(c.right);
    EXPECT_EQ(c.result, VarCmp(&a, &b, LOCALE_USER_DEFAULT, c.flags));
    // Swapping the sides mirrors the result.
    const HRESULT mirrored = c.result == VARCMP_LT   ? VARCMP_GT
                             : c.result == VARCMP_GT ? VARCMP_LT
                                                     : c.result;
    // Only less and greater change places; equal, null and the error codes do not depend on the
    // side. "abc" against "ABC" gives VARCMP_LT, so "ABC" against "abc" must give VARCMP_GT. This
    // call names the system default locale and the first one the user default, so both have to
    // lead to the same order.
    EXPECT_EQ(mirrored, VarCmp(&b, &a, LOCALE_SYSTEM_DEFAULT, c.flags));
}

// Each row becomes a test of its own, so a failing row does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Table, Compare, ::testing::ValuesIn(comparisons()));

TEST(VarCmp, ReadsThroughReferences) {
    LONG n = 3;
    VARIANT r;
    // The variant holds the address of n and not its value, so n must live as long as r is
    // compared.
    r.vt = VT_BYREF | VT_I4;
    r.plVal = &n;
    ScopedVariant three(R8(3.0)), four(Dec(4));
    // 3 read through the pointer equals 3.0 although the types differ.
    EXPECT_EQ(VARCMP_EQ, VarCmp(&r, &three, 0, 0));
    VARIANT nested;
    // The inner variant is followed even though VT_BYREF is not set beside VT_VARIANT.
    nested.vt = VT_VARIANT;
    nested.pvarVal = &four;
    // Both sides are indirect here: 3 through plVal against the decimal 4 through pvarVal.
    EXPECT_EQ(VARCMP_LT, VarCmp(&r, &nested, 0, 0));
    nested.pvarVal = nullptr; // VT_EMPTY
    // An empty value counts as 0 against a number, so 3 is greater.
    EXPECT_EQ(VARCMP_GT, VarCmp(&r, &nested, 0, 0));
    EXPECT_EQ(E_INVALIDARG, VarCmp(nullptr, &r, 0, 0));
}

TEST(VarBstrCmp, OrdersStringsAsVarCmpDoes) {
    // By code units "Zebra" would come first, as Z is 0x5A and a is 0x61. The expected order is
    // that of the language, where the letter decides before its case.
    BSTR a = SysAllocString(u"Zebra"), b = SysAllocString(u"apple"), e = SysAllocString(u"");
    EXPECT_EQ(VARCMP_GT, VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0));
    EXPECT_EQ(VARCMP_LT, VarBstrCmp(b, a, LOCALE_USER_DEFAULT, 0));
    // A null BSTR is a valid empty string: it equals an allocated empty one and also another null.
    EXPECT_EQ(VARCMP_EQ, VarBstrCmp(nullptr, e, LOCALE_USER_DEFAULT, 0));
    EXPECT_EQ(VARCMP_EQ, VarBstrCmp(nullptr, nullptr, LOCALE_USER_DEFAULT, 0));
    EXPECT_EQ(VARCMP_LT, VarBstrCmp(e, b, LOCALE_USER_DEFAULT, 0));
    // The comparisons do not take over the strings, so the test frees what it allocated.
    SysFreeString(a);
    SysFreeString(b);
    SysFreeString(e);
}

} // namespace
