// The OLE date conversions with the year shift given, for the helpers that apply the
// configured one and for tests of every shift.
#ifndef ZXDB_SHARED_DATETIMESHIFT_H
#define ZXDB_SHARED_DATETIMESHIFT_H

#include "zxdb_shared/zxdb_dates.h"

#include <cstdint>

namespace zxdb {

// Whole days that a shift of `years` years of 365.25 days moves a date: rounded down, so the
// two directions are exact inverses of each other.
int64_t yearShiftDays(int32_t years) noexcept;

DATE dbDateTimeToOleDate(const DbDateTime& value, int32_t shiftYears) noexcept;
void dbDateTimeFromOleDate(DbDateTime& value, DATE date, int32_t shiftYears) noexcept;

// The shift as the registry text gives it: optional blanks, an optional sign and the leading
// digits (what follows is ignored), limited to the 32-bit range; 0 when there are no digits.
int32_t parseYearShift(const char16_t* text) noexcept;

} // namespace zxdb

#endif
