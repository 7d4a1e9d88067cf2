// The fixed date-time text form "yyyy/mm/dd hh:mm:ss.ff".
#include "qedatetimetext.h"
#include "qevaluetypes.h"

#include "childchecks.h"
#include "childprocess.h"
#include "configkeys.h"
#include "registryvalues.h"

#include "zxdb_shared/zxdb_datehelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kNoDate = -656600.0;

double timeOfDay(int hour, int minute, double second) {
    return ((hour * 60 + minute) * 60 + second) / 86400.0;
}

TEST(QEDateTimeText, AcceptedForms) {
    const struct {
        std::u16string text;
        double expected;
    } cases[] = {
        {u"2024/02/29 13:05:09.25", 45351 + timeOfDay(13, 5, 9.25)},
        {u"1899/12/30 00:00:00.00", 0.0},
        {u"1899/12/29 06:00:00.00", -1.25},
        {u"2000/01/01 12:00:00.00", 36526.5},
        {u"9999/12/31 23:59:59.99", 2958465 + timeOfDay(23, 59, 59.99)},
        // A day the month does not have carries the driver's no-date mark.
        {u"2023/02/29 00:00:00.00", kNoDate},
        {u"2023/02/29 06:00:00.00", kNoDate - 0.25},
        // Hours, minutes and seconds are not range-checked.
        {u"2000/01/01 24:00:00.00", 36527.0},
        // The fields are signed numbers as the utility library reads them.
        {u"2000/01/01 12:-1:00.00", 36526.5 - 60 / 86400.0},
    };
    for (const auto& c : cases) {
        DATE date = 99.0;
        EXPECT_TRUE(ParseQEDateTimeString(c.text, date))
            << std::string(c.text.begin(), c.text.end());
        EXPECT_NEAR(date, c.expected, 1e-9) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(QEDateTimeText, RejectedForms) {
    const std::u16string cases[] = {
        u"2024/2/29 13:05:09.25",  // 21 characters
        u"2024-02-29 13:05:09.25", // other separators
        u"2024/02/29T13:05:09.25",  u"2024/02/29 13.05.09.25",
        u"2024/02/29 13:05:09,25",
        u"2024/02/29 13:05:09.250", // 23 characters
        u"2024/02/29 13:05:09",     u"",
        u"0000/01/01 00:00:00.00", // year 0
        u"2024/00/10 00:00:00.00", // month 0
        u"2024/01/00 00:00:00.00", // day 0
        u"abcd/01/01 00:00:00.00", // not digits: read as 0
        u"2024/xx/01 00:00:00.00",  u"2024/01/-0 00:00:00.00",
    };
    for (const auto& text : cases) {
        DATE date = 99.0;
        EXPECT_FALSE(ParseQEDateTimeString(text, date)) << std::string(text.begin(), text.end());
        EXPECT_EQ(date, 0.0);
    }
}

// The year shift is read once per process: each shift runs in a process of its own.
ZX_TEST_CHILD(shiftedDates) {
    zxtest::ChildChecks checks;
    const int32_t shift = std::stoi(args.at(0));
    ZX_CHILD_CHECK(checks, GetNumberOfYearToShift() == shift);
    DATE date = 0.0;
    ZX_CHILD_CHECK(checks, ParseQEDateTimeString(u"2000/01/01 12:00:00.00", date));
    const double shiftDays = std::floor(shift * 365.25);
    ZX_CHILD_CHECK(checks, date == 36526.5 + shiftDays);

    // The empty date of the date types carries the shift too: today's midnight, shifted.
    VARIANT v{};
    SetVariantToDefault(QEDateValue, v);
    DbDateTime today{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    SetDbDateTimeToToday(&today);
    const double unshiftedToday = double(today.julianDay - int32_t(DbDateTime_DayOfOleDateZero));
    ZX_CHILD_CHECK(checks, v.vt == VT_DATE && v.date == unshiftedToday + shiftDays);
    return checks.failures();
}

TEST(QEDateTimeText, DatesCarryTheConfiguredYearShift) {
    for (const char* shift : {"4", "-1"}) {
        zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"NumberOfYearToShift",
                                std::u16string(shift, shift + std::strlen(shift)));
        EXPECT_EQ(zxtest::ChildProcess("shiftedDates", {shift}).wait(), 0) << shift;
    }
}

} // namespace
