/* The date helpers called from C: the header is plain C11. */
#include "zxdb_shared/zxdb_datehelpers.h"

/* These prototypes are repeated as extern "C" declarations in datehelpers_test.cpp. The linker
   does not compare parameter or return types, so both places must be changed together. */
int32_t zxdbCDayOfMillennium(void);
double zxdbCOleDateOfMillenniumNoon(void);

int32_t zxdbCDayOfMillennium(void) {
    DbDateTime value = {DbDateTime_NoDate, DbDateTime_NoTime, 0};
    SetDbDateYMD(&value, 2000, 1, 1);
    return value.julianDay;
}

double zxdbCOleDateOfMillenniumNoon(void) {
    DbDateTime value = {DbDateTime_NoDate, DbDateTime_NoTime, 0};
    const bool leap = IsLeapYear(2000);
    SetDbDateYMD(&value, 2000, 1, 1);
    SetDbTimeHMS(&value, 12, 0, 0);
    return leap ? DbDateTimeToOleDate(&value) : 0.0;
}
