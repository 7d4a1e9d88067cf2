// Driver dates to and from OLE Automation dates.
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include "win/vardate.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kOleDayZero = DbDateTime_DayOfOleDateZero;
constexpr double kSecondsPerDay = DbDateTime_SecondsPerDay;
constexpr uint32_t kNanosecondsPerSecond = 1000000000u;
// Added to the fraction of the day before it is split, so that a time that is a whole number
// of milliseconds is not cut to the millisecond before.
constexpr double kFractionNudge = 1.1102230246251565e-16;

bool fitsDayNumber(int64_t day) {
    return day >= std::numeric_limits<int32_t>::min() && day <= std::numeric_limits<int32_t>::max();
}

// The OLE date of a day before 1899-12-30, through its year, month and day; 0.0 when the
// platform cannot represent it.
DATE oleDateOfEarlyDay(int64_t day) {
    if (!fitsDayNumber(day)) {
        return 0.0;
    }
    int16_t year = 0;
    int16_t month = 0;
    int16_t dayOfMonth = 0;
    JulianDayToYMD(int32_t(day), &year, &month, &dayOfMonth);
    if (year < 0) {
        return 0.0;
    }
    SYSTEMTIME time{};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(dayOfMonth);
    DATE date = 0.0;
    return SystemTimeToVariantTime(&time, &date) ? date : 0.0;
}

// The day number of an OLE date's day (before the shift), or nothing when it has none.
bool dayOfOleDate(DATE date, int64_t& day) {
    if (date >= 0) {
        // The whole days of the date itself: adding the day number of 0.0 first would round a
        // time just before midnight up to the next day, and the time would carry once more.
        const double whole = std::trunc(date);
        if (whole >= 0x1p62) {
            return false; // far beyond any day number, whatever the shift
        }
        day = int64_t(whole) + kOleDayZero;
        return true;
    }
    // Only the day goes to the platform: its rounding of the time to seconds must not move it.
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(std::trunc(date), &time)) {
        return false;
    }
    day = YMDToJulianDay(int16_t(time.wYear), int16_t(time.wMonth), int16_t(time.wDay));
    return day != DbDateTime_NoDate;
}

} // namespace

namespace zxdb {

int64_t yearShiftDays(int32_t years) noexcept {
    return int64_t(std::floor(double(years) * 365.25));
}

DATE dbDateTimeToOleDate(const DbDateTime& value, int32_t shiftYears) noexcept {
    DATE date = DbDateTime_NoDateOleDate;
    if (value.julianDay != DbDateTime_NoDate) {
        const int64_t day = int64_t(value.julianDay) + yearShiftDays(shiftYears);
        date = day >= kOleDayZero ? double(day - kOleDayZero) : oleDateOfEarlyDay(day);
    }
    if (value.seconds != DbDateTime_NoTime) {
        const double fraction =
            (value.nanoseconds / double(kNanosecondsPerSecond) + value.seconds) / kSecondsPerDay;
        // Before 1899-12-30 the fraction counts away from zero.
        date = date >= 0 ? date + fraction : date - fraction;
    }
    return date;
}

void dbDateTimeFromOleDate(DbDateTime& value, DATE date, int32_t shiftYears) noexcept {
    if (!std::isfinite(date)) {
        value = DbDateTime{DbDateTime_NoDate, DbDateTime_NoTime, 0};
        return;
    }
    int64_t day = DbDateTime_NoDate;
    const bool noDate = date > DbDateTime_NoDateOleDate - 1.0 && date <= DbDateTime_NoDateOleDate;
    if (!noDate) {
        int64_t oleDay = 0;
        if (!dayOfOleDate(date, oleDay)) {
            value = DbDateTime{DbDateTime_NoDate, DbDateTime_NoTime, 0};
            return;
        }
        day = oleDay - yearShiftDays(shiftYears);
    }

    double unused = 0;
    const double x = (std::fabs(std::modf(date, &unused)) + kFractionNudge) * kSecondsPerDay;
    double wholeSeconds = 0;
    const double partOfSecond = std::modf(x, &wholeSeconds);
    int32_t seconds = int32_t(wholeSeconds);
    uint32_t nanoseconds = uint32_t(std::floor(partOfSecond * 1000 + 0.5)) * 1000000u;
    if (nanoseconds >= kNanosecondsPerSecond) {
        seconds += 1;
        nanoseconds %= kNanosecondsPerSecond;
    }
    if (seconds >= DbDateTime_SecondsPerDay) {
        seconds -= DbDateTime_SecondsPerDay;
        // Midnight of the next day; a value without a date stays without one.
        if (!noDate) {
            day += 1;
        }
    }
    if (!fitsDayNumber(day)) {
        value = DbDateTime{DbDateTime_NoDate, DbDateTime_NoTime, 0};
        return;
    }
    value = DbDateTime{int32_t(day), seconds, nanoseconds};
}

} // namespace zxdb

extern "C" {

DATE DbDateTimeToOleDate(const DbDateTime* value) {
    return zxdb::dbDateTimeToOleDate(*value, GetNumberOfYearToShift());
}

void DbDateTimeFromOleDate(DbDateTime* value, DATE date) {
    zxdb::dbDateTimeFromOleDate(*value, date, GetNumberOfYearToShift());
}

} // extern "C"
