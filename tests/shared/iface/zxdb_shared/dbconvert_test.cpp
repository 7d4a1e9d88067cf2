// The value converter: the matrix of source and destination types, ranges, text forms, buffer
// sizes, sizing and allocation, and the decimal and multibyte helpers.
#include "convert_testing.h"
#include "support_testing.h"

#include <cmath>
#include <limits>

namespace {

using zxdbtest::AssertionLog;
using zxdbtest::Bytes;
using zxdbtest::bytesOf;
using zxdbtest::currencyBytes;
using zxdbtest::dateTimeBytes;
using zxdbtest::decimalBytes;
using zxdbtest::mbcsBytes;
using zxdbtest::textBytes;

// NaN compares unequal even to itself, so the row that copies a NaN is checked by its bytes and
// not as a double.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Marks a text source as multibyte characters. It matters for text sources alone: one row sets it
// on an Int32s and expects the usual result.
constexpr uint32_t kMbcs = DbConvert_MultiByteSource;

// The destination is prefilled with this byte: a failed conversion must leave it so.
constexpr char kUntouched = char(0xCD);
// Larger than any value the tables expect: the longest texts, such as 18446744073709551615, have
// 20 characters and take 42 bytes with the terminator.
constexpr uint32_t kDestinationBytes = 128;

// One row of a conversion table. Rows are filled by position, so a row that sets only the last
// member must still spell out the empty bytes and the two zeros before it.
struct Case {
    const char* name;
    uint32_t sourceType;
    Bytes source;
    uint32_t destinationType;
    // The tables write the codes as numbers: 0 for success, 600 when the value does not fit or the
    // two types have no conversion, 601 when the destination is too small, and 12 when an argument
    // or a destination type is refused.
    DbResult result;
    Bytes expected = {};  // the destination's first bytes on success
    uint32_t flags = 0;   // DbConvert_MultiByteSource
    uint32_t size = 0;    // destination size; 0: kDestinationBytes
    bool reports = false; // an assertion report is expected
};

// Converts one row into a prefilled buffer, then checks three things: the result code, the bytes
// written (or that none were), and whether an assertion report was raised.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    // Opened before the conversion so that its reports are collected. Rows that expect no report
    // follow rows that raise one, so each log has to start empty.
    AssertionLog log;
    Bytes destination(kDestinationBytes, kUntouched);
    // A size of 0 stands for the default, so a row cannot ask for a destination of zero bytes.
    const uint32_t size = c.size != 0 ? c.size : kDestinationBytes;
    // The buffer really has kDestinationBytes bytes, even when the row claims fewer. A write past
    // the claimed size therefore stays inside the memory, and on a failed conversion the
    // comparison below finds it.
    EXPECT_EQ(c.result, DbConvertValue(c.source.data(), c.sourceType, c.flags, destination.data(),
                                       c.destinationType, size));
    if (c.result == DbErr_NoError) {
        ASSERT_LE(c.expected.size(), destination.size());
        // Compares only as many bytes as the row lists; what lies behind them is not checked on
        // success.
        EXPECT_EQ(c.expected, destination.substr(0, c.expected.size()));
    } else {
        // Compares the whole buffer, so a conversion that writes part of its value before it finds
        // an error is caught.
        EXPECT_EQ(Bytes(kDestinationBytes, kUntouched), destination) << "written on failure";
    }
    // Works both ways: a missing report fails the row, and so does a report nobody expected.
    EXPECT_EQ(c.reports, !AssertionLog::reports().empty());
}

// Sources of every type, and each column of the conversion table.
TEST(DbConvertValue, IntegerSources) {
    // A value outside the destination's range is refused, not wrapped: 300 to Int8u gives 600, not
    // 44. Currency counts ten-thousandths, so 12 becomes 120000. For a Date or Datetime the
    // integer is the day, for a Time the seconds, and the part that is absent is -1. The day has
    // no range check for Int32u: 4294967295 passes and becomes -1, which is also the mark for no
    // date.
    const Case cases[] = {
        {"Int8s -5 to Int32s", QEInt8sValue, bytesOf<int8_t>(-5), QEInt32sValue, 0,
         bytesOf<int32_t>(-5)},
        {"Int8s -5 to Int8u", QEInt8sValue, bytesOf<int8_t>(-5), QEInt8uValue, 600},
        {"Int32s 300 to Int8u", QEInt32sValue, bytesOf<int32_t>(300), QEInt8uValue, 600},
        {"Int32s 255 to Int8u", QEInt32sValue, bytesOf<int32_t>(255), QEInt8uValue, 0,
         bytesOf<uint8_t>(255)},
        {"Int32s -128 to Int8s", QEInt32sValue, bytesOf<int32_t>(-128), QEInt8sValue, 0,
         bytesOf<int8_t>(-128)},
        {"Int32s 128 to Int8s", QEInt32sValue, bytesOf<int32_t>(128), QEInt8sValue, 600},
        {"Int32s -1 to Int64u", QEInt32sValue, bytesOf<int32_t>(-1), QEInt64uValue, 600},
        {"Int32s 70000 to Int16u", QEInt32sValue, bytesOf<int32_t>(70000), QEInt16uValue, 600},
        {"Int32s 65535 to Int16u", QEInt32sValue, bytesOf<int32_t>(65535), QEInt16uValue, 0,
         bytesOf<uint16_t>(65535)},
        {"Int16u 65535 to Int16s", QEInt16uValue, bytesOf<uint16_t>(65535), QEInt16sValue, 600},
        {"Int16s -32768 to Int32s", QEInt16sValue, bytesOf<int16_t>(-32768), QEInt32sValue, 0,
         bytesOf<int32_t>(-32768)},
        {"Int32u max to Int32s", QEInt32uValue, bytesOf<uint32_t>(4294967295u), QEInt32sValue, 600},
        {"Int32u max to Int64s", QEInt32uValue, bytesOf<uint32_t>(4294967295u), QEInt64sValue, 0,
         bytesOf<int64_t>(4294967295)},
        {"Int8u 200 to Int64u", QEInt8uValue, bytesOf<uint8_t>(200), QEInt64uValue, 0,
         bytesOf<uint64_t>(200)},
        {"Int16s 0 to Boolean", QEInt16sValue, bytesOf<int16_t>(0), QEBooleanValue, 0,
         bytesOf<uint16_t>(0)},
        {"Int32s -7 to Boolean", QEInt32sValue, bytesOf<int32_t>(-7), QEBooleanValue, 0,
         bytesOf<uint16_t>(1)},
        {"Int32s -7 to Number", QEInt32sValue, bytesOf<int32_t>(-7), QENumberValue, 0,
         bytesOf(-7.0)},
        {"Int8u 200 to Number", QEInt8uValue, bytesOf<uint8_t>(200), QENumberValue, 0,
         bytesOf(200.0)},
        {"Int32s 12 to Currency", QEInt32sValue, bytesOf<int32_t>(12), QECurrencyValue, 0,
         currencyBytes(120000)},
        {"Int32u max to Currency", QEInt32uValue, bytesOf<uint32_t>(4294967295u), QECurrencyValue,
         0, currencyBytes(42949672950000)},
        {"Int32s -12 to Decimal", QEInt32sValue, bytesOf<int32_t>(-12), QEDecimalValue, 0,
         decimalBytes(12, 0, true)},
        {"Int32s day to Date", QEInt32sValue, bytesOf<int32_t>(2451544), QEDateValue, 0,
         dateTimeBytes(2451544, -1, 0)},
        {"Int32s day to Datetime", QEInt32sValue, bytesOf<int32_t>(2451544), QEDatetimeValue, 0,
         dateTimeBytes(2451544, -1, 0)},
        {"Int32u max to Datetime: the low 32 bits as a signed number", QEInt32uValue,
         bytesOf<uint32_t>(4294967295u), QEDatetimeValue, 0, dateTimeBytes(-1, -1, 0)},
        {"Int32s seconds to Time", QEInt32sValue, bytesOf<int32_t>(3600), QETimeValue, 0,
         dateTimeBytes(-1, 3600, 0)},
        {"Int8s -128 to text", QEInt8sValue, bytesOf<int8_t>(-128), QEStringValue, 0,
         textBytes(u"-128")},
        {"Int16u 65535 to text", QEInt16uValue, bytesOf<uint16_t>(65535), QEStringValue, 0,
         textBytes(u"65535")},
        {"Int32s 0 to text", QEInt32sValue, bytesOf<int32_t>(0), QEStringValue, 0, textBytes(u"0")},
        {"Int32u max to memo", QEInt32uValue, bytesOf<uint32_t>(4294967295u), QEMemoValue, 0,
         textBytes(u"4294967295")},
        {"Int32s to Int32s is a copy", QEInt32sValue, bytesOf<int32_t>(-42), QEInt32sValue, 0,
         bytesOf<int32_t>(-42)},
    };
    // An ASSERT that fails inside run() leaves only that call, so the remaining rows are still
    // tested.
    for (const Case& c : cases)
        run(c);
}

// Integers and Booleans take the number cut toward zero, and the range is checked after the cut:
// -0.9 fits Int8u as 0, and 0.5 is a false Boolean. 1e19 lies between 2^63 (about 9.22e18) and
// 2^64 (about 1.84e19), so Int64u takes it and Int64s does not. Days and seconds are cut as well:
// 2451544.9 gives day 2451544 and no time.
TEST(DbConvertValue, NumberSources) {
    // Currency rounds instead of cutting: 1.23456 * 10000 = 12345.6 becomes 12346. Its limit is
    // 2^63 / 10000, about 9.22e14, which is why 9.2e14 passes and 9.3e14 fails. Decimal keeps 15
    // significant digits, so 0.1 becomes 1 with scale 1 and not the long binary fraction; 1e30
    // fails because 2^96 is only about 7.9e28. Text has limits of its own: 1e75 and 1e-75 convert,
    // 1.5e75 and 1e-80 do not.
    const Case cases[] = {
        {"2.5 to Int32s", QENumberValue, bytesOf(2.5), QEInt32sValue, 0, bytesOf<int32_t>(2)},
        {"-2.5 to Int32s", QENumberValue, bytesOf(-2.5), QEInt32sValue, 0, bytesOf<int32_t>(-2)},
        {"-0.9 to Int8u", QENumberValue, bytesOf(-0.9), QEInt8uValue, 0, bytesOf<uint8_t>(0)},
        {"1e19 to Int64u", QENumberValue, bytesOf(1e19), QEInt64uValue, 0,
         bytesOf<uint64_t>(10000000000000000000u)},
        {"1e19 to Int64s", QENumberValue, bytesOf(1e19), QEInt64sValue, 600},
        {"-9.2233720368547758e18 to Int64s", QENumberValue, bytesOf(-9.2233720368547758e18),
         QEInt64sValue, 0, bytesOf<int64_t>(std::numeric_limits<int64_t>::min())},
        {"1e20 to Int64u: beyond 64 bits", QENumberValue, bytesOf(1e20), QEInt64uValue, 600},
        {"-1e20 to Int64s: beyond 64 bits", QENumberValue, bytesOf(-1e20), QEInt64sValue, 600},
        {"NaN to Int32s", QENumberValue, bytesOf(kNaN), QEInt32sValue, 600},
        {"infinity to Int64s", QENumberValue, bytesOf(kInfinity), QEInt64sValue, 600},
        {"0.5 to Boolean: truncated first", QENumberValue, bytesOf(0.5), QEBooleanValue, 0,
         bytesOf<uint16_t>(0)},
        {"-1.5 to Boolean", QENumberValue, bytesOf(-1.5), QEBooleanValue, 0, bytesOf<uint16_t>(1)},
        {"NaN to Boolean", QENumberValue, bytesOf(kNaN), QEBooleanValue, 600},
        {"1.23456 to Currency", QENumberValue, bytesOf(1.23456), QECurrencyValue, 0,
         currencyBytes(12346)},
        {"-1.23456 to Currency", QENumberValue, bytesOf(-1.23456), QECurrencyValue, 0,
         currencyBytes(-12346)},
        {"9.2e14 to Currency", QENumberValue, bytesOf(9.2e14), QECurrencyValue, 0,
         currencyBytes(9200000000000000000)},
        {"9.3e14 to Currency: beyond 64 bits", QENumberValue, bytesOf(9.3e14), QECurrencyValue,
         600},
        {"-9.3e14 to Currency: beyond 64 bits", QENumberValue, bytesOf(-9.3e14), QECurrencyValue,
         600},
        {"NaN to Currency", QENumberValue, bytesOf(kNaN), QECurrencyValue, 600},
        {"0.1 to Decimal: 15 digits", QENumberValue, bytesOf(0.1), QEDecimalValue, 0,
         decimalBytes(1, 1)},
        {"-2.5 to Decimal", QENumberValue, bytesOf(-2.5), QEDecimalValue, 0,
         decimalBytes(25, 1, true)},
        {"NaN to Decimal", QENumberValue, bytesOf(kNaN), QEDecimalValue, 600},
        {"1e30 to Decimal: beyond 96 bits", QENumberValue, bytesOf(1e30), QEDecimalValue, 600},
        {"2451544.9 to Date", QENumberValue, bytesOf(2451544.9), QEDateValue, 0,
         dateTimeBytes(2451544, -1, 0)},
        {"1e10 to Datetime: beyond the day count", QENumberValue, bytesOf(1e10), QEDatetimeValue,
         600},
        {"NaN to Date", QENumberValue, bytesOf(kNaN), QEDateValue, 600},
        {"3600.7 to Time", QENumberValue, bytesOf(3600.7), QETimeValue, 0,
         dateTimeBytes(-1, 3600, 0)},
        {"-1e10 to Time", QENumberValue, bytesOf(-1e10), QETimeValue, 600},
        {"1e-80 to text", QENumberValue, bytesOf(1e-80), QEStringValue, 600},
        {"0.0 to text", QENumberValue, bytesOf(0.0), QEStringValue, 0, textBytes(u"0")},
        {"0.1 to text", QENumberValue, bytesOf(0.1), QEStringValue, 0, textBytes(u"0.1")},
        {"-1234.5 to text", QENumberValue, bytesOf(-1234.5), QEStringValue, 0,
         textBytes(u"-1234.5")},
        {"1e75 to text", QENumberValue, bytesOf(1e75), QEStringValue, 0, textBytes(u"1e+75")},
        {"1.5e75 to text", QENumberValue, bytesOf(1.5e75), QEStringValue, 600},
        {"1e-75 to text", QENumberValue, bytesOf(1e-75), QEStringValue, 0, textBytes(u"1e-75")},
        {"NaN to text", QENumberValue, bytesOf(kNaN), QEStringValue, 600},
        {"-infinity to text", QENumberValue, bytesOf(-kInfinity), QEStringValue, 600},
        {"Number to Number is a copy", QENumberValue, bytesOf(kNaN), QENumberValue, 0,
         bytesOf(kNaN)},
    };
    for (const Case& c : cases)
        run(c);
}

// A Currency is a 64-bit count of ten-thousandths, cut toward zero for whole targets: -123456 is
// -12.3456 and gives -12, and 24515449999 gives day 2451544. A Boolean of 2 shows two readings:
// Int32s and text see 1, while Number, Currency and Decimal see the stored 2.
TEST(DbConvertValue, CurrencyBooleanAndDateSources) {
    // Negating this value as a signed number would overflow. A Decimal keeps its sign apart from
    // an unsigned magnitude, so the expected result is 2^63 with scale 4 and the sign set.
    const int64_t cyMin = std::numeric_limits<int64_t>::min();
    // Numeric targets take one part of a date value: the day of a Date or Datetime, the seconds of
    // a Time. The third part is dropped, so 43200 with 500 gives 43200. Between Date and Time the
    // missing part is filled in: a Date gives a Time of 0 seconds, a Time gives a Date without a
    // day. In the Datetime text, 45296 seconds is 12 * 3600 + 34 * 60 + 56, so 12:34:56 PM.
    const Case cases[] = {
        {"Currency 12.3456 to Int32s", QECurrencyValue, currencyBytes(123456), QEInt32sValue, 0,
         bytesOf<int32_t>(12)},
        {"Currency -12.3456 to Int32s", QECurrencyValue, currencyBytes(-123456), QEInt32sValue, 0,
         bytesOf<int32_t>(-12)},
        {"Currency 0.5 to Boolean", QECurrencyValue, currencyBytes(5000), QEBooleanValue, 0,
         bytesOf<uint16_t>(0)},
        {"Currency to Number", QECurrencyValue, currencyBytes(123456), QENumberValue, 0,
         bytesOf(12.3456)},
        {"Currency to Decimal: scale 4", QECurrencyValue, currencyBytes(123456), QEDecimalValue, 0,
         decimalBytes(123456, 4)},
        {"least Currency to Decimal", QECurrencyValue, currencyBytes(cyMin), QEDecimalValue, 0,
         decimalBytes(uint64_t{1} << 63, 4, true)},
        {"Currency to Date", QECurrencyValue, currencyBytes(24515449999), QEDateValue, 0,
         dateTimeBytes(2451544, -1, 0)},
        {"Currency to Time", QECurrencyValue, currencyBytes(36000000), QETimeValue, 0,
         dateTimeBytes(-1, 3600, 0)},
        {"Currency 1.5 to text", QECurrencyValue, currencyBytes(15000), QEStringValue, 0,
         textBytes(u"1.5")},
        {"Currency -0.0005 to text", QECurrencyValue, currencyBytes(-5), QEStringValue, 0,
         textBytes(u"-0.0005")},

        {"Boolean 2 to Int32s", QEBooleanValue, bytesOf<uint16_t>(2), QEInt32sValue, 0,
         bytesOf<int32_t>(1)},
        {"Boolean 0 to Int8u", QEBooleanValue, bytesOf<uint16_t>(0), QEInt8uValue, 0,
         bytesOf<uint8_t>(0)},
        {"Boolean 1 to Number", QEBooleanValue, bytesOf<uint16_t>(1), QENumberValue, 0,
         bytesOf(1.0)},
        {"Boolean 2 to Number: the 16-bit value", QEBooleanValue, bytesOf<uint16_t>(2),
         QENumberValue, 0, bytesOf(2.0)},
        {"Boolean 2 to Currency", QEBooleanValue, bytesOf<uint16_t>(2), QECurrencyValue, 0,
         currencyBytes(20000)},
        {"Boolean 2 to Decimal", QEBooleanValue, bytesOf<uint16_t>(2), QEDecimalValue, 0,
         decimalBytes(2)},
        {"Boolean to Date", QEBooleanValue, bytesOf<uint16_t>(1), QEDateValue, 600},
        {"Boolean to Datetime", QEBooleanValue, bytesOf<uint16_t>(1), QEDatetimeValue, 600},
        {"Boolean to Time", QEBooleanValue, bytesOf<uint16_t>(1), QETimeValue, 600},
        {"Boolean 1 to text", QEBooleanValue, bytesOf<uint16_t>(1), QEStringValue, 0,
         textBytes(u"1")},
        {"Boolean 2 to text", QEBooleanValue, bytesOf<uint16_t>(2), QEStringValue, 0,
         textBytes(u"1")},
        {"Boolean 0 to text", QEBooleanValue, bytesOf<uint16_t>(0), QEStringValue, 0,
         textBytes(u"0")},

        {"Date to Int32s: the day", QEDateValue, dateTimeBytes(2451544, -1, 0), QEInt32sValue, 0,
         bytesOf<int32_t>(2451544)},
        {"Date to Int16s: out of range", QEDateValue, dateTimeBytes(2451544, -1, 0), QEInt16sValue,
         600},
        {"Date to Number", QEDateValue, dateTimeBytes(2451544, -1, 0), QENumberValue, 0,
         bytesOf(2451544.0)},
        {"Date to Currency", QEDateValue, dateTimeBytes(2451544, -1, 0), QECurrencyValue, 0,
         currencyBytes(24515440000)},
        {"Date to Decimal", QEDateValue, dateTimeBytes(2451544, -1, 0), QEDecimalValue, 0,
         decimalBytes(2451544)},
        {"Date to Datetime: copied whole", QEDateValue, dateTimeBytes(2451544, -1, 0),
         QEDatetimeValue, 0, dateTimeBytes(2451544, -1, 0)},
        {"Date to Time: midnight without date", QEDateValue, dateTimeBytes(2451544, -1, 0),
         QETimeValue, 0, dateTimeBytes(-1, 0, 0)},
        {"Date to text", QEDateValue, dateTimeBytes(2451544, -1, 0), QEStringValue, 0,
         textBytes(u"1/1/2000")},
        {"no date to text", QEDateValue, dateTimeBytes(-1, -1, 0), QEStringValue, 0,
         textBytes(u"")},

        {"Time to Int32s: the seconds", QETimeValue, dateTimeBytes(-1, 43200, 500), QEInt32sValue,
         0, bytesOf<int32_t>(43200)},
        {"Time to Number", QETimeValue, dateTimeBytes(-1, 43200, 500), QENumberValue, 0,
         bytesOf(43200.0)},
        {"Time to Currency", QETimeValue, dateTimeBytes(-1, 43200, 500), QECurrencyValue, 0,
         currencyBytes(432000000)},
        {"Time to Decimal", QETimeValue, dateTimeBytes(-1, 43200, 500), QEDecimalValue, 0,
         decimalBytes(43200)},
        {"Time to Datetime: copied whole", QETimeValue, dateTimeBytes(-1, 43200, 500),
         QEDatetimeValue, 0, dateTimeBytes(-1, 43200, 500)},
        {"Time to Date: no date", QETimeValue, dateTimeBytes(-1, 43200, 500), QEDateValue, 0,
         dateTimeBytes(-1, -1, 0)},
        {"Time to text", QETimeValue, dateTimeBytes(-1, 43200, 500), QEStringValue, 0,
         textBytes(u"12:00:00 PM")},

        {"Datetime to Int32s: the day", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7),
         QEInt32sValue, 0, bytesOf<int32_t>(2451544)},
        {"Datetime to Number", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7), QENumberValue, 0,
         bytesOf(2451544.0)},
        {"Datetime to Currency", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7), QECurrencyValue,
         0, currencyBytes(24515440000)},
        {"Datetime to Decimal", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7), QEDecimalValue,
         0, decimalBytes(2451544)},
        {"Datetime to Date: the day alone", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7),
         QEDateValue, 0, dateTimeBytes(2451544, -1, 0)},
        {"Datetime to Time: the time alone", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7),
         QETimeValue, 0, dateTimeBytes(-1, 45296, 7)},
        {"Datetime to text", QEDatetimeValue, dateTimeBytes(2451544, 45296, 7), QEStringValue, 0,
         textBytes(u"1/1/2000 12:34:56 PM")},
    };
    for (const Case& c : cases)
        run(c);
}

// Targets differ in how they treat malformed text. Integers accept blanks around the number but
// refuse "12x", "12.5" and empty text, and Number refuses "abc". Currency and Decimal instead
// succeed with zero for "12x" and "abc", so a caller cannot tell these from a real 0; only a
// number beyond their range gives 600. Decimal keeps the written scale: "1.50" is 150 with scale
// 2. Date, Time and Datetime refuse the texts tried here, well-formed or not.
TEST(DbConvertValue, TextSources) {
    // A text that is too long is cut and still counts as success. Characters take 2 bytes and the
    // terminator 2 more, so 8 bytes hold "hel" and 2 bytes hold the terminator alone. Multibyte
    // text is widened before it is cut: the bytes C3 A9 are one character, so 6 bytes hold both
    // the h and the accented letter.
    const Case cases[] = {
        {"42 to Int32s", QEStringValue, textBytes(u"42"), QEInt32sValue, 0, bytesOf<int32_t>(42)},
        {"blanks around -7 to Int8s", QEStringValue, textBytes(u" -7 "), QEInt8sValue, 0,
         bytesOf<int8_t>(-7)},
        {"12x to Int32s", QEStringValue, textBytes(u"12x"), QEInt32sValue, 600},
        {"12.5 to Int32s: not an integer", QEStringValue, textBytes(u"12.5"), QEInt32sValue, 600},
        {"300 to Int8u", QEStringValue, textBytes(u"300"), QEInt8uValue, 600},
        {"largest Int64u text to Int64u", QEStringValue, textBytes(u"18446744073709551615"),
         QEInt64uValue, 0, bytesOf(std::numeric_limits<uint64_t>::max())},
        {"-1 to Int64u", QEStringValue, textBytes(u"-1"), QEInt64uValue, 600},
        {"empty text to Int32s", QEStringValue, textBytes(u""), QEInt32sValue, 600},
        {"memo 1 to Boolean", QEMemoValue, textBytes(u"1"), QEBooleanValue, 0,
         bytesOf<uint16_t>(1)},
        {"2.5e3 to Number", QEStringValue, textBytes(u"2.5e3"), QENumberValue, 0, bytesOf(2500.0)},
        {"abc to Number", QEStringValue, textBytes(u"abc"), QENumberValue, 600},
        {"12.34 to Currency", QEStringValue, textBytes(u"12.34"), QECurrencyValue, 0,
         currencyBytes(123400)},
        {"12x to Currency: zero", QEStringValue, textBytes(u"12x"), QECurrencyValue, 0,
         currencyBytes(0)},
        {"1e20 to Currency: beyond its range", QEStringValue, textBytes(u"1e20"), QECurrencyValue,
         600},
        {"1.50 to Decimal: the written scale", QEStringValue, textBytes(u"1.50"), QEDecimalValue, 0,
         decimalBytes(150, 2)},
        {"abc to Decimal: zero", QEStringValue, textBytes(u"abc"), QEDecimalValue, 0,
         decimalBytes(0)},
        {"1e30 to Decimal: beyond 96 bits", QEStringValue, textBytes(u"1e30"), QEDecimalValue, 600},
        {"a date text to Date", QEStringValue, textBytes(u"2000-01-01"), QEDateValue, 600},
        {"a time text to Time", QEStringValue, textBytes(u"12:00"), QETimeValue, 600},
        {"a text to Datetime", QEStringValue, textBytes(u"1"), QEDatetimeValue, 600},
        {"text to text is a copy", QEStringValue, textBytes(u"hello"), QEStringValue, 0,
         textBytes(u"hello")},
        {"memo to text", QEMemoValue, textBytes(u"hello"), QEStringValue, 0, textBytes(u"hello")},
        {"text to memo", QEStringValue, textBytes(u"hello"), QEMemoValue, 0, textBytes(u"hello")},
        {"text cut to 3 characters", QEStringValue, textBytes(u"hello"), QEStringValue, 0,
         textBytes(u"hel"), 0, 8},
        {"text into 2 bytes: the terminator alone", QEStringValue, textBytes(u"hello"),
         QEStringValue, 0, textBytes(u""), 0, 2},
        {"multibyte text widened", QEStringValue, mbcsBytes("h\xC3\xA9!"), QEStringValue, 0,
         textBytes(u"h\u00e9!"), kMbcs},
        {"multibyte memo widened and cut", QEMemoValue, mbcsBytes("h\xC3\xA9!"), QEStringValue, 0,
         textBytes(u"h\u00e9"), kMbcs, 6},
        {"multibyte 42 to Int32s", QEStringValue, mbcsBytes("42"), QEInt32sValue, 0,
         bytesOf<int32_t>(42), kMbcs},
        {"multibyte 2.5 to Decimal", QEStringValue, mbcsBytes("2.5"), QEDecimalValue, 0,
         decimalBytes(25, 1), kMbcs},
        {"the multibyte flag is ignored for numbers", QEInt32sValue, bytesOf<int32_t>(7),
         QEStringValue, 0, textBytes(u"7"), kMbcs},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(DbConvertValue, DecimalAndSixtyFourBitSources) {
    // Its bytes read as a signed number are -1, which would fit an Int32s. The rows that use it
    // fail if the converter loses the sign distinction anywhere on the way to integers, doubles,
    // decimals or text.
    const uint64_t u64Max = std::numeric_limits<uint64_t>::max();
    // A double has 53 bits of precision, so 2^63 - 1 becomes the nearest double, 2^63, which is
    // the 9.2233720368547758e18 the row expects.
    const int64_t i64Max = std::numeric_limits<int64_t>::max();
    // Its magnitude, 2^63, does not fit a signed 64-bit integer. The rows to Decimal and to text
    // therefore check that the sign is split off without overflow.
    const int64_t i64Min = std::numeric_limits<int64_t>::min();
    // The largest whole Currency from an Int64s is 922337203685477: times 10000 it is
    // 9223372036854770000, just under 2^63 - 1, and one more would go over. Dates and times take
    // the low 32 bits of a 64-bit source without a range check, so 0x100000005 gives day 5 and
    // 0x1FFFFFFFF gives -1 seconds. In decimalBytes the last argument is the high word, so low 0
    // with high 1 is 2^64.
    const Case cases[] = {
        {"Decimal 2.5 to Int32s", QEDecimalValue, decimalBytes(25, 1), QEInt32sValue, 0,
         bytesOf<int32_t>(2)},
        {"Decimal -2.5 to Int32s: rounded down", QEDecimalValue, decimalBytes(25, 1, true),
         QEInt32sValue, 0, bytesOf<int32_t>(-3)},
        {"Decimal 2^64-1 to Int64u", QEDecimalValue, decimalBytes(u64Max), QEInt64uValue, 0,
         bytesOf(u64Max)},
        {"Decimal -2^63 to Int64s", QEDecimalValue, decimalBytes(uint64_t{1} << 63, 0, true),
         QEInt64sValue, 0, bytesOf(i64Min)},
        {"Decimal 2^64 to Int64u: beyond 64 bits", QEDecimalValue, decimalBytes(0, 0, false, 1),
         QEInt64uValue, 600},
        {"Decimal 2^64 to Boolean: beyond 64 bits", QEDecimalValue, decimalBytes(0, 0, false, 1),
         QEBooleanValue, 600},
        {"Decimal 12.5 to Number", QEDecimalValue, decimalBytes(125, 1), QENumberValue, 0,
         bytesOf(12.5)},
        {"Decimal 12.5 to Currency", QEDecimalValue, decimalBytes(125, 1), QECurrencyValue, 0,
         currencyBytes(125000)},
        {"Decimal 2^64 to Currency: beyond its range", QEDecimalValue, decimalBytes(0, 0, false, 1),
         QECurrencyValue, 600},
        {"Decimal with scale 29 to Currency: zero", QEDecimalValue, decimalBytes(1, 29),
         QECurrencyValue, 0, currencyBytes(0)},
        {"Decimal to Date", QEDecimalValue, decimalBytes(24515445, 1), QEDateValue, 0,
         dateTimeBytes(2451544, -1, 0)},
        {"Decimal to Time", QEDecimalValue, decimalBytes(3600), QETimeValue, 0,
         dateTimeBytes(-1, 3600, 0)},
        {"Decimal -2.5 to text", QEDecimalValue, decimalBytes(25, 1, true), QEStringValue, 0,
         textBytes(u"-2.5")},
        {"Decimal with scale 29 to text", QEDecimalValue, decimalBytes(1, 29), QEStringValue, 600},
        {"Decimal to Decimal: first word set", QEDecimalValue, decimalBytes(5), QEDecimalValue, 0,
         decimalBytes(5)},

        {"Int64s -5 to Int32s", QEInt64sValue, bytesOf<int64_t>(-5), QEInt32sValue, 0,
         bytesOf<int32_t>(-5)},
        {"Int64s max to Int32s", QEInt64sValue, bytesOf(i64Max), QEInt32sValue, 600},
        {"Int64s max to Number", QEInt64sValue, bytesOf(i64Max), QENumberValue, 0,
         bytesOf(9.2233720368547758e18)},
        {"Int64s max to Currency: beyond 64 bits", QEInt64sValue, bytesOf(i64Max), QECurrencyValue,
         600},
        {"Int64s min to Currency: beyond 64 bits", QEInt64sValue, bytesOf(i64Min), QECurrencyValue,
         600},
        {"Int64s largest currency", QEInt64sValue, bytesOf<int64_t>(922337203685477),
         QECurrencyValue, 0, currencyBytes(9223372036854770000)},
        {"Int64s -5 to Decimal", QEInt64sValue, bytesOf<int64_t>(-5), QEDecimalValue, 0,
         decimalBytes(5, 0, true)},
        {"Int64s min to Decimal", QEInt64sValue, bytesOf(i64Min), QEDecimalValue, 0,
         decimalBytes(uint64_t{1} << 63, 0, true)},
        {"Int64s to Datetime: the low 32 bits", QEInt64sValue, bytesOf<int64_t>(0x100000005),
         QEDatetimeValue, 0, dateTimeBytes(5, -1, 0)},
        {"Int64s to Time: the low 32 bits", QEInt64sValue, bytesOf<int64_t>(0x1FFFFFFFF),
         QETimeValue, 0, dateTimeBytes(-1, -1, 0)},
        {"Int64s min to text", QEInt64sValue, bytesOf(i64Min), QEStringValue, 0,
         textBytes(u"-9223372036854775808")},

        {"Int64u max to Int32s: not -1", QEInt64uValue, bytesOf(u64Max), QEInt32sValue, 600},
        {"Int64u max to Int64s", QEInt64uValue, bytesOf(u64Max), QEInt64sValue, 600},
        {"Int64u 5 to Int8s", QEInt64uValue, bytesOf<uint64_t>(5), QEInt8sValue, 0,
         bytesOf<int8_t>(5)},
        {"Int64u max to Number: unsigned", QEInt64uValue, bytesOf(u64Max), QENumberValue, 0,
         bytesOf(18446744073709551615.0)},
        {"Int64u max to Currency", QEInt64uValue, bytesOf(u64Max), QECurrencyValue, 600},
        {"Int64u max to Decimal", QEInt64uValue, bytesOf(u64Max), QEDecimalValue, 0,
         decimalBytes(u64Max)},
        {"Int64u to Date: the low 32 bits", QEInt64uValue, bytesOf<uint64_t>(0xFFFFFFFF00000007),
         QEDateValue, 0, dateTimeBytes(7, -1, 0)},
        {"Int64u max to text", QEInt64uValue, bytesOf(u64Max), QEStringValue, 0,
         textBytes(u"18446744073709551615")},
    };
    for (const Case& c : cases)
        run(c);
}

// A Blob has no conversion to the types tried here. A Pointer or Interface source is read as a
// 64-bit integer, so 0x1234 becomes 4660 as a number and as text, and 46600000 as Currency; but,
// unlike an integer, a Pointer cannot become a Date or a Time.
TEST(DbConvertValue, BlobPointerAndUnknownSources) {
    const Bytes blob = bytesOf<uint64_t>(0x1234);
    // The same bytes as the blob, so the different results come from the source type alone.
    const Bytes pointer = bytesOf<uint64_t>(0x1234);
    // A refused Blob source is an ordinary 600 without a report. The rows that end in true are
    // those where the type itself is wrong: a Pointer or Interface destination for an integer, and
    // the type numbers 12, 250 and 255. They give 600 as well, but also raise an assertion report.
    const Case cases[] = {
        {"Blob to Int32s", QEBlobValue, blob, QEInt32sValue, 600},
        {"Blob to Number", QEBlobValue, blob, QENumberValue, 600},
        {"Blob to Currency", QEBlobValue, blob, QECurrencyValue, 600},
        {"Blob to Decimal", QEBlobValue, blob, QEDecimalValue, 600},
        {"Blob to Datetime", QEBlobValue, blob, QEDatetimeValue, 600},
        {"Blob to Time", QEBlobValue, blob, QETimeValue, 600},
        {"Blob to text", QEBlobValue, blob, QEStringValue, 600},
        {"Pointer to Int32s", QEPointerValue, pointer, QEInt32sValue, 0, bytesOf<int32_t>(0x1234)},
        {"Pointer to Number", QEPointerValue, pointer, QENumberValue, 0, bytesOf(4660.0)},
        {"Pointer to Currency", QEPointerValue, pointer, QECurrencyValue, 0,
         currencyBytes(46600000)},
        {"Pointer to Decimal", QEPointerValue, pointer, QEDecimalValue, 0, decimalBytes(4660)},
        {"Pointer to Date", QEPointerValue, pointer, QEDateValue, 600},
        {"Pointer to Time", QEPointerValue, pointer, QETimeValue, 600},
        {"Interface to text", QEInterfacePtrValue, pointer, QEStringValue, 0, textBytes(u"4660")},
        {"Pointer to Pointer is a copy", QEPointerValue, pointer, QEPointerValue, 0, pointer},
        {"Int32s to Pointer",
         QEInt32sValue,
         bytesOf<int32_t>(1),
         QEPointerValue,
         600,
         {},
         0,
         0,
         true},
        {"Int32s to Interface",
         QEInt32sValue,
         bytesOf<int32_t>(1),
         QEInterfacePtrValue,
         600,
         {},
         0,
         0,
         true},
        {"type 12 to Int32s", 12, bytesOf<int32_t>(1), QEInt32sValue, 600, {}, 0, 0, true},
        {"type 255 to text",
         QEUnknownValue,
         bytesOf<int32_t>(1),
         QEStringValue,
         600,
         {},
         0,
         0,
         true},
        {"type 250 to Decimal",
         QESameAsInputValue,
         bytesOf<int32_t>(1),
         QEDecimalValue,
         600,
         {},
         0,
         0,
         true},
        {"Int32s to type 12", QEInt32sValue, bytesOf<int32_t>(1), 12, 600, {}, 0, 0, true},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(DbConvertValue, ArgumentsAndBufferSizes) {
    // Six digits, more than the three characters that the small text buffers below can hold, so
    // the cut shows.
    const Bytes number = bytesOf<int32_t>(123456);
    // A Blob or unspecified destination gives 12 and a report. A fixed-size destination must have
    // room for the whole value, so one byte less than 4, 8, 12 or 16 gives 601, without a report.
    // Text is cut instead: 8 bytes hold three characters and the terminator, and in 9 bytes the
    // odd one stays unused. With 1 byte even the terminator has no room, and that is 601 too.
    const Case cases[] = {
        {"Blob destination", QEInt32sValue, number, QEBlobValue, 12, {}, 0, 0, true},
        {"unspecified destination", QEInt32sValue, number, QEUnknownValue, 12, {}, 0, 0, true},
        {"3 bytes for an Int32s", QEInt32sValue, number, QEInt32sValue, 601, {}, 0, 3},
        {"11 bytes for a Datetime", QEInt32sValue, number, QEDatetimeValue, 601, {}, 0, 11},
        {"15 bytes for a Decimal", QEInt32sValue, number, QEDecimalValue, 601, {}, 0, 15},
        {"7 bytes for a Number", QEStringValue, textBytes(u"1"), QENumberValue, 601, {}, 0, 7},
        {"8 text bytes: 3 characters", QEInt32sValue, number, QEStringValue, 0, textBytes(u"123"),
         0, 8},
        {"9 text bytes: still 3 characters", QEInt32sValue, number, QEStringValue, 0,
         textBytes(u"123"), 0, 9},
        {"1 text byte: no room for the terminator",
         QEInt32sValue,
         number,
         QEStringValue,
         601,
         {},
         0,
         1},
        {"1 text byte for a text copy", QEStringValue, textBytes(u"a"), QEMemoValue, 601, {}, 0, 1},
    };
    for (const Case& c : cases)
        run(c);

    // Null arguments are tested outside the table because run() passes real buffers on both sides.
    // This log is opened after the rows, so it holds only what the calls below report.
    AssertionLog log;
    int32_t out = 0;
    EXPECT_EQ(12u, DbConvertValue(nullptr, QEInt32sValue, 0, &out, QEInt32sValue, 4));
    // Checked before the two calls with a null destination, so that the count belongs to the null
    // source alone.
    EXPECT_EQ(1u, AssertionLog::reports().size());
    const int32_t in = 5;
    EXPECT_EQ(12u, DbConvertValue(&in, QEInt32sValue, 0, nullptr, QEInt32sValue, 4));
    // The size of 64 does not help: a null text destination is refused just like a null number.
    EXPECT_EQ(12u, DbConvertValue(&in, QEInt32sValue, 0, nullptr, QEStringValue, 64));
}

// Buffers at odd addresses, text ones included (source and destination): every value is read
// and written bytewise, which the sanitizer build checks.
TEST(DbConvertValue, UnalignedBuffers) {
    // One conversion that has to succeed from and to unaligned addresses. There is no result
    // member, as the loop asserts 0 for each row.
    struct Unaligned {
        const char* name;
        uint32_t sourceType;
        Bytes source;
        uint32_t destinationType;
        Bytes expected;
    };
    // The rows cover the four paths through the converter: value to value, value to text, text to
    // text and text to value. The expected bytes are the same as they would be for aligned
    // buffers.
    const Unaligned cases[] = {
        {"Number to Decimal", QENumberValue, bytesOf(12.75), QEDecimalValue, decimalBytes(1275, 2)},
        {"Number to text", QENumberValue, bytesOf(-2.5), QEStringValue, textBytes(u"-2.5")},
        {"Int32s to text", QEInt32sValue, bytesOf<int32_t>(42), QEStringValue, textBytes(u"42")},
        {"Datetime to text", QEDatetimeValue, dateTimeBytes(2451544, 3600, 0), QEStringValue,
         textBytes(u"1/1/2000 1:00:00 AM")},
        {"text to text", QEStringValue, textBytes(u"abc"), QEStringValue, textBytes(u"abc")},
        {"empty text to memo", QEStringValue, textBytes(u""), QEMemoValue, textBytes(u"")},
        {"text to Int32s", QEStringValue, textBytes(u"-17"), QEInt32sValue, bytesOf<int32_t>(-17)},
        {"text to Number", QEStringValue, textBytes(u"0.5"), QENumberValue, bytesOf(0.5)},
        {"text to Currency", QEStringValue, textBytes(u"1.25"), QECurrencyValue,
         currencyBytes(12500)},
        {"text to Decimal", QEStringValue, textBytes(u"1.50"), QEDecimalValue,
         decimalBytes(150, 2)},
    };
    for (const Unaligned& c : cases) {
        for (const size_t sourceOffset : {size_t(0), size_t(1)}) {
            // With an aligned base, offsets 1 and 3 put the destination at an odd address, which
            // is wrong for any type wider than a byte. The source is also tried at offset 0, so a
            // failure shows which side caused it.
            for (const size_t destinationOffset : {size_t(1), size_t(3)}) {
                SCOPED_TRACE(std::string(c.name) + " from offset " + std::to_string(sourceOffset) +
                             " to offset " + std::to_string(destinationOffset));
                // The alignment makes the offset alone decide the address; without it base + 1
                // could happen to be aligned. Both arrays are made anew for each pair of offsets,
                // so nothing is left from the conversion before.
                alignas(16) unsigned char source[64] = {};
                alignas(16) unsigned char destination[64] = {};
                // Copied bytewise, because storing a typed value at an odd address would itself be
                // a misaligned access.
                std::memcpy(source + sourceOffset, c.source.data(), c.source.size());
                // The size of 40 is exactly what the longest text needs: "1/1/2000 1:00:00 AM" has
                // 19 characters, 38 bytes, plus 2 for the terminator. From offset 3 that ends at
                // byte 43 of 64.
                ASSERT_EQ(0u,
                          DbConvertValue(source + sourceOffset, c.sourceType, 0,
                                         destination + destinationOffset, c.destinationType, 40));
                EXPECT_EQ(c.expected,
                          Bytes(reinterpret_cast<char*>(destination) + destinationOffset,
                                c.expected.size()));
            }
        }
    }

    // Sizing and allocating take text at any address too.
    alignas(16) unsigned char text[16] = {};
    const Bytes abc = textBytes(u"abc");
    std::memcpy(text + 1, abc.data(), abc.size());
    uint32_t size = 0;
    EXPECT_EQ(0u, DbConvertValueSize(text + 1, QEStringValue, 0, QEStringValue, &size, false));
    // Three characters and the terminator, 2 bytes each.
    EXPECT_EQ(8u, size);
    void* buffer = nullptr;
    ASSERT_EQ(0u, DbConvertValueAlloc(text + 1, QEStringValue, 0, &buffer, QEMemoValue));
    EXPECT_EQ(u"abc", zxdbtest::textOf(static_cast<DbChar*>(buffer)));
    // The call handed over a buffer of its own, which the caller has to give back.
    FreeConvertedValue(buffer);
}

TEST(DbConvertValue, InterfaceCopiesGainAReference) {
    zxdbtest::CountedUnknown object;
    // The converter reads the pointer out of the source buffer, so it gets the address of this
    // variable and not the object itself.
    IUnknown* pointer = &object;
    IUnknown* copy = nullptr;
    ASSERT_EQ(0u, DbConvertValue(&pointer, QEInterfacePtrValue, 0, &copy, QEInterfacePtrValue,
                                 sizeof copy));
    EXPECT_EQ(&object, copy);
    // The original and the copy each count as one holder. A plain copy of the 8 bytes would leave
    // the count lower, and the first Release would then take away a reference the other holder
    // still needs.
    EXPECT_EQ(2u, object.references);
    // Gives back the reference gained by the copy. The object lives on the stack, so its own
    // reference is left alone.
    copy->Release();
}

// Asks for the buffer size a conversion needs. Fixed types have their own size, text sources are
// measured, and other sources that become text get either a general size of 128 or, when exact is
// set, the size of the text they really give.
TEST(DbConvertValueSize, SizesByDestination) {
    AssertionLog log;
    const int32_t number = 12345;
    // Too large for the text form of a Number, so only a call that really converts can notice it.
    const double tooLarge = 1e80;
    uint32_t size = 99;
    struct SizeCase {
        const char* name;
        // An untyped pointer, so that one table can hold numbers, wide literals and multibyte
        // literals; sourceType says how to read it.
        const void* source;
        uint32_t sourceType;
        uint32_t flags;
        uint32_t destinationType;
        // With true the value is converted to be measured: 12345 has five characters, so 5 * 2 + 2
        // = 12 bytes. It can therefore fail with 600, as for 1e80, where false returns 128 and
        // success.
        bool exact;
        DbResult result;
        uint32_t size;
    };
    // For fixed destinations the size says nothing about whether the conversion would work: Int32s
    // to Interface is 8 here, although DbConvertValue refuses it. Multibyte text is measured after
    // widening, so three source bytes that make two characters need 2 * 2 + 2 = 6 bytes.
    const SizeCase cases[] = {
        {"Int32s to text", &number, QEInt32sValue, 0, QEStringValue, false, 0, 128},
        {"Int32s to text, exact", &number, QEInt32sValue, 0, QEStringValue, true, 0, 12},
        {"Int32s to memo, exact", &number, QEInt32sValue, 0, QEMemoValue, true, 0, 12},
        {"a failing conversion, exact", &tooLarge, QENumberValue, 0, QEStringValue, true, 600, 0},
        {"a failing conversion, not exact", &tooLarge, QENumberValue, 0, QEStringValue, false, 0,
         128},
        {"text", u"abc", QEStringValue, 0, QEStringValue, false, 0, 8},
        {"empty memo", u"", QEMemoValue, 0, QEStringValue, true, 0, 2},
        {"multibyte text, after widening", "h\xC3\xA9", QEStringValue, kMbcs, QEStringValue, false,
         0, 6},
        {"Int32s", u"1", QEStringValue, 0, QEInt32sValue, false, 0, 4},
        {"Boolean", &number, QEInt32sValue, 0, QEBooleanValue, false, 0, 2},
        {"Datetime", &number, QEInt32sValue, 0, QEDatetimeValue, false, 0, 12},
        {"Decimal", &number, QEInt32sValue, 0, QEDecimalValue, false, 0, 16},
        {"Interface", &number, QEInt32sValue, 0, QEInterfacePtrValue, false, 0, 8},
        {"Blob", &number, QEInt32sValue, 0, QEBlobValue, false, 12, 0},
        {"unspecified", &number, QEInt32sValue, 0, QEUnknownValue, false, 12, 0},
        {"no source", nullptr, QEInt32sValue, 0, QEStringValue, false, 12, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to a value that no row expects, so the rows that fail prove that the call itself
        // stores 0.
        size = 99;
        EXPECT_EQ(c.result, DbConvertValueSize(c.source, c.sourceType, c.flags, c.destinationType,
                                               &size, c.exact));
        EXPECT_EQ(c.size, size);
    }
    // Has to stand before the next call, which does report. It also shows that a Blob destination
    // or a null source is refused here with 12 and without a report.
    EXPECT_TRUE(AssertionLog::reports().empty());
    EXPECT_EQ(600u, DbConvertValueSize(&number, QEInt32sValue, 0, 12, &size, false));
    // Compares the whole list, so there must be exactly one report. The text of the failed
    // condition is part of it, so rewording that assertion in the converter breaks this check.
    EXPECT_EQ((std::vector<zxdbtest::AssertionReport>{{"dbconvert", "destType == stringValue"}}),
              AssertionLog::reports());
    // Without a place to store the size the call is refused, even though the conversion itself
    // would be fine.
    EXPECT_EQ(12u, DbConvertValueSize(&number, QEInt32sValue, 0, QEStringValue, nullptr, false));
}

// Lets the converter allocate the destination. The tests take one buffer after another through the
// same pointer, so each must be freed before the next call stores a new address over it.
TEST(DbConvertValueAlloc, BuffersOfTheDestinationType) {
    void* buffer = nullptr;
    ASSERT_EQ(0u, DbConvertValueAlloc(u"text", QEMemoValue, 0, &buffer, QEStringValue));
    EXPECT_EQ(u"text", zxdbtest::textOf(static_cast<DbChar*>(buffer)));
    // The only place where the result of freeing is checked: 0 means success.
    EXPECT_EQ(0u, FreeConvertedValue(buffer));

    const double number = -2.5;
    ASSERT_EQ(0u, DbConvertValueAlloc(&number, QENumberValue, 0, &buffer, QEStringValue));
    EXPECT_EQ(u"-2.5", zxdbtest::textOf(static_cast<DbChar*>(buffer)));
    FreeConvertedValue(buffer);

    // The number is cut toward zero as in DbConvertValue, so -2.5 gives -2.
    ASSERT_EQ(0u, DbConvertValueAlloc(&number, QENumberValue, 0, &buffer, QEInt32sValue));
    EXPECT_EQ(-2, zxdbtest::bufferContent<int32_t>(buffer));
    // A buffer with a fixed-size value is freed together with its type, while the text buffers in
    // this test go to FreeConvertedValue. Keep the pairs as they are.
    FreeDbValueBuffer(buffer, QEInt32sValue);

    // The source is three bytes but two characters, so the buffer has to be sized for the widened
    // text.
    ASSERT_EQ(0u, DbConvertValueAlloc("h\xC3\xA9", QEStringValue, kMbcs, &buffer, QEMemoValue));
    EXPECT_EQ(u"h\u00e9", zxdbtest::textOf(static_cast<DbChar*>(buffer)));
    FreeConvertedValue(buffer);

    ASSERT_EQ(0u, DbConvertValueAlloc("7", QEStringValue, kMbcs, &buffer, QEDecimalValue));
    // Compares all bytes of the structure, so parts of it that carry no value must be set as well.
    EXPECT_EQ(decimalBytes(7), Bytes(static_cast<char*>(buffer), sizeof(DECIMAL)));
    FreeDbValueBuffer(buffer, QEDecimalValue);

    // Failures hand out nothing.
    buffer = &buffer;
    // Too large both for text and for an Int64s, so the two calls cover a failure on the text path
    // and on the fixed-size path. The pointer is set to a non-null address before each of them;
    // finding null afterwards proves that the call cleared it and that a caller who frees it
    // anyway does not free a stray address.
    const double tooLarge = 1e80;
    EXPECT_EQ(600u, DbConvertValueAlloc(&tooLarge, QENumberValue, 0, &buffer, QEStringValue));
    EXPECT_EQ(nullptr, buffer);
    buffer = &buffer;
    EXPECT_EQ(600u, DbConvertValueAlloc(&tooLarge, QENumberValue, 0, &buffer, QEInt64sValue));
    EXPECT_EQ(nullptr, buffer);
    buffer = &buffer;
    // A Blob cannot be allocated as a destination, even from a source that converts to other
    // types.
    EXPECT_EQ(12u, DbConvertValueAlloc(&number, QENumberValue, 0, &buffer, QEBlobValue));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(12u, DbConvertValueAlloc(nullptr, QEStringValue, 0, &buffer, QEStringValue));
    // With no place to store the address, a buffer could never be freed, so the call is refused.
    EXPECT_EQ(12u, DbConvertValueAlloc(&number, QENumberValue, 0, nullptr, QEStringValue));
    {
        // The converter reports a Pointer destination for an integer source, so a log is open here
        // to collect a report. The block closes it again right after the check.
        AssertionLog log;
        buffer = &buffer;
        EXPECT_EQ(600u, DbConvertValueAlloc(&number, QENumberValue, 0, &buffer, QEPointerValue));
        EXPECT_EQ(nullptr, buffer);
    }
}

// Lists the size and the fixed flag of each known type, and then shows how type numbers outside
// the list are treated.
TEST(FixedValueSize, SizesAndFixedTypes) {
    AssertionLog log;
    struct TypeSize {
        uint32_t type;
        uint32_t size;
        // Cannot be derived from the size: a Blob has size 8 but is not fixed, and an unknown type
        // has size 0 but counts as fixed.
        bool fixed;
    };
    // Pointer, Interface and Blob have 8 bytes, so the table holds for 64-bit builds only. Text
    // and memo have size 0, which means that the length depends on the value.
    const TypeSize cases[] = {
        {QEInt8sValue, 1, true},        {QEInt8uValue, 1, true},     {QEInt16sValue, 2, true},
        {QEInt16uValue, 2, true},       {QEBooleanValue, 2, true},   {QEInt32sValue, 4, true},
        {QEInt32uValue, 4, true},       {QENumberValue, 8, true},    {QECurrencyValue, 8, true},
        {QEInt64sValue, 8, true},       {QEInt64uValue, 8, true},    {QEPointerValue, 8, true},
        {QEInterfacePtrValue, 8, true}, {QEBlobValue, 8, false},     {QEDateValue, 12, true},
        {QETimeValue, 12, true},        {QEDatetimeValue, 12, true}, {QEDecimalValue, 16, true},
        {QEStringValue, 0, false},      {QEMemoValue, 0, false},
    };
    for (const TypeSize& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.size, FixedValueSize(c.type));
        EXPECT_EQ(c.fixed, IsFixedSizeValue(c.type));
    }
    // Known types raise no report, not even text and memo with their size of 0. This must be
    // checked before the loop below adds its reports.
    EXPECT_TRUE(AssertionLog::reports().empty());
    // Types outside the list: size 0, reported, and fixed.
    for (const uint32_t type : {12u, 250u, 255u}) {
        EXPECT_EQ(0u, FixedValueSize(type));
        EXPECT_TRUE(IsFixedSizeValue(type));
    }
    // Three types and six calls leave three reports, so each type is reported once and not by both
    // functions.
    EXPECT_EQ(3u, AssertionLog::reports().size());
}

// These helpers return no error code. What they cannot represent comes back as zero, so a caller
// who must tell a failure from a real 0 has to check the input or use DbConvertValue.
TEST(DecimalHelpers, TextIntegerPartsAndDoubles) {
    DECIMAL decimal;
    // Fills the structure with a pattern first. The comparison covers all its bytes, so a helper
    // that leaves one of them unwritten fails.
    std::memset(&decimal, 0x5A, sizeof decimal);
    DecimalFromString(&decimal, u"-1.5");
    EXPECT_EQ(decimalBytes(15, 1, true), bytesOf(decimal));
    std::memset(&decimal, 0x5A, sizeof decimal);
    // One bad character spoils the whole text: the result is zero and not the 1.5 before it.
    DecimalFromString(&decimal, u"1.5x");
    EXPECT_EQ(decimalBytes(0), bytesOf(decimal));
    // A null text is allowed and gives zero like a malformed one.
    DecimalFromString(&decimal, nullptr);
    EXPECT_EQ(decimalBytes(0), bytesOf(decimal));

    struct IntegerCase {
        Bytes decimal;
        int64_t value;
    };
    // Fractions are rounded down, so -2.5 gives -3. The limit applies to the magnitude, so -2^63
    // gives 0 although an int64_t could hold it; DbConvertValue does accept that value for Int64s.
    // The last row overwrites byte 2 of the structure, where the scale is kept.
    const IntegerCase integers[] = {
        {decimalBytes(25, 1), 2},
        {decimalBytes(25, 1, true), -3},
        {decimalBytes(uint64_t(INT64_MAX)), INT64_MAX},
        {decimalBytes(uint64_t(INT64_MAX), 0, true), -INT64_MAX},
        {decimalBytes(uint64_t{1} << 63, 0, true), 0}, // beyond 2^63 - 1 in magnitude
        {decimalBytes(5, 0, false, 1), 0},             // high 32 bits set
        {decimalBytes(5, 0, false, 1).replace(2, 1, 1, char(40)), 0}, // scale 40: malformed
    };
    for (const IntegerCase& c : integers) {
        // Copied into a real DECIMAL, because the helper takes a pointer to one and the string's
        // bytes need not be aligned for it.
        std::memcpy(&decimal, c.decimal.data(), sizeof decimal);
        EXPECT_EQ(c.value, DecimalToInt64(&decimal));
    }

    std::memset(&decimal, 0x5A, sizeof decimal);
    // Rounding to 15 significant digits gives 1 with scale 1, not the digits of the nearest binary
    // fraction.
    DoubleToDecimal(&decimal, 0.1);
    EXPECT_EQ(decimalBytes(1, 1), bytesOf(decimal));
    // Nine digits stand before the point, so six of the fifteen are left after it: .123456789 is
    // rounded to .123457, which gives 123456789123457 with scale 6.
    DoubleToDecimal(&decimal, -123456789.123456789);
    EXPECT_EQ(decimalBytes(123456789123457, 6, true), bytesOf(decimal));
    std::memset(&decimal, 0x5A, sizeof decimal);
    // NaN and 1e300 silently become zero here, whereas DbConvertValue answers 600 for a NaN.
    DoubleToDecimal(&decimal, kNaN);
    EXPECT_EQ(decimalBytes(0), bytesOf(decimal));
    DoubleToDecimal(&decimal, 1e300);
    EXPECT_EQ(decimalBytes(0), bytesOf(decimal));
}

TEST(MbcsToWideString, MeasuresAndWidens) {
    // Without a destination the call only measures: the letter h, the accented letter from two
    // bytes, the exclamation mark and the terminator make 4.
    EXPECT_EQ(4u, MbcsToWideString("h\xC3\xA9!", nullptr, 0));
    DbChar wide[8];
    EXPECT_EQ(4u, MbcsToWideString("h\xC3\xA9!", wide, 8));
    EXPECT_EQ(u"h\u00e9!", zxdbtest::textOf(wide));
    // The size counts characters, not bytes, and includes the terminator. Room for 3 of the 4
    // gives 0: this helper does not cut the text as DbConvertValue does.
    EXPECT_EQ(0u, MbcsToWideString("h\xC3\xA9!", wide, 3));
    // Even empty text returns 1 for its terminator, so a result of 0 can only mean failure.
    EXPECT_EQ(1u, MbcsToWideString("", wide, 1));
    EXPECT_EQ(0u, MbcsToWideString(nullptr, wide, 8));
}

// Calls the conversion functions for single destination types directly, without DbConvertValue in
// front, to show that they check their own buffers.
TEST(ConvertReaders, RefuseMissingBuffers) {
    const int32_t number = 1;
    double d = 0;
    CY cy{};
    DECIMAL decimal{};
    DbDateTime when{};
    DbChar text[4];
    int32_t out = 0;
    EXPECT_EQ(12u, ConvertToInteger(nullptr, QEInt32sValue, &out, QEInt32sValue));
    EXPECT_EQ(12u, ConvertToInteger(&number, QEInt32sValue, nullptr, QEInt32sValue));
    EXPECT_EQ(12u, ConvertToDouble(nullptr, QEInt32sValue, &d));
    EXPECT_EQ(12u, ConvertToCurrency(nullptr, QEInt32sValue, &cy));
    EXPECT_EQ(12u, ConvertToDecimal(nullptr, QEInt32sValue, &decimal));
    EXPECT_EQ(12u, ConvertToDateTime(nullptr, QEInt32sValue, &when));
    EXPECT_EQ(12u, ConvertToTime(&number, QEInt32sValue, nullptr));
    // The null destination is refused with 12 even though the size given would be enough for the
    // text.
    EXPECT_EQ(12u, ConvertToString(&number, QEInt32sValue, nullptr, 8));
    // Here the buffer exists but 1 byte cannot hold a terminator, so the result is 601, as in
    // DbConvertValue.
    EXPECT_EQ(601u, ConvertToString(&number, QEInt32sValue, text, 1));
    {
        AssertionLog log;
        // ConvertToString refuses a text source with 11 and a report, although DbConvertValue
        // copies text to text. Code that may meet text sources should therefore go through
        // DbConvertValue.
        EXPECT_EQ(11u, ConvertToString(u"x", QEStringValue, text, sizeof text));
        EXPECT_EQ(1u, AssertionLog::reports().size());
        // A Number is not an integer destination, so the call fails with 600 and a report. The log
        // is still the same one, which is why the count goes on to 2.
        EXPECT_EQ(600u, ConvertToInteger(&number, QEInt32sValue, &out, QENumberValue));
        EXPECT_EQ(2u, AssertionLog::reports().size());
    }
}

} // namespace
