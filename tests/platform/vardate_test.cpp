/*
 * Converts dates between three forms, the calendar fields of SYSTEMTIME, the double of an OLE date
 * and text, and checks the values, the rounding and the refusals. The whole part of the double
 * counts days from 1899-12-30 and the size of its fraction is the time of day, also below zero, so
 * -1.25 is 6:00 on 1899-12-29. Tables drive the exact conversions and the parsing of text. The
 * last test chains the steps: it writes a date, reads the text back and writes it again.
 */
#include "oleauttest.h"

#include <limits>
#include <vector>

using namespace oatest;

namespace {

// The same moment twice, as calendar fields and as the double they must convert to and from.
struct CalendarDate {
    WORD year, month, day, hour, minute, second;
    double date;
};

void PrintTo(const CalendarDate& c, std::ostream* os) {
    *os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second;
}

// The day of the week is left at 0 whatever the date, so a conversion that relied on it would go
// wrong in these tests.
SYSTEMTIME systemTime(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

class RoundTrip : public ::testing::TestWithParam<CalendarDate> {};

// Dates that convert exactly both ways.
TEST_P(RoundTrip, BetweenSystemTimeAndVariantTime) {
    const CalendarDate& c = GetParam();
    SYSTEMTIME st = systemTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // A value that no row expects, so a call that reports success without storing a result is
    // noticed.
    double d = 12345;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    EXPECT_DOUBLE_EQ(c.date, d);
    SYSTEMTIME back{};
    // Starts from the table's value and not from d, so an error in the first direction cannot be
    // cancelled by the same error in the second.
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(c.year, back.wYear);
    EXPECT_EQ(c.month, back.wMonth);
    EXPECT_EQ(c.day, back.wDay);
    EXPECT_EQ(c.hour, back.wHour);
    EXPECT_EQ(c.minute, back.wMinute);
    EXPECT_EQ(c.second, back.wSecond);
    EXPECT_EQ(0, back.wMilliseconds);
}

// 1900-01-01 is day 2; January's 31 and February's 28 days bring March 1 to 2 + 59 = 61. The rows
// for the years 100 and 9999 are the first and last days accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(
        CalendarDate{1899, 12, 30, 0, 0, 0, 0.0}, CalendarDate{1899, 12, 30, 6, 0, 0, 0.25},
        CalendarDate{1899, 12, 29, 6, 0, 0, -1.25}, CalendarDate{1899, 12, 29, 18, 0, 0, -1.75},
        CalendarDate{1899, 12, 31, 0, 0, 0, 1.0}, CalendarDate{1900, 1, 1, 12, 0, 0, 2.5},
        CalendarDate{1900, 3, 1, 0, 0, 0, 61.0}, // 1900 is no leap year
        CalendarDate{2000, 1, 1, 12, 0, 0, 36526.5}, CalendarDate{2000, 2, 29, 0, 0, 0, 36585.0},
        CalendarDate{1582, 10, 4, 0, 0, 0, -115869.0}, // proleptic Gregorian
        CalendarDate{100, 1, 1, 0, 0, 0, -657434.0}, CalendarDate{100, 1, 1, 12, 0, 0, -657434.5},
        CalendarDate{9999, 12, 31, 0, 0, 0, 2958465.0}));

// The fields are refused and not carried over: hour 24 does not become the next day, nor April 31
// the first of May.
TEST(SystemTimeToVariantTime, RefusesFieldsOutOfRange) {
    struct {
        SYSTEMTIME st;
        const char* what;
    } bad[] = {
        {systemTime(99, 12, 31), "year before 100"},
        {systemTime(10000, 1, 1), "year after 9999"},
        {systemTime(2000, 0, 1), "month 0"},
        {systemTime(2000, 13, 1), "month 13"},
        {systemTime(2000, 1, 0), "day 0"},
        {systemTime(1900, 2, 29), "1900-02-29"},
        {systemTime(2001, 4, 31), "2001-04-31"},
        {systemTime(2000, 1, 1, 24), "hour 24"},
        {systemTime(2000, 1, 1, 0, 60), "minute 60"},
        {systemTime(2000, 1, 1, 0, 0, 60), "second 60"},
    };
    for (auto& b : bad) {
        double d = 7;
        EXPECT_FALSE(SystemTimeToVariantTime(&b.st, &d)) << b.what;
    }
    SYSTEMTIME ok = systemTime(2000, 1, 1);
    // The time itself is valid here, so the refusal can come only from the missing output.
    EXPECT_FALSE(SystemTimeToVariantTime(&ok, nullptr));
    EXPECT_FALSE(SystemTimeToVariantTime(nullptr, nullptr));
}

TEST(SystemTimeToVariantTime, IgnoresMillisecondsAndTheDayOfTheWeek) {
    // If the 999 ms counted, the time would round to 12:00:01. The weekday is wrong on purpose, as
    // 2000-01-01 was a Saturday (6), and must make no difference.
    SYSTEMTIME st = systemTime(2000, 1, 1, 12, 0, 0, 999);
    st.wDayOfWeek = 3;
    double d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    EXPECT_EQ(36526.5, d);
    st = systemTime(1899, 12, 29, 23, 59, 59);
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    // Before day 0 the time is subtracted from the negative day: 86399 seconds on day -1 give
    // about -1.999988, not -0.000012.
    EXPECT_DOUBLE_EQ(-1.0 - 86399.0 / 86400.0, d);
}

// The size of the fraction is rounded to seconds before the fields are split, so a carry can reach
// the date. For -1.9999999 the time is 86399.991 s, which rounds to 86400 and moves day -1 forward
// to day 0. For -657434.9999 it is 86391.36 s, which gives 23:59:51.
TEST(VariantTimeToSystemTime, RoundsTheTimeToTheNearestSecond) {
    struct Case {
        double date;
        WORD year, month, day, hour, minute, second;
    } cases[] = {
        {0.9999999, 1899, 12, 31, 0, 0, 0},        // 23:59:59.991 rounds to the next day
        {0.99999, 1899, 12, 30, 23, 59, 59},       // 23:59:59.136
        {0.5 / 86400, 1899, 12, 30, 0, 0, 1},      // half a second rounds up
        {0.49 / 86400, 1899, 12, 30, 0, 0, 0},     // just under half rounds down
        {-1.9999999, 1899, 12, 30, 0, 0, 0},       // 12-29 23:59:59.991 rounds to 12-30
        {-0.25, 1899, 12, 30, 6, 0, 0},            // same day as 0.25
        {2958465.99999, 9999, 12, 31, 23, 59, 59}, // the last second
        {-657434.9999, 100, 1, 1, 23, 59, 51},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        EXPECT_EQ(c.year, st.wYear) << c.date;
        EXPECT_EQ(c.month, st.wMonth) << c.date;
        EXPECT_EQ(c.day, st.wDay) << c.date;
        EXPECT_EQ(c.hour, st.wHour) << c.date;
        EXPECT_EQ(c.minute, st.wMinute) << c.date;
        EXPECT_EQ(c.second, st.wSecond) << c.date;
    }
}

TEST(VariantTimeToSystemTime, FillsTheDayOfTheWeek) {
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(0.0, &st));
    EXPECT_EQ(6, st.wDayOfWeek); // 1899-12-30 was a Saturday
    // The day is cut towards zero: -1.5 belongs to day -1, a Friday. Rounding down to -2 would
    // give Thursday.
    ASSERT_TRUE(VariantTimeToSystemTime(-1.5, &st));
    EXPECT_EQ(5, st.wDayOfWeek);
    ASSERT_TRUE(VariantTimeToSystemTime(45000.0, &st)); // 2023-03-15
    EXPECT_EQ(3, st.wDayOfWeek);
}

TEST(VariantTimeToSystemTime, RefusesDatesOutOfRange) {
    SYSTEMTIME st{};
    // The limits apply after rounding too: 2958465.999999999 is less than the first refused day,
    // but its time rounds up to midnight of 10000-01-01.
    for (double d :
         {-657435.0, -1e9, 2958466.0, 2958465.999999999, 1e300,
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(VariantTimeToSystemTime(d, &st)) << d;
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

// The date matters only in rows that succeed; rows with an error code carry 0 as a filler.
struct DateText {
    const char16_t* text;
    HRESULT hr;
    double date;
    ULONG flags = 0;
};

void PrintTo(const DateText& c, std::ostream* os) {
    *os << zx::toUtf8(c.text);
}

class DateFromText : public ::testing::TestWithParam<DateText> {};

TEST_P(DateFromText, ReadsTheFormsOf1033) {
    const DateText& c = GetParam();
    // A refused text must leave the caller's value alone, so the 7 has to survive the call.
    double d = 7;
    ASSERT_EQ(c.hr, VarDateFromStr(c.text, LOCALE_USER_DEFAULT, c.flags, &d));
    if (SUCCEEDED(c.hr))
        EXPECT_DOUBLE_EQ(c.date, d);
    else
        EXPECT_EQ(7, d);
}

constexpr double kNoon = 0.5;
constexpr double kSix = 0.25;

INSTANTIATE_TEST_SUITE_P(
    Table, DateFromText,
    ::testing::Values(
        DateText{u"1/1/2000", S_OK, 36526}, DateText{u" 01/01/2000 ", S_OK, 36526},
        DateText{u"1-1-2000", S_OK, 36526}, DateText{u"1.1.2000", S_OK, 36526},
        DateText{u"2000-01-01", S_OK, 36526}, DateText{u"2000/1/1", S_OK, 36526},
        DateText{u"January 1, 2000", S_OK, 36526}, DateText{u"jan 1 2000", S_OK, 36526},
        DateText{u"1 Jan 2000", S_OK, 36526}, DateText{u"1-JAN-2000", S_OK, 36526},
        DateText{u"Saturday, January 1, 2000", S_OK, 36526}, DateText{u"Sept 1 2000", S_OK, 36770},
        DateText{u"13/1/2000", S_OK, 36538}, DateText{u"1/1/00", S_OK, 36526},
        DateText{u"1/1/29", S_OK, 47119}, DateText{u"1/1/30", S_OK, 10959},
        DateText{u"1/1/100", S_OK, -657434}, DateText{u"12/31/9999", S_OK, 2958465},
        DateText{u"1/1/2000 12:00 PM", S_OK, 36526.5},
        DateText{u"1/1/2000 12:00:00 AM", S_OK, 36526},
        DateText{u"1/1/2000 6:00:00 am", S_OK, 36526 + kSix},
        DateText{u"1/1/2000 18:00", S_OK, 36526.75}, DateText{u"1/1/2000 6 PM", S_OK, 36526.75},
        DateText{u"12:00 PM 1/1/2000", S_OK, 36526.5},
        DateText{u"2000-01-01T12:00:00", S_OK, 36526.5},
        DateText{u"2024/02/29 13:05:09.25", S_OK, 45351 + (13 * 3600 + 5 * 60 + 9) / 86400.0},
        DateText{u"1/1/2000 23:59:59.5", S_OK, 36527}, DateText{u"12/29/1899 6:00 AM", S_OK, -1.25},
        DateText{u"12/29/1899 18:00", S_OK, -1.75}, DateText{u"12:00", S_OK, kNoon},
        DateText{u"6:00:00 AM", S_OK, kSix},
        DateText{u"1/1/2000 12:00 PM", S_OK, 36526, VAR_DATEVALUEONLY},
        DateText{u"1/1/2000 12:00 PM", S_OK, kNoon, VAR_TIMEVALUEONLY},
        DateText{u"", DISP_E_TYPEMISMATCH, 0}, DateText{u"   ", DISP_E_TYPEMISMATCH, 0},
        DateText{u"hello", DISP_E_TYPEMISMATCH, 0}, DateText{u"36526", DISP_E_TYPEMISMATCH, 0},
        DateText{u"2/30/2000", DISP_E_TYPEMISMATCH, 0},
        DateText{u"2/29/1900", DISP_E_TYPEMISMATCH, 0},
        DateText{u"13/13/2000", DISP_E_TYPEMISMATCH, 0},
        DateText{u"1/1/99999", DISP_E_TYPEMISMATCH, 0},
        DateText{u"1/1/0099", DISP_E_TYPEMISMATCH, 0}, DateText{u"25:00", DISP_E_TYPEMISMATCH, 0},
        DateText{u"1:60", DISP_E_TYPEMISMATCH, 0}, DateText{u"13:00 PM", DISP_E_TYPEMISMATCH, 0},
        DateText{u"PM", DISP_E_TYPEMISMATCH, 0}, DateText{u"1/2/3/4", DISP_E_TYPEMISMATCH, 0},
        DateText{u"1/1/2000 x", DISP_E_TYPEMISMATCH, 0},
        DateText{u"January March 2000", DISP_E_TYPEMISMATCH, 0},
        DateText{u"-1/1/2000", DISP_E_TYPEMISMATCH, 0}));

TEST(DateFromText, WithoutAYearMeansThisYear) {
    double d = 0, jan1 = 0;
    ASSERT_EQ(S_OK, VarDateFromStr(u"1/1", 0, 0, &d));
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &st));
    // The year comes from the clock, so only a lower bound can be checked; a machine whose clock
    // is set earlier fails here.
    EXPECT_GE(st.wYear, 2024);
    EXPECT_EQ(1, st.wMonth);
    EXPECT_EQ(1, st.wDay);
    ASSERT_EQ(S_OK, VarDateFromStr(u"January 1", 0, 0, &jan1));
    EXPECT_EQ(d, jan1);
}

TEST(DateText, IsWrittenInTheFormsOf1033) {
    // Without flags, a part that is zero is left out: midnight gives the date alone and day 0 the
    // time alone. 0.0 has neither part and is written as a time. A flag forces its part, so 0.0
    // becomes 12/30/1899 with VAR_DATEVALUEONLY.
    struct Case {
        double date;
        ULONG flags;
        const char16_t* text;
    } cases[] = {
        {0.0, 0, u"12:00:00 AM"},
        {0.0, VAR_DATEVALUEONLY, u"12/30/1899"},
        {36526.0, 0, u"1/1/2000"},
        {36526.0, VAR_TIMEVALUEONLY, u"12:00:00 AM"},
        {36526.5, 0, u"1/1/2000 12:00:00 PM"},
        {36526.5, VAR_DATEVALUEONLY, u"1/1/2000"},
        {36526.5, VAR_TIMEVALUEONLY, u"12:00:00 PM"},
        {36526.0 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400, 0, u"1/1/2000 1:05:09 PM"},
        {36526.9999999, 0, u"1/2/2000"}, // rounded to the next midnight
        {-1.25, 0, u"12/29/1899 6:00:00 AM"},
        {-0.25, 0, u"6:00:00 AM"},
        {0.75, 0, u"6:00:00 PM"},
        {-657434.0, 0, u"1/1/100"},
        {2958465.99998, 0, u"12/31/9999 11:59:58 PM"},
    };
    for (const Case& c : cases) {
        BSTR b = nullptr;
        ASSERT_EQ(S_OK, VarBstrFromDate(c.date, LOCALE_SYSTEM_DEFAULT, c.flags, &b)) << c.date;
        // Compares the characters; two raw pointers would be compared by address.
        EXPECT_EQ(std::u16string(c.text), text(b)) << c.date;
        // What is written reads back as the same date (to the second).
        double back = 0;
        // No flags are needed for reading, as a text with one part leaves the other at zero:
        // "12:00:00 PM" gives 0.5.
        ASSERT_EQ(S_OK, VarDateFromStr(b, LOCALE_SYSTEM_DEFAULT, 0, &back));
        BSTR again = nullptr;
        // The texts are compared and not the doubles, because writing drops what the flags exclude
        // and what rounding removes. 36526.9999999 is written as 1/2/2000, reads back as 36527 and
        // gives the same text again.
        ASSERT_EQ(S_OK, VarBstrFromDate(back, LOCALE_SYSTEM_DEFAULT, c.flags, &again));
        EXPECT_EQ(text(b), text(again));
        // Each successful call returned a new string that belongs to the caller, so both are freed
        // in every round.
        SysFreeString(b);
        SysFreeString(again);
    }
    BSTR b = nullptr;
    // One day before 100-01-01, the earliest date. After both refusals the pointer is still null,
    // so there is nothing to free.
    EXPECT_EQ(E_INVALIDARG, VarBstrFromDate(-657435.0, 0, 0, &b));
    EXPECT_EQ(E_INVALIDARG, VarBstrFromDate(std::numeric_limits<double>::quiet_NaN(), 0, 0, &b));
    EXPECT_EQ(nullptr, b);
}

} // namespace
