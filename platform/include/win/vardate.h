/* OLE Automation dates: days since 1899-12-30 (0.0) with the time of day as the fraction. Dates
   before 1899-12-30 are negative and their fraction counts away from zero (-1.25 is 1899-12-29
   06:00). The range is 100-01-01 (-657434.0) to 9999-12-31; a date resolves to one second. */
#ifndef ZX_WIN_VARDATE_H
#define ZX_WIN_VARDATE_H

#include "win/oaidl.h"
#include "win/winnls.h"

ZX_EXTERN_C_BEGIN

/* TRUE on success. Milliseconds and the day of the week are ignored; a field out of range (or a
   year outside 100..9999) gives FALSE. */
ZX_PLATFORM_API INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);
/* TRUE on success; the time is rounded to the nearest second (milliseconds are 0) and the day of
   the week is filled in. FALSE for a date outside the range. */
ZX_PLATFORM_API INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);

/* The date and time text forms of 1033 (VAR_TIMEVALUEONLY, VAR_DATEVALUEONLY). */
ZX_PLATFORM_API HRESULT VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
ZX_PLATFORM_API HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

ZX_EXTERN_C_END

#endif
