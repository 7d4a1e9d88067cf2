/* The driver date-time: a day number, the seconds of the day and a sub-second part, each of
   which may be absent. */
#ifndef ZXDB_SHARED_ZXDB_DATES_H
#define ZXDB_SHARED_ZXDB_DATES_H

#include "zxdb_shared/zxdb_types.h"

/* Day numbers: from year 1 on, the astronomical Julian Day Number minus one (1899-12-30 is
   2,415,018, 2000-01-01 is 2,451,544, 1582-10-15 is 2,299,160); 1 January -4713 is day 0.
   Dates from 15 October 1582 on are Gregorian, earlier ones Julian. A fresh value is
   {-1, -1, 0}.
   The same value may travel in a DECIMAL with scale and sign 0: Hi32 holds the day, Mid32 the
   seconds and Lo32 the nanoseconds. */
struct DbDateTime {
    int32_t julianDay;    /* -1: no date */
    int32_t seconds;      /* 0 to 86399 since midnight; -1: no time */
    uint32_t nanoseconds; /* 0 to 999,999,999 */
};

enum {
    DbDateTime_NoDate = -1,
    DbDateTime_NoTime = -1,
    DbDateTime_SecondsPerDay = 86400,
    DbDateTime_DayOfOleDateZero = 2415018 /* 1899-12-30, the OLE date 0.0 */
};

ZXDB_ASSERT_SIZE(DbDateTime, 12);
ZXDB_ASSERT_OFFSET(DbDateTime, julianDay, 0);
ZXDB_ASSERT_OFFSET(DbDateTime, seconds, 4);
ZXDB_ASSERT_OFFSET(DbDateTime, nanoseconds, 8);

#endif
