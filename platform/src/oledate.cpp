/*
 * Converts between OLE dates and calendar fields by way of whole day numbers, with the two
 * SystemTime calls on top. splitOleDate takes a double apart into a day and a count of seconds and
 * turns the day into year, month and day; composeOleDate goes the other way once the fields have
 * passed its checks. The civil algorithms count from 1970, so both directions shift by kEpoch1899.
 * No state is kept, so the calls need no order.
 */
#include "oledate.h"

#include "win/vardate.h"

#include <cmath>

namespace zx::oa {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (the era-based civil algorithms).
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years run from March here, which puts the leap day at the end: January and February count to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day within the March-based year: 1 March gives 0, 1 January gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// This is -25569, so 1970-01-01 is OLE day 25569.
constexpr int64_t kEpoch1899 = daysFromCivil(1899, 12, 30);

} // namespace

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t oleDayFromCivil(int year, int month, int day) {
    return daysFromCivil(year, month, day) - kEpoch1899;
}

bool splitOleDate(double date, OleDateParts& out) {
    if (!oleDateInRange(date))
        return false;
    const double whole = std::trunc(date);
    // The sign belongs to the day alone: -1.25 is day -1 (1899-12-29) at 06:00.
    const double fraction = std::fabs(date - whole);
    int64_t seconds = int64_t(std::floor(fraction * double(kSecondsPerDay) + 0.5));
    int64_t day = int64_t(whole);
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, which becomes midnight of day
    // 1.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++day;
    }
    civilFromDays(day + kEpoch1899, out.year, out.month, out.day);
    // The last half second of 9999-12-31 passes the range test but rounds into year 10000.
    if (out.year < kMinOleYear || out.year > kMaxOleYear)
        return false;
    out.hour = int(seconds / 3600);
    out.minute = int(seconds / 60 % 60);
    out.second = int(seconds % 60);
    // Adding 7 lifts the negative remainder of earlier days; day 2 gives 15 % 7 = 1, a Monday.
    out.dayOfWeek = int(((day % 7) + 7 + 6) % 7); // 1899-12-30 was a Saturday
    return true;
}

bool composeOleDate(int64_t day, int64_t secondsOfDay, double& out) {
    if (day < int64_t(kOleDateMin) || day > int64_t(kOleDateMax))
        return false;
    const double time = double(secondsOfDay) / double(kSecondsPerDay);
    // Day -1 with 21600 seconds gives -1.25, which splitOleDate reads back.
    out = day >= 0 ? double(day) + time : double(day) - time;
    return true;
}

bool composeOleDate(const OleDateParts& p, double& out) {
    // The month is tested before daysInMonth uses it as a table index.
    if (p.year < kMinOleYear || p.year > kMaxOleYear || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59)
        return false;
    return composeOleDate(oleDayFromCivil(p.year, p.month, p.day),
                          int64_t(p.hour) * 3600 + p.minute * 60 + p.second, out);
}

} // namespace zx::oa

extern "C" {

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
    if (!lpSystemTime || !pvtime)
        return FALSE;
    zx::oa::OleDateParts parts;
    parts.year = lpSystemTime->wYear;
    parts.month = lpSystemTime->wMonth;
    parts.day = lpSystemTime->wDay;
    parts.hour = lpSystemTime->wHour;
    parts.minute = lpSystemTime->wMinute;
    parts.second = lpSystemTime->wSecond;
    return zx::oa::composeOleDate(parts, *pvtime) ? TRUE : FALSE;
}

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
    zx::oa::OleDateParts parts;
    if (!lpSystemTime || !zx::oa::splitOleDate(vtime, parts))
        return FALSE;
    lpSystemTime->wYear = WORD(parts.year);
    lpSystemTime->wMonth = WORD(parts.month);
    lpSystemTime->wDayOfWeek = WORD(parts.dayOfWeek);
    lpSystemTime->wDay = WORD(parts.day);
    lpSystemTime->wHour = WORD(parts.hour);
    lpSystemTime->wMinute = WORD(parts.minute);
    lpSystemTime->wSecond = WORD(parts.second);
    lpSystemTime->wMilliseconds = 0;
    return TRUE;
}

} // extern "C"
