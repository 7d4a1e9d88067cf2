/* Helpers of the driver date-time (zxdb_dates.h): calendar arithmetic between day numbers and
   year-month-day, and conversions from and to OLE Automation dates, SYSTEMTIME, a DECIMAL
   carrying a date-time, and the clock. Plain C; pointers are never null.

   Calendar: years without a year zero (the year before 1 is -1; -4713 is the earliest); dates
   from 1582-10-15 on are Gregorian, earlier ones Julian (5-14 October 1582 are counted in the
   Julian calendar, so they share the day numbers of 15-24 October). Year 0 is accepted on
   input as the year -1, but with a 29-day February.

   OLE dates: conversion to an OLE date adds NumberOfYearToShift years of 365.25 days (rounded
   down to whole days) and conversion back subtracts the same number of days, so a date comes
   back as it went. A value without a date converts to -656600.0 (with its time counted away
   from zero, as for every date before 1899-12-30), and OLE dates above -656601.0 up to
   -656600.0 convert back to "no date". */
#ifndef ZXDB_SHARED_ZXDB_DATEHELPERS_H
#define ZXDB_SHARED_ZXDB_DATEHELPERS_H

#include "zxdb_shared/zxdb_dates.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The OLE date of a value without a date. */
#define DbDateTime_NoDateOleDate (-656600.0)

ZX_EXTERN_C_BEGIN

/* Day number to year, month and day. */
void JulianDayToYMD(int32_t julianDay, int16_t* year, int16_t* month, int16_t* day);
void GetDbDateYMD(const DbDateTime* value, int16_t* year, int16_t* month, int16_t* day);
/* The day number of a date; -1 when the year is before -4713, the month outside 1-12, the day
   0 or negative, or the day beyond the month's length. */
int32_t YMDToJulianDay(int16_t year, int16_t month, int16_t day);
/* The day number by the calendar formula, without checks. */
int32_t CalendarToJulianDay(int16_t year, int16_t month, int16_t day);
/* 28 to 31; 0 for a month outside 1-12. */
int32_t DaysInMonth(int32_t month, int32_t year);
/* Gregorian rule from 1582 on; before it, every year divisible by 4 (-4, -8, ... and 0). */
bool IsLeapYear(int32_t year);

/* The day number becomes YMDToJulianDay's answer (-1 for an invalid date). */
void SetDbDateYMD(DbDateTime* value, int16_t year, int16_t month, int16_t day);
/* Seconds = (hour x 60 + minute) x 60 + second, unchecked. */
void SetDbTimeHMS(DbDateTime* value, int32_t hour, int32_t minute, int32_t second);
void GetDbTimeHMS(const DbDateTime* value, int32_t* hour, int32_t* minute, int32_t* second);

DATE DbDateTimeToOleDate(const DbDateTime* value);
/* The time resolves to milliseconds. A date that is not finite, before 100-01-01 or beyond the
   range of day numbers gives a value without date or time. */
void DbDateTimeFromOleDate(DbDateTime* value, DATE date);
/* A DECIMAL with scale and sign 0: Hi32 the day, Mid32 the seconds, Lo32 the nanoseconds. */
void DbDateTimeFromDecimal(DbDateTime* value, const DECIMAL* decimal);
/* The date, the time and milliseconds x 1,000,000 as nanoseconds. */
void DbDateTimeFromSystemTime(DbDateTime* value, const SYSTEMTIME* time);
/* The local date and time of the clock. */
void SetDbDateTimeToNow(DbDateTime* value);
/* Today's local date, at midnight. */
void SetDbDateTimeToToday(DbDateTime* value);

/* The registry value "NumberOfYearToShift" (Database subkey of the reports key, per user then
   machine-wide) as a decimal integer, 0 when missing or empty; read once per process. */
int32_t GetNumberOfYearToShift(void);

ZX_EXTERN_C_END

#endif
