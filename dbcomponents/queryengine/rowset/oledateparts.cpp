/*
 * Splits an OLE date into day, seconds and milliseconds, or formats it as text. Each entry point
 * goes through partsOf, so the parts and the text of one date share the same rounding and carry.
 */
#include "oledateparts.h"

#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <cstdio>

namespace {

// The driver layer's conversion with no year shift: it resolves the time to milliseconds.
DbDateTime partsOf(DATE date) noexcept {
    // The parts start as no date and no time, the marks for whatever the conversion does not set.
    DbDateTime parts{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    zxdb::dbDateTimeFromOleDate(parts, date, 0);
    return parts;
}

} // namespace

void OleDateToDbDateTimeParts(DATE date, int32_t& day, int32_t& seconds,
                              uint32_t& milliseconds) noexcept {
    const DbDateTime parts = partsOf(date);
    day = parts.julianDay;
    seconds = parts.seconds;
    // Nanoseconds become whole milliseconds: 250000000 gives 250.
    milliseconds = parts.nanoseconds / 1000000u;
}

int32_t OleDateToJulianDay(DATE date) noexcept {
    return partsOf(date).julianDay;
}

int32_t OleDateToSeconds(DATE date) noexcept {
    return partsOf(date).seconds;
}

NQLib500::SWCharString FormatOleDateText(DATE date) {
    const DbDateTime parts = partsOf(date);
    const uint32_t milliseconds = parts.nanoseconds / 1000000u;
    int16_t year = 0;
    int16_t month = 0;
    int16_t dayOfMonth = 0;
    JulianDayToYMD(parts.julianDay, &year, &month, &dayOfMonth);
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    GetDbTimeHMS(&parts, &hour, &minute, &second);
    // Seven numbers of at most 20 characters, six separators and the terminator need 147 bytes, so
    // the text fits.
    char text[160];
    std::snprintf(text, sizeof text, "%04li/%02li/%02li %02li:%02li:%02li.%02li", long(year),
                  long(month), long(dayOfMonth), long(hour), long(minute), long(second),
                  long(milliseconds / 10));
    return NQLib500::SWCharString::fromUtf8(text);
}
