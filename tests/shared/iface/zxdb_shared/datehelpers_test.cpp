/*
 * Checks the conversions between DbDateTime, which holds a day number, the seconds of the day and
 * nanoseconds, and calendar dates, OLE dates, SYSTEMTIME and DECIMAL. A day or seconds value of -1
 * stands for an absent date or time. The zxdb functions take the year shift as an argument, so
 * most tests run in this process. The C functions take it from the registry and keep the first
 * value read, so each registry case runs in a child process of its own.
 */
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include "childchecks.h"
#include "childprocess.h"
#include "registryvalues.h"

#include "nqlib/slocale.h"
#include "win/vardate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

// Defined in the C file beside this one. C linkage is needed here because a C++ declaration would
// look for a mangled name.
extern "C" int32_t zxdbCDayOfMillennium(void);
extern "C" double zxdbCOleDateOfMillenniumNoon(void);

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The members are int16_t because JulianDayToYMD and GetDbDateYMD write the parts of a date
// through pointers to that type.
struct Ymd {
    int16_t year, month, day;
    bool operator==(const Ymd&) const = default;
};

Ymd ymdOf(int32_t julianDay) {
    Ymd ymd{};
    JulianDayToYMD(julianDay, &ymd.year, &ymd.month, &ymd.day);
    return ymd;
}

bool same(const DbDateTime& a, const DbDateTime& b) {
    return a.julianDay == b.julianDay && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

std::string text(const DbDateTime& v) {
    return "{" + std::to_string(v.julianDay) + ", " + std::to_string(v.seconds) + ", " +
           std::to_string(v.nanoseconds) + "}";
}

DbDateTime fromOle(DATE date, int32_t shift = 0) {
    // Starts with values that none of the cases expects together, so a member the conversion fails
    // to write shows up in the comparison.
    DbDateTime v{1, 2, 3};
    zxdb::dbDateTimeFromOleDate(v, date, shift);
    return v;
}

TEST(DriverDates, DayNumbersOfKnownDates) {
    // Day 0 is -4713-01-01, and the count runs on without a gap over the missing year 0 and the
    // change of calendar. Year 0 is numbered from the same start as year -1 but has a 29th of
    // February, so 0-02-29 gets 1721117, which is also the number of -1-03-01.
    const struct {
        Ymd date;
        int32_t day;
    } cases[] = {
        {{1899, 12, 30}, 2415018}, {{2000, 1, 1}, 2451544},
        {{1582, 10, 15}, 2299160}, // the first Gregorian day ...
        {{1582, 10, 4}, 2299159},  // ... follows the last Julian one
        {{1582, 10, 10}, 2299165}, // counted in the Julian calendar: the number of 10-20
        {{1582, 10, 20}, 2299165}, {{-4713, 1, 1}, 0},
        {{1, 1, 1}, 1721423},      {{-1, 12, 31}, 1721422},
        {{0, 1, 1}, 1721058},                             // year 0 is the year -1 ...
        {{-1, 1, 1}, 1721058},     {{0, 2, 29}, 1721117}, // ... with a 29th of February
        {{9999, 12, 31}, 5373483}, {{2000, 2, 29}, 2451603},
        {{1500, 2, 29}, 2268991},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
        EXPECT_EQ(YMDToJulianDay(c.date.year, c.date.month, c.date.day), c.day);
        // Starts with no date, so that a call which leaves the day unset fails the check.
        DbDateTime v{-1, -1, 0};
        SetDbDateYMD(&v, c.date.year, c.date.month, c.date.day);
        EXPECT_EQ(v.julianDay, c.day);
    }
    // Two dates share this number, 10-10 and 10-20, and the way back has to choose the Gregorian
    // one.
    EXPECT_EQ(ymdOf(2299165), (Ymd{1582, 10, 20}));
    EXPECT_EQ(ymdOf(1721058), (Ymd{-1, 1, 1})); // never year 0
    EXPECT_EQ(ymdOf(0), (Ymd{-4713, 1, 1}));
    int16_t y = 0, m = 0, d = 0;
    const DbDateTime v{2451544, -1, 0};
    GetDbDateYMD(&v, &y, &m, &d);
    EXPECT_EQ((Ymd{y, m, d}), (Ymd{2000, 1, 1}));
}

TEST(DriverDates, CalledFromC) {
    EXPECT_EQ(zxdbCDayOfMillennium(), 2451544);
    // 2451544 - 2415018 gives 36526 days since 1899-12-30, and noon adds the half.
    EXPECT_EQ(zxdbCOleDateOfMillenniumNoon(), 36526.5); // no year shift configured
}

TEST(DriverDates, RejectedDates) {
    // A date that does not exist gives -1, the mark of an absent date; it is not carried over into
    // the next month. Each part is tried below and above its range, along with 29 February in
    // years that are not leap years.
    const Ymd cases[] = {
        {1900, 2, 29}, {2100, 2, 29}, {-1, 2, 29},   {2001, 4, 31},   {2001, 1, 32}, {2001, 0, 1},
        {2001, 13, 1}, {2001, 1, 0},  {2001, 1, -1}, {-4714, 12, 31}, {1582, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(YMDToJulianDay(c.year, c.month, c.day), -1);
    }
}

TEST(DriverDates, LeapYearsAndMonthLengths) {
    // Before the change of calendar a century year such as 1500 or 1100 is a leap year; afterwards
    // it must be divisible by 400, so 1600 is one and 1700 is not. Negative years are tested as
    // written, without allowing for the missing year 0: -4 is a leap year, -1 and -5 are not.
    const struct {
        int32_t year;
        bool leap;
    } years[] = {
        {2000, true},  {1900, false}, {2024, true}, {2023, false}, {1600, true},   {1700, false},
        {1582, false}, {1584, true},  {1500, true}, {1100, true},  {4, true},      {0, true},
        {-1, false},   {-4, true},    {-5, false},  {-4712, true}, {-4713, false},
    };
    for (const auto& c : years) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
        EXPECT_EQ(DaysInMonth(2, c.year), c.leap ? 29 : 28);
    }
    const int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int32_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(DaysInMonth(month, 2023), lengths[month - 1]) << month;
    }
    // A month outside 1 to 12 has length 0 and gives no error.
    EXPECT_EQ(DaysInMonth(0, 2023), 0);
    EXPECT_EQ(DaysInMonth(13, 2023), 0);
}

// Every accepted date from -4713 to 9999 gets the number after the one of the date before it,
// and converts back to itself; year 0 and 5-14 October 1582 are the exceptions.
TEST(DriverDates, EveryDateConvertsBackAndDaysAreConsecutive) {
    // One below the first day number, so that -4713-01-01 is expected to be day 0.
    int32_t previous = -1;
    int mismatches = 0;
    for (int y = -4713; y <= 9999; ++y) {
        if (y == 0) {
            continue;
        }
        for (int m = 1; m <= 12; ++m) {
            const int days = DaysInMonth(m, y);
            for (int d = 1; d <= days; ++d) {
                // These ten dates are accepted but share their numbers with 15 to 24 October:
                // 10-05 gives 2299160, which converts back to 10-15. They would break both the
                // count and the way back.
                if (y == 1582 && m == 10 && d >= 5 && d <= 14) {
                    continue;
                }
                const Ymd date{int16_t(y), int16_t(m), int16_t(d)};
                const int32_t day = YMDToJulianDay(date.year, date.month, date.day);
                // The count is raised only for a wrong date, because && stops before it otherwise.
                // It goes on past five, but only the first five are printed, as a broken rule
                // could fail for millions of dates.
                if ((day != previous + 1 || !(ymdOf(day) == date)) && ++mismatches <= 5) {
                    ADD_FAILURE() << y << "-" << m << "-" << d << " is day " << day;
                }
                // Continues from the number received, so a single jump is not reported again for
                // every later date.
                previous = day;
            }
        }
    }
    EXPECT_EQ(previous, 5373483);
    EXPECT_EQ(mismatches, 0);
}

TEST(DriverDates, TimeOfDay) {
    DbDateTime v{2451544, -1, 0};
    SetDbTimeHMS(&v, 13, 45, 30);
    // 13 * 3600 + 45 * 60 + 30.
    EXPECT_EQ(v.seconds, 49530);
    int32_t h = 0, m = 0, s = 0;
    GetDbTimeHMS(&v, &h, &m, &s);
    EXPECT_EQ(std::tie(h, m, s), std::make_tuple(13, 45, 30));
    SetDbTimeHMS(&v, 23, 59, 59);
    EXPECT_EQ(v.seconds, 86399);
}

// Conversions to an OLE date and back, without a year shift.
TEST(DriverDates, OleDates) {
    // In a negative OLE date the fraction still counts forward from midnight of the whole day:
    // -1.25 is 12-29 at 06:00, not 12-28 at 18:00. A time without a date is placed on day -656600,
    // which serves as the mark of an absent date.
    const struct {
        DbDateTime value;
        DATE date;
    } cases[] = {
        {{2415018, 0, 0}, 0.0},         // 1899-12-30 00:00:00
        {{2415017, 21600, 0}, -1.25},   // 1899-12-29 06:00:00
        {{2451544, 43200, 0}, 36526.5}, // 2000-01-01 12:00:00
        {{2451544, 43200, 123000000}, 36526.5 + 0.123 / 86400},
        {{2415018, -1, 0}, 0.0},                            // a date without a time
        {{-1, 21600, 0}, -656600.25},                       // a time without a date
        {{5373483, 86399, 0}, 2958465.0 + 86399.0 / 86400}, // 9999-12-31 23:59:59
        {{YMDToJulianDay(100, 1, 1), 0, 0}, -657434.0},     // the earliest OLE date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.value));
        EXPECT_DOUBLE_EQ(zxdb::dbDateTimeToOleDate(c.value, 0), c.date);
        DbDateTime expected = c.value;
        if (expected.seconds == -1) {
            expected.seconds = 0; // an OLE date always has a time
        }
        const DbDateTime back = fromOle(c.date);
        EXPECT_TRUE(same(back, expected)) << text(back);
    }
}

TEST(DriverDates, OleDatesBeforeTheGregorianCalendar) {
    // A Julian date goes to the OLE date of the same year, month and day, and comes back.
    const DbDateTime julian{YMDToJulianDay(1500, 3, 1), 0, 0};
    // The expected value is taken from the platform's conversion because subtracting day numbers
    // does not work for Julian dates. For 100-01-01 the day number is 1757582, which is 657436
    // before 1899-12-30, while the OLE date is -657434.
    SYSTEMTIME time{};
    time.wYear = 1500;
    time.wMonth = 3;
    time.wDay = 1;
    DATE expected = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&time, &expected));
    EXPECT_EQ(zxdb::dbDateTimeToOleDate(julian, 0), expected);
    EXPECT_TRUE(same(fromOle(expected), julian));
    // Before 100-01-01 there is no OLE date: the conversion gives 0.0.
    EXPECT_EQ(zxdb::dbDateTimeToOleDate(DbDateTime{YMDToJulianDay(50, 6, 1), -1, 0}, 0), 0.0);
}

TEST(DriverDates, OleDatesWithoutADate) {
    EXPECT_EQ(zxdb::dbDateTimeToOleDate(DbDateTime{-1, -1, 0}, 0), -656600.0);
    // The shift must leave the mark of an absent date alone; moved by 1461 days it would come back
    // as a real date.
    EXPECT_EQ(zxdb::dbDateTimeToOleDate(DbDateTime{-1, -1, 0}, 4), -656600.0);
    // The fraction of the marked day is the time: 0.9999 * 86400 is 86391.36 seconds. When the
    // time rounds up to a full day there is no date to carry it into, so it becomes 0.
    const struct {
        DATE date;
        DbDateTime expected;
    } cases[] = {
        {-656600.0, {-1, 0, 0}},
        {-656600.5, {-1, 43200, 0}},
        {-656600.9999, {-1, 86391, 360000000}},
        // Rounded up to midnight: the value stays without a date.
        {-656600.999999999, {-1, 0, 0}},
        // Outside the range of OLE dates, or not a number at all: neither date nor time.
        {-700000.0, {-1, -1, 0}},
        {kNaN, {-1, -1, 0}},
        {kInfinity, {-1, -1, 0}},
        {-kInfinity, {-1, -1, 0}},
        {1e300, {-1, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const DbDateTime v = fromOle(c.date);
        EXPECT_TRUE(same(v, c.expected)) << text(v);
    }
    // Just outside the marked range, a date of the year 102.
    SYSTEMTIME time{};
    // The platform's reading supplies the expected year, month and day. One day beyond the mark
    // the value has to be treated as an ordinary date again.
    ASSERT_TRUE(VariantTimeToSystemTime(-656601.0, &time));
    const DbDateTime v = fromOle(-656601.0);
    EXPECT_TRUE(same(
        v, DbDateTime{YMDToJulianDay(int16_t(time.wYear), int16_t(time.wMonth), int16_t(time.wDay)),
                      0, 0}))
        << text(v);
}

TEST(DriverDates, OleTimesToMilliseconds) {
    // Times are rounded to the nearest millisecond: 0.9999999 of a day is 86399.99136 seconds and
    // gives 991 ms. A time that rounds to 24 hours moves the day forward, also before 1899-12-30,
    // where -1.9999999999 becomes day 0 and not day -2.
    const struct {
        DATE date;
        DbDateTime expected;
    } cases[] = {
        {0.9999999, {2415018, 86399, 991000000}},
        {0.99999999999, {2415019, 0, 0}}, // rounded up into the next day
        {-1.9999999999, {2415018, 0, 0}}, // 1899-12-29 23:59:59.99999 is 12-30 midnight
        {36526.5 + 0.0006 / 86400, {2451544, 43200, 1000000}}, // to the nearest millisecond
        {36526.5 + 0.0004 / 86400, {2451544, 43200, 0}},
        {1.0 / 3, {2415018, 28800, 0}},
        {-0.25, {2415018, 21600, 0}}, // between -1 and 0: the day of 0.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const DbDateTime v = fromOle(c.date);
        EXPECT_TRUE(same(v, c.expected)) << text(v);
    }
}

// The year shift moves a date by whole days, rounded down, and the way back subtracts the same
// number, so every date comes back as it went. For 0 and multiples of 4 the shift is a whole
// number of days anyway; for the others the way back takes exactly what the way there added
// (365 days for one year, not 366).
TEST(DriverDates, YearShiftMovesByWholeDaysBothWays) {
    // The days are the years times 365.25, rounded towards minus infinity: 3 years are 1095.75 and
    // give 1095, while -1 year is -365.25 and gives -366.
    const struct {
        int32_t years;
        int64_t days;
    } shifts[] = {
        {0, 0},    {1, 365},   {2, 730},    {3, 1095},   {4, 1461},
        {8, 2922}, {-1, -366}, {-4, -1461}, {-5, -1827}, {100, 36525},
    };
    const DbDateTime values[] = {
        {2451544, 43200, 0},          // 2000-01-01 12:00
        {2451603, -1, 0},             // 2000-02-29
        {2415018, 0, 0},              // 1899-12-30
        {2415018 + 3000, 1, 5000000}, // 1908-03-17 00:00:01.005
        {2415017, 21600, 0},          // 1899-12-29 06:00
        {-1, 3600, 0},                // no date
    };
    for (const auto& shift : shifts) {
        EXPECT_EQ(zxdb::yearShiftDays(shift.years), shift.days) << shift.years;
        for (const auto& value : values) {
            SCOPED_TRACE(testing::Message() << shift.years << " years, " << text(value));
            const DATE date = zxdb::dbDateTimeToOleDate(value, shift.years);
            // A value without a date is not moved, so there is no moved day to compare. The others
            // are compared only when the moved day is 1899-12-30 or later, where OLE dates are not
            // negative; the way back below is checked for all of them.
            if (value.julianDay != -1 && value.julianDay + shift.days >= 2415018) {
                DbDateTime moved = value;
                moved.julianDay += int32_t(shift.days);
                EXPECT_EQ(date, zxdb::dbDateTimeToOleDate(moved, 0));
            }
            DbDateTime expected = value;
            if (expected.seconds == -1) {
                expected.seconds = 0;
            }
            const DbDateTime back = fromOle(date, shift.years);
            EXPECT_TRUE(same(back, expected)) << text(back);
        }
    }
}

TEST(DriverDates, FromDecimalSystemTimeAndClock) {
    DECIMAL decimal{};
    // The three 32-bit parts carry the day, the seconds and the nanoseconds as they are. All bits
    // set reads as -1, so an absent date or time passes through.
    decimal.Hi32 = 2451544;
    decimal.Mid32 = 43200;
    decimal.Lo32 = 5;
    DbDateTime v{};
    DbDateTimeFromDecimal(&v, &decimal);
    EXPECT_TRUE(same(v, DbDateTime{2451544, 43200, 5})) << text(v);
    decimal.Hi32 = 0xFFFFFFFFu;
    decimal.Mid32 = 0xFFFFFFFFu;
    DbDateTimeFromDecimal(&v, &decimal);
    EXPECT_TRUE(same(v, DbDateTime{-1, -1, 5})) << text(v);

    // The third number of a SYSTEMTIME is the day of the week, before the day: 2024-02-29 is a
    // Thursday, 4. An impossible date loses only the day number; the time of day is kept.
    const struct {
        SYSTEMTIME time;
        DbDateTime expected;
    } times[] = {
        {{2024, 2, 4, 29, 13, 45, 30, 250}, {YMDToJulianDay(2024, 2, 29), 49530, 250000000}},
        {{1899, 12, 6, 30, 0, 0, 0, 0}, {2415018, 0, 0}},
        {{2023, 2, 0, 29, 1, 0, 0, 0}, {-1, 3600, 0}}, // no such date
        {{40000, 1, 0, 1, 0, 0, 1, 0}, {-1, 1, 0}},    // beyond the years of day numbers
    };
    for (const auto& c : times) {
        DbDateTimeFromSystemTime(&v, &c.time);
        EXPECT_TRUE(same(v, c.expected)) << text(v);
    }

    // The clock is read before and after the calls, so the test also holds when midnight passes in
    // between: both dates then lie between first and last.
    const SYSTEMTIME before = NQLib500::SLocale::GetLocalDateTime();
    DbDateTime now{};
    SetDbDateTimeToNow(&now);
    DbDateTime today{};
    SetDbDateTimeToToday(&today);
    const SYSTEMTIME after = NQLib500::SLocale::GetLocalDateTime();
    const int32_t first =
        YMDToJulianDay(int16_t(before.wYear), int16_t(before.wMonth), int16_t(before.wDay));
    const int32_t last =
        YMDToJulianDay(int16_t(after.wYear), int16_t(after.wMonth), int16_t(after.wDay));
    for (const DbDateTime& t : {now, today}) {
        EXPECT_GE(t.julianDay, first);
        EXPECT_LE(t.julianDay, last);
    }
    EXPECT_GE(now.seconds, 0);
    EXPECT_LT(now.seconds, 86400);
    // The time of day comes in whole milliseconds.
    EXPECT_EQ(now.nanoseconds % 1000000, 0u);
    EXPECT_EQ(today.seconds, 0);
    EXPECT_EQ(today.nanoseconds, 0u);
}

TEST(DriverDates, YearShiftText) {
    // The text is read up to the first character that does not belong to a number; without digits
    // the result is 0, and a number too large for int32_t becomes the nearest limit. The lower
    // limit is written as a subtraction because 2147483648 does not fit an int.
    const struct {
        const char16_t* text;
        int32_t years;
    } cases[] = {
        {u"4", 4},
        {u"-1", -1},
        {u"+3", 3},
        {u"  12", 12},
        {u"7 years", 7},
        {u"x7", 0},
        {u"-", 0},
        {u"", 0},
        {u"2147483647", 2147483647},
        {u"2147483648", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"-99999999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zxdb::parseYearShift(c.text), c.years) << NQLib500::SWCharString(c.text).toUtf8();
    }
}

constexpr char16_t kDatabaseKey[] =
    u"Software\\Orvane Quillmark\\Zerlithnet\\Zerlith Reports\\Database";

// args: the per-user text ("-" for none), the machine-wide text ("-" for none), the shift
// expected. The value is read once: a later change is not seen.
ZX_TEST_CHILD(yearShift) {
    zxtest::ChildChecks checks;
    // Both values have to be written before the first GetNumberOfYearToShift, which fixes the
    // shift for this process. An empty argument is written as an empty text, which is a different
    // case from "-", where no value exists.
    for (int i = 0; i < 2; ++i) {
        const HKEY root = i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (args.at(size_t(i)) != "-") {
            zxtest::setRegistryText(root, kDatabaseKey, u"NumberOfYearToShift",
                                    NQLib500::SWCharString::fromUtf8(args.at(size_t(i))).view());
        }
    }
    const int32_t expected = std::stoi(args.at(2));
    ZX_CHILD_CHECK(checks, GetNumberOfYearToShift() == expected);
    // 77 is expected by none of the cases, and the per-user value takes precedence, so a second
    // reading of the registry would show here.
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"NumberOfYearToShift", u"77");
    ZX_CHILD_CHECK(checks, GetNumberOfYearToShift() == expected);

    // The conversions apply it.
    const DbDateTime value{2451544, 43200, 0};
    // The C functions have no shift parameter, so they must give the same date as the zxdb
    // function called with the expected shift.
    const DATE date = DbDateTimeToOleDate(&value);
    ZX_CHILD_CHECK(checks, date == zxdb::dbDateTimeToOleDate(value, expected));
    DbDateTime back{};
    DbDateTimeFromOleDate(&back, date);
    ZX_CHILD_CHECK(checks, same(back, value));
    return checks.failures();
}

TEST(DriverDates, NumberOfYearToShiftFromTheRegistry) {
    // A per-user text wins over the machine-wide one, as "1" does over "2". An empty per-user text
    // counts as not given: with "2" for the machine the shift is 2.
    const struct {
        const char* user;
        const char* machine;
        const char* expected;
    } cases[] = {
        {"-", "-", "0"},
        {"4", "-", "4"},
        {"-", "-3", "-3"},
        {"", "2", "2"},
        {"1", "2", "1"},
        {"", "", "0"},
        {" +12 years", "-", "12"},
        {"abc", "-", "0"},
        {"99999999999", "-", "2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zxtest::ChildProcess("yearShift", {c.user, c.machine, c.expected}).wait(), 0)
            << "per user '" << c.user << "', machine-wide '" << c.machine << "'";
        // The next case starts from an empty registry.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            // The child leaves its values behind, among them the 77 it writes in every case.
            // Without this step the next case would find that 77 where it expects no per-user
            // value.
            zxtest::deleteRegistryValue(root, kDatabaseKey, u"NumberOfYearToShift");
        }
    }
}

} // namespace
