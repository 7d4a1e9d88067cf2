// The engine's three-way comparison of values.
#include "variantcompare.h"

#include "valuetesting.h"

#include "win/varcmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace valtest;

// The constants are typed as HRESULT, the return type of VariantCompare, so expected and actual
// results compare as the same type. VARCMP_NULL is a fourth outcome, given when either side is
// null, and is spelled out where a case expects it.
constexpr HRESULT LT = VARCMP_LT;
constexpr HRESULT EQ = VARCMP_EQ;
constexpr HRESULT GT = VARCMP_GT;

// Both VARIANTs live in ScopedVariant objects until the comparison has returned, so a table row
// can hold plain Val descriptions and own nothing. The raw HRESULT is passed on, which lets a case
// expect VARCMP_NULL as well as an order.
HRESULT compareValues(const Val& a, const Val& b, QEValueTypeEnum type = QEUnknownValue,
                      bool caseSensitive = false) {
    ScopedVariant x(a);
    ScopedVariant y(b);
    return VariantCompare(x.v, y.v, type, caseSensitive);
}

TEST(VariantCompare, Scalars) {
    const struct {
        Val a, b;
        QEValueTypeEnum type;
        bool caseSensitive;
        HRESULT expected;
    } cases[] = {
        {UI4(4000000000u), I4(1), QEInt32uValue, false, GT},
        {I1(-1), UI1(255), QEInt8sValue, false, LT},
        {UI2(65535), I2(-1), QEInt16uValue, false, GT},
        {UInt(0x80000000u), Int(0x7FFFFFFF), QEInt32uValue, false, GT},
        {Str(u"abc"), Str(u"ABC"), QEStringValue, false, EQ},
        {Str(u"abc"), Str(u"ABC"), QEStringValue, true, LT},
        {Str(u"abc"), Str(u"abd"), QEStringValue, false, LT},
        {NullStr(), Str(u""), QEStringValue, true, EQ},
        {I4(5), Str(u"1"), QEUnknownValue, false, LT}, // a number is less than any text
        {Null(), I4(1), QEInt32sValue, false, VARCMP_NULL},
        {I4(1), Null(), QEInt32sValue, false, VARCMP_NULL},
        {Empty(), I4(0), QEInt32sValue, false, EQ},
        // Doubles are rounded to 15 digits first.
        {R8(0.1 + 0.2), R8(0.3), QENumberValue, false, EQ},
        {R8(1.0 / 3), Dec(333333333333333, 15), QENumberValue, false, EQ},
        {Bool(true), I4(-1), QEBooleanValue, false, EQ},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareValues(c.a, c.b, c.type, c.caseSensitive), c.expected)
            << describe(c.a) << " vs " << describe(c.b);
    }
}

// In an OLE date the whole part counts days from 1899-12-30 and the fraction is the time of day,
// whatever the sign. So -1.75 is day -1 at 18:00 and later than -1.25 at 06:00, although it is the
// smaller double. As QETimeValue the day drops out: 36526.25 and 1.25 are both 21600 seconds.
TEST(VariantCompare, DatesByTheInstantTheyStandFor) {
    const struct {
        double a, b;
        QEValueTypeEnum type;
        HRESULT expected;
    } cases[] = {
        {-1.25, -1.75, QEDatetimeValue, LT}, // 1899-12-29 06:00 and 18:00
        {1.25, 1.75, QEDatetimeValue, LT},
        {-2.5, -1.5, QEDatetimeValue, LT},
        {-1.5, 0.5, QEDatetimeValue, LT},
        {36526.5, 36526.5, QEDateValue, EQ},
        // On 1899-12-30 itself the fraction counts away from zero on both sides of 0.0.
        {-0.75, 0.5, QEDatetimeValue, GT},
        {-0.25, 0.25, QEDatetimeValue, EQ},
        {-0.25, 0.5, QEDatetimeValue, LT},
        {-0.75, -0.25, QEDatetimeValue, GT},
        // A time within a rounding step of midnight before 1899-12-30 stays on its own day:
        // 1899-12-29 23:59:59.99999998 is after 12:00 of that day, not a day before it.
        {-1.9999999999999998, -1.5, QEDatetimeValue, GT},
        {-1.9999999999999998, 0.0, QEDatetimeValue, EQ},
        {-0.9999999999999999, 1.0, QEDatetimeValue, EQ},
        // As times, only the seconds of the day count.
        {36526.25, 1.25, QETimeValue, EQ},
        {-1.25, 2.25, QETimeValue, EQ},
        {36526.25, 36526.75, QETimeValue, LT},
        {-1.75, 5.25, QETimeValue, GT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareValues(Date(c.a), Date(c.b), c.type), c.expected)
            << c.a << " vs " << c.b << " as " << c.type;
    }
}

// Every < or > with a NaN is false, so NaN needs a place of its own to keep the order total: below
// any number tried here, even -700000, and equal to itself. For the rest, -1.0 is midnight and
// -1.5 noon of the same day, hence LT.
TEST(VariantCompare, CompareOleDates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x, y;
        int expected;
    } cases[] = {
        {0.0, -0.0, EQ}, {-1.0, -1.5, LT},   {-2.0, -1.9, LT}, {-1.9, -2.0, GT},
        {nan, nan, EQ},  {nan, -700000, LT}, {3.0, nan, GT},   {-0.5, 0.5, EQ},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareOleDates(c.x, c.y), c.expected) << c.x << " vs " << c.y;
}

// Normalizing brings integers to fewer types without changing the value. An unsigned 32-bit number
// becomes VT_I4 while it fits, up to 0x7FFFFFFF; from 0x80000000 on it needs a DECIMAL, as VT_I4
// would turn it negative.
TEST(VariantCompare, NormalizeAndRound) {
    const struct {
        Val in;
        Val out;
    } normalized[] = {
        {I1(-3), I2(-3)},       {UI2(65535), I4(65535)},
        {Int(-7), I4(-7)},      {UI4(0x7FFFFFFF), I4(0x7FFFFFFF)},
        {UInt(5), I4(5)},       {UI4(0x80000000u), Dec(0x80000000u)},
        {UI1(200), UI1(200)},   {R4(1.5f), R4(1.5f)},
        {Str(u"x"), Str(u"x")},
    };
    for (const auto& c : normalized) {
        VARIANT v = c.in.make();
        NormalizeVariantForCompare(v);
        EXPECT_EQ(describe(v), describe(c.out)) << describe(c.in);
        VariantClear(&v);
    }
    // Rounding the double itself to 15 digits would turn -1.9999999999999998 into -2.0, which is
    // midnight of 1899-12-28. The value is the last moment of 1899-12-29, so it must carry forward
    // to 0.0; in the same way -5.9999999999999991 goes to -4.0, not -6.0.
    const struct {
        Val in;
        Val out;
    } rounded[] = {
        {R8(0.1 + 0.2), R8(0.3)},
        {Date(36526.123456789012345), Date(36526.1234567890)},
        {Date(-1.9999999999999998), Date(0.0)},
        {Date(-5.9999999999999991), Date(-4.0)},
        {Date(-1.5), Date(-1.5)},
        {R4(0.1f), R4(0.1f)},
    };
    for (const auto& c : rounded) {
        VARIANT v = c.in.make();
        RoundVariantForCompare(v);
        EXPECT_EQ(describe(v), describe(c.out)) << describe(c.in);
    }
}

// Each of the three values is one that normalizing or rounding would change, so a comparison that
// worked on the caller's VARIANT instead of a copy would show up here.
TEST(VariantCompare, ArgumentsStayAsTheyAre) {
    ScopedVariant noisy(R8(0.1 + 0.2));
    ScopedVariant wide(UI4(4000000000u));
    ScopedVariant date(Date(-1.9999999999999998));
    ScopedVariant other(R8(0.3));
    // Each value is passed once on the left and once on the right, since either argument could be
    // altered. The byte comparison also catches a changed vt.
    for (VARIANT* v : {&noisy.v, &wide.v, &date.v}) {
        const VARIANT before = *v;
        VariantCompare(*v, other.v, QEUnknownValue, false);
        VariantCompare(other.v, *v, QEUnknownValue, false);
        EXPECT_EQ(std::memcmp(&before, v, sizeof before), 0) << describe(*v);
    }
}

// The nested and by-reference VARIANTs only point to the scoped ones, so those must outlive them
// and the wrappers are not cleared. The values repeat cases where the order depends on reading the
// target properly: 4000000000 against 1, and 18:00 (-0.75) against 12:00 (0.5).
TEST(VariantCompare, ThroughReferencesAndNestedVariants) {
    ScopedVariant wide(UI4(4000000000u));
    ScopedVariant one(I4(1));
    ScopedVariant lateTime(Date(-0.75));
    ScopedVariant noon(Date(0.5));
    VARIANT nestedWide = nested(&wide.v);
    VARIANT referencedOne = byReference(one.v);
    VARIANT nestedLate = nested(&lateTime.v);
    VARIANT referencedNoon = byReference(noon.v);
    EXPECT_EQ(VariantCompare(nestedWide, referencedOne, QEInt32uValue, false), GT);
    EXPECT_EQ(VariantCompare(nestedLate, referencedNoon, QEDatetimeValue, false), GT);
    VARIANT nullNested = nested(nullptr);
    EXPECT_EQ(VariantCompare(nullNested, one.v, QEInt32sValue, false), LT); // VT_EMPTY is 0
}

// Elements are compared in order and the first difference decides; the length counts only when one
// array is the start of the other. Thus {1, 3} is above {1, 2, 3} at the second element, while {1,
// 2} is below it. The element types of the two arrays may differ, and a null element that is
// reached makes the whole result VARCMP_NULL.
TEST(VariantCompare, Arrays) {
    auto ints = [](std::initializer_list<Val> values) { return arrayVariant(VT_I4, values); };
    struct Case {
        VARIANT a, b;
        HRESULT expected;
    };
    Case cases[] = {
        {ints({I4(1), I4(2)}), ints({I4(1), I4(2), I4(3)}), LT},
        {ints({I4(1), I4(3)}), ints({I4(1), I4(2), I4(3)}), GT},
        {ints({I4(1), I4(2)}), ints({I4(1), I4(2)}), EQ},
        {ints({}), ints({}), EQ},
        {arrayVariant(VT_VARIANT, {I4(1), Str(u"b")}), arrayVariant(VT_BSTR, {Str(u"1")}), LT},
        {arrayVariant(VT_BSTR, {Str(u"A"), Str(u"b")}),
         arrayVariant(VT_VARIANT, {Str(u"a"), Str(u"B")}), EQ},
        {arrayVariant(VT_VARIANT, {I4(1), Null()}), ints({I4(1), I4(2)}), VARCMP_NULL},
    };
    // The rows hold bare VARIANTs that own their arrays, so each pair is released by hand after
    // its check.
    for (Case& c : cases) {
        EXPECT_EQ(VariantCompare(c.a, c.b, QEUnknownValue, false), c.expected)
            << describe(c.a) << " vs " << describe(c.b);
        VariantClear(&c.a);
        VariantClear(&c.b);
    }

    VARIANT array = ints({I4(1)});
    ScopedVariant scalar(I4(5));
    // Zero-initialized, so parray is null although vt says array. Such a value sorts before a real
    // array and equals another of its kind, while a real array sorts after the scalar.
    VARIANT none{};
    none.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(VariantCompare(array, scalar.v, QEInt32sValue, false), GT);
    EXPECT_EQ(VariantCompare(scalar.v, array, QEInt32sValue, false), LT);
    EXPECT_EQ(VariantCompare(array, array, QEInt32sValue, false), EQ);
    EXPECT_EQ(VariantCompare(none, array, QEInt32sValue, false), LT);
    EXPECT_EQ(VariantCompare(array, none, QEInt32sValue, false), GT);
    EXPECT_EQ(VariantCompare(none, none, QEInt32sValue, false), EQ);
    VARIANT throughNested = nested(&array);
    EXPECT_EQ(VariantCompare(throughNested, array, QEInt32sValue, false), EQ);

    // 64-bit integer elements do not load: they would all read as empty and compare equal.
    VARIANT wideA = arrayVariant(VT_I8, {I8(1)});
    VARIANT wideB = arrayVariant(VT_I8, {I8(2)});
    EXPECT_EQ(VariantCompare(wideA, wideB, QEDecimalValue, false), E_UNEXPECTED);

    // An array that holds itself through a nested VARIANT ends rather than recursing forever.
    VARIANT loop = arrayVariant(VT_VARIANT, {Empty()});
    // The stored element is a reference to the variable loop, not a copy of its array, so
    // following it leads back to the same array without end.
    VARIANT self = nested(&loop);
    LONG index = 0;
    SafeArrayPutElement(loop.parray, &index, &self);
    VARIANT loopCopy = nested(&loop);
    EXPECT_EQ(VariantCompare(loop, loopCopy, QEUnknownValue, false), EQ); // the same array
    VARIANT other = arrayVariant(VT_VARIANT, {Empty()});
    VARIANT otherSelf = nested(&other);
    SafeArrayPutElement(other.parray, &index, &otherSelf);
    // Two separate arrays that each hold themselves never reach a scalar that could decide, so the
    // comparison has to give up with an error.
    EXPECT_EQ(VariantCompare(loop, other, QEUnknownValue, false), E_UNEXPECTED);
    // Clearing a VARIANT that is a reference leaves its target alone, so each self-holding array
    // is freed just once, through its own variable. The nested wrappers own nothing and are not in
    // the list.
    for (VARIANT* v : {&array, &wideA, &wideB, &loop, &other})
        VariantClear(v);
}

} // namespace
