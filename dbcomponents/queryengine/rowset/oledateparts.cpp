#include "oledateparts.h"

#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <cstdio>

void OleDateToDbDateTimeParts(DATE date, int32_t& day, int32_t& seconds,
                              uint32_t& milliseconds) noexcept {
    // The driver layer's conversion with no year shift: it resolves the time to milliseconds.
    DbDateTime parts{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    zxdb::dbDateTimeFromOleDate(parts, date, 0);
    day = parts.julianDay;
    seconds = parts.seconds;
    milliseconds = parts.nanoseconds / 1000000u;
}

int32_t OleDateToJulianDay(DATE date) noexcept {
    int32_t day = 0;
    int32_t seconds = 0;
    uint32_t milliseconds = 0;
    OleDateToDbDateTimeParts(date, day, seconds, milliseconds);
    return day;
}

int32_t OleDateToSeconds(DATE date) noexcept {
    int32_t day = 0;
    int32_t seconds = 0;
    uint32_t milliseconds = 0;
    OleDateToDbDateTimeParts(date, day, seconds, milliseconds);
    return seconds;
}

NQLib500::SWCharString FormatOleDateText(DATE date) {
    DbDateTime parts{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    uint32_t milliseconds = 0;
    OleDateToDbDateTimeParts(date, parts.julianDay, parts.seconds, milliseconds);
    int16_t year = 0;
    int16_t month = 0;
    int16_t dayOfMonth = 0;
    JulianDayToYMD(parts.julianDay, &year, &month, &dayOfMonth);
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    GetDbTimeHMS(&parts, &hour, &minute, &second);
    char text[160];
    std::snprintf(text, sizeof text, "%04li/%02li/%02li %02li:%02li:%02li.%02li", long(year),
                  long(month), long(dayOfMonth), long(hour), long(minute), long(second),
                  long(milliseconds / 10));
    return NQLib500::SWCharString::fromUtf8(text);
}
