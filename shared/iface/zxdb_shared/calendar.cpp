// Calendar arithmetic of the driver dates. The formulas work in doubles with every division
// truncated toward zero, as the day numbers of the driver interface are defined by them.
#include "zxdb_shared/zxdb_datehelpers.h"

#include "qeassert.h"

#include <cmath>

namespace {

constexpr int32_t kEarliestYear = -4713;
constexpr int32_t kFirstGregorianYear = 1582;
// 1582-10-15 as month x 100 + year x 10000 + day, after the shift of January and February.
constexpr double kFirstGregorianDate = 15821015.0;
constexpr double kFirstGregorianDay = 2299161.0; // its day number + 1

constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Double to a 32-bit integer for values the formulas keep within range.
int32_t whole(double value) {
    return static_cast<int32_t>(value);
}

} // namespace

extern "C" {

int32_t CalendarToJulianDay(int16_t year, int16_t month, int16_t day) {
    double y = year < 0 ? year + 1 : year;
    double m = month;
    if (month <= 2) {
        y -= 1;
        m = month + 12;
    }
    double b = 0;
    if (m * 100 + y * 10000 + day >= kFirstGregorianDate) {
        const double a = std::trunc(y / 100);
        b = 2 - a + std::trunc(a / 4);
    }
    return whole(std::trunc(365.25 * y) + std::trunc(30.6001 * (m + 1)) + day + b + 1720994);
}

void JulianDayToYMD(int32_t julianDay, int16_t* year, int16_t* month, int16_t* day) {
    const double z = double(julianDay) + 1;
    double a = z;
    if (z >= kFirstGregorianDay) {
        const double alpha = std::trunc((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::trunc(alpha / 4);
    }
    const double b = a <= 1721423 ? a + 1158 : a + 1524;
    const double c = std::trunc((b - 122.1) / 365.25);
    const double d = std::trunc(365.25 * c);
    const double e = std::trunc((b - d) / 30.6001);
    const double m = e < 13.5 ? e - 1 : e - 13;
    *day = int16_t(whole(b - d - std::trunc(30.6001 * e)));
    *month = int16_t(whole(m));
    *year = int16_t(whole(m > 2.5 ? c - 4716 : c - 4715));
}

void GetDbDateYMD(const DbDateTime* value, int16_t* year, int16_t* month, int16_t* day) {
    JulianDayToYMD(value->julianDay, year, month, day);
}

bool IsLeapYear(int32_t year) {
    QE_ASSERT(year >= -4713);
    if (year >= kFirstGregorianYear) {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    return year % 4 == 0;
}

int32_t DaysInMonth(int32_t month, int32_t year) {
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

int32_t YMDToJulianDay(int16_t year, int16_t month, int16_t day) {
    if (year < kEarliestYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(month, year)) {
        return DbDateTime_NoDate;
    }
    return CalendarToJulianDay(year, month, day);
}

void SetDbDateYMD(DbDateTime* value, int16_t year, int16_t month, int16_t day) {
    value->julianDay = YMDToJulianDay(year, month, day);
}

void SetDbTimeHMS(DbDateTime* value, int32_t hour, int32_t minute, int32_t second) {
    // Unsigned arithmetic: out-of-range fields wrap instead of overflowing.
    value->seconds = int32_t((uint32_t(hour) * 60u + uint32_t(minute)) * 60u + uint32_t(second));
}

void GetDbTimeHMS(const DbDateTime* value, int32_t* hour, int32_t* minute, int32_t* second) {
    *hour = value->seconds / 3600;
    *minute = (value->seconds / 60) % 60;
    *second = value->seconds % 60;
}

} // extern "C"
