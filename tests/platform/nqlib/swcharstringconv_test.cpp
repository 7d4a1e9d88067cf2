/*
 * Checks conversions between numbers and UTF-16 text, and from UTF-8 bytes to UTF-16, against
 * literal expectations. Text-to-number calls report success through the return value and write the
 * number through a reference, which becomes zero when the text is refused. The tests share no
 * state, so each can run alone. Tables hold the cases that differ only in their data, and toUtf8
 * just makes the failing text printable.
 */
#include "nqlib/swcharstringconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using NQLib500::SWCharString;
using NQLib500::SWCharStringConv;

namespace {

TEST(SWCharStringConvTest, NumbersToText) {
    EXPECT_EQ(SWCharStringConv::fromInt64(0), u"0");
    EXPECT_EQ(SWCharStringConv::fromInt64(-42), u"-42");
    // The magnitude of the minimum is one more than int64_t can hold, so negating the value before
    // writing its digits would overflow.
    EXPECT_EQ(SWCharStringConv::fromInt64(std::numeric_limits<int64_t>::min()),
              u"-9223372036854775808");
    EXPECT_EQ(SWCharStringConv::fromUInt64(std::numeric_limits<uint64_t>::max()),
              u"18446744073709551615");
    // Digits above 9 are lower-case letters; 35 in radix 36 is the highest single digit, z.
    EXPECT_EQ(SWCharStringConv::fromUInt64(0xBEEF, 16), u"beef");
    EXPECT_EQ(SWCharStringConv::fromUInt64(5, 2), u"101");
    EXPECT_EQ(SWCharStringConv::fromUInt64(35, 36), u"z");
    EXPECT_EQ(SWCharStringConv::fromUInt64(12, 1), u"12"); // bad radix: decimal
}

// Text carries at most 15 significant digits: 0.1 + 0.2 is stored as 0.30000000000000004 and comes
// out as 0.3. Negative zero loses its sign, and the exponent has at least two digits, as in
// 1.5e-07.
TEST(SWCharStringConvTest, DoubleToText) {
    const struct {
        double value;
        const char16_t* text;
    } cases[] = {
        {0.0, u"0"},
        {-0.0, u"0"},
        {0.1 + 0.2, u"0.3"},
        {1234.5, u"1234.5"},
        {-2.0, u"-2"},
        {1e20, u"1e+20"},
        {1.5e-7, u"1.5e-07"},
        {123456789012345.0, u"123456789012345"},
        {1.0 / 3.0, u"0.333333333333333"},
        {std::numeric_limits<double>::infinity(), u"inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SWCharStringConv::fromDouble(c.value), c.text) << c.value;
    }
}

struct IntCase {
    const char16_t* text;
    bool ok;
    int64_t value;
};

// Blanks around the number are skipped, but blanks inside it, or any other leftover character,
// refuse the whole text.
TEST(SWCharStringConvTest, TextToIntegerWithinBounds) {
    const IntCase cases[] = {
        {u"0", true, 0},
        {u"  42 ", true, 42},
        {u"+7", true, 7},
        {u"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {u"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {u"9223372036854775808", false, 0},
        {u"-9223372036854775809", false, 0},
        {u"99999999999999999999999", false, 0},
        {u"", false, 0},
        {u"  ", false, 0},
        {u"-", false, 0},
        {u"12a", false, 0},
        {u"1 2", false, 0},
        {u"0x10", false, 0},
        {u"1.5", false, 0},
        {u"\uFF11", false, 0}, // fullwidth digit: not a decimal digit here
    };
    for (const IntCase& c : cases) {
        // Starts at a value no case expects, so a refused text must actually write 0 and not
        // merely leave the variable alone.
        int64_t v = -1;
        EXPECT_EQ(SWCharStringConv::toInt64(c.text, v), c.ok) << SWCharString(c.text).toUtf8();
        EXPECT_EQ(v, c.value) << SWCharString(c.text).toUtf8();
    }

    int64_t v = -1;
    // Both bounds are inclusive: 10 passes, while 11 and -1 fall just outside.
    EXPECT_TRUE(SWCharStringConv::toInt64(u"10", v, 0, 10));
    EXPECT_FALSE(SWCharStringConv::toInt64(u"11", v, 0, 10));
    EXPECT_FALSE(SWCharStringConv::toInt64(u"-1", v, 0, 10));
}

TEST(SWCharStringConvTest, IntegerTypesKeepTheirBounds) {
    int16_t s16 = 1;
    EXPECT_TRUE(SWCharStringConv::toInteger(u"32767", s16));
    EXPECT_EQ(s16, 32767);
    // One past the maximum is refused, not wrapped to -32768.
    EXPECT_FALSE(SWCharStringConv::toInteger(u"32768", s16));
    // The 32767 from the previous success must not survive the failure.
    EXPECT_EQ(s16, 0);
    EXPECT_TRUE(SWCharStringConv::toInteger(u"-32768", s16));
    EXPECT_EQ(s16, -32768);
    EXPECT_TRUE(SWCharStringConv::toInteger(u"2024", s16));
    EXPECT_EQ(s16, 2024);

    uint8_t u8 = 1;
    EXPECT_TRUE(SWCharStringConv::toInteger(u"255", u8));
    EXPECT_FALSE(SWCharStringConv::toInteger(u"256", u8));
    EXPECT_FALSE(SWCharStringConv::toInteger(u"-1", u8));
    // For an unsigned type the value decides, not the sign: -0 is zero and fits, -1 does not.
    EXPECT_TRUE(SWCharStringConv::toInteger(u"-0", u8));

    uint64_t u64 = 1;
    // This value lies beyond the int64_t range, so unsigned 64-bit text needs the full unsigned
    // range.
    EXPECT_TRUE(SWCharStringConv::toInteger(u"18446744073709551615", u64));
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(SWCharStringConv::toInteger(u"18446744073709551616", u64));
}

struct DoubleCase {
    const char16_t* text;
    bool ok;
    double value;
};

TEST(SWCharStringConvTest, LocaleNeutralTextToDouble) {
    const DoubleCase cases[] = {
        {u"0", true, 0.0},        {u"3.25", true, 3.25}, {u" -3.25 ", true, -3.25},
        {u"+.5", true, 0.5},      {u"5.", true, 5.0},    {u"1e3", true, 1000.0},
        {u"1.5E-2", true, 0.015}, {u"1,5", false, 0.0}, // no decimal comma, whatever the locale
        {u"1,000", false, 0.0},   {u"", false, 0.0},     {u".", false, 0.0},
        {u"e5", false, 0.0},      {u"1e", false, 0.0},   {u"1e+", false, 0.0},
        {u"inf", false, 0.0},     {u"nan", false, 0.0},  {u"1e999", false, 0.0},
        {u"0x1p3", false, 0.0},
    };
    for (const DoubleCase& c : cases) {
        double v = -1;
        EXPECT_EQ(SWCharStringConv::toDouble(c.text, v), c.ok) << SWCharString(c.text).toUtf8();
        // Tolerates a few units in the last place, so this does not pin exact rounding.
        EXPECT_DOUBLE_EQ(v, c.value) << SWCharString(c.text).toUtf8();
    }
}

TEST(SWCharStringConvTest, MultibyteToWide) {
    const std::string text = "K\xC3\xA4se \xE2\x82\xAC"; // "Käse €" in UTF-8
    // A null buffer asks for the size: six UTF-16 units plus the terminator make 7, though the
    // UTF-8 text has 9 bytes.
    EXPECT_EQ(SWCharStringConv::mbcsToWide(text, nullptr, 0), 7u);
    char16_t buffer[8] = {};
    EXPECT_EQ(SWCharStringConv::mbcsToWide(text, buffer, 6), 0u); // no room for the terminator
    EXPECT_EQ(SWCharStringConv::mbcsToWide(text, buffer, 7), 7u);
    EXPECT_EQ(std::u16string_view(buffer), u"Käse €");
    // Empty text still counts its terminator, which keeps 0 free to mean failure.
    EXPECT_EQ(SWCharStringConv::mbcsToWide("", buffer, 1), 1u);
    EXPECT_EQ(buffer[0], u'\0');
    // A lone continuation byte becomes one replacement character, and reading resumes at the z.
    EXPECT_EQ(SWCharStringConv::fromMbcs("a\x80z"), u"a\uFFFDz");
}

} // namespace
