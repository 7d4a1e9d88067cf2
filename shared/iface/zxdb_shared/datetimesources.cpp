// Driver dates from a DECIMAL, a SYSTEMTIME and the clock.
#include "zxdb_shared/zxdb_datehelpers.h"

#include "qeassert.h"

#include "nqlib/slocale.h"

extern "C" {

void DbDateTimeFromDecimal(DbDateTime* value, const DECIMAL* decimal) {
    QE_ASSERT(decimal->scale == 0);
    QE_ASSERT(decimal->sign == 0);
    value->julianDay = int32_t(decimal->Hi32);
    value->seconds = int32_t(decimal->Mid32);
    value->nanoseconds = decimal->Lo32;
}

void DbDateTimeFromSystemTime(DbDateTime* value, const SYSTEMTIME* time) {
    // A year beyond the 16-bit range must not wrap into a valid one.
    value->julianDay =
        time->wYear > INT16_MAX
            ? DbDateTime_NoDate
            : YMDToJulianDay(int16_t(time->wYear), int16_t(time->wMonth), int16_t(time->wDay));
    SetDbTimeHMS(value, time->wHour, time->wMinute, time->wSecond);
    value->nanoseconds = uint32_t(time->wMilliseconds) * 1000000u;
}

void SetDbDateTimeToNow(DbDateTime* value) {
    const SYSTEMTIME now = NQLib500::SLocale::GetLocalDateTime();
    DbDateTimeFromSystemTime(value, &now);
}

void SetDbDateTimeToToday(DbDateTime* value) {
    SetDbDateTimeToNow(value);
    value->seconds = 0;
    value->nanoseconds = 0;
}

} // extern "C"
