// The OLE Automation date: days since 1899-12-30 in the proleptic Gregorian calendar, with the
// time of day as a fraction that counts away from zero for dates before 1899-12-30.
#ifndef ZX_PLATFORM_OLEDATE_H
#define ZX_PLATFORM_OLEDATE_H

#include <cstdint>

namespace zx::oa {

constexpr double kOleDateMin = -657434.0; // 100-01-01
constexpr double kOleDateMax = 2958465.0; // 9999-12-31
constexpr int kMinOleYear = 100;
constexpr int kMaxOleYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;

/// Whether a double lies in the range of dates (any time of 100-01-01 .. 9999-12-31).
inline bool oleDateInRange(double d) {
    return d > kOleDateMin - 1.0 && d < kOleDateMax + 1.0;
}

/// A date and time of day split into fields, the time rounded to the nearest second.
struct OleDateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0; // 0 Sunday .. 6 Saturday
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
/// Day number of a date counted from 1899-12-30 (no range checks).
int64_t oleDayFromCivil(int year, int month, int day);

/// False outside the range of dates.
bool splitOleDate(double date, OleDateParts& out);
/// The date of a day number and a time of day in seconds (0 .. 86399); false when the day lies
/// outside 100-01-01 .. 9999-12-31.
bool composeOleDate(int64_t day, int64_t secondsOfDay, double& out);
/// False for a field out of range (year 100..9999, month 1..12, day within the month, hour
/// 0..23, minute and second 0..59).
bool composeOleDate(const OleDateParts& parts, double& out);

} // namespace zx::oa

#endif
