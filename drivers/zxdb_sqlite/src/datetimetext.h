// Dates and times between SQLite's storage forms and the driver date-time: ISO-8601 text
// ("YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" with a blank or "T", "HH:MM[:SS[.fff]]"),
// Julian day numbers (REAL, as SQLite's julianday() gives them) and Unix seconds (INTEGER), and
// the fixed-width texts the driver binds and compares.
#ifndef ZXDB_SQLITE_DATETIMETEXT_H
#define ZXDB_SQLITE_DATETIMETEXT_H

#include "text16.h"

#include "zxdb_shared/zxdb_dates.h"

#include <optional>

namespace zxsqlite {

// Which parts a text held.
struct ParsedDateTime {
    DbDateTime value; // absent parts are -1
    bool hasDate = false;
    bool hasTime = false;
};

// Null for any other text, a time-zone suffix included: shifting it silently would change the
// value, so it is refused.
std::optional<ParsedDateTime> parseDateTimeText(TextView text);
// Null outside the years 1 to 9999 or for a value that is not finite.
std::optional<DbDateTime> dateTimeFromJulianDay(double julianDay);
std::optional<DbDateTime> dateTimeFromUnixSeconds(int64_t seconds);

// "YYYY-MM-DD"; null without a date or outside the years 1 to 9999.
std::optional<Text> formatDate(const DbDateTime& value);
// "HH:MM:SS", with ".fff" when `withMilliseconds` or the milliseconds are not 0; null without
// a time.
std::optional<Text> formatTime(const DbDateTime& value, bool withMilliseconds);
// The date, a blank and the time (midnight without a time); null without a date.
std::optional<Text> formatDateTime(const DbDateTime& value, bool withMilliseconds);

} // namespace zxsqlite

#endif
