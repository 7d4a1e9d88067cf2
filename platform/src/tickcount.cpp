/*
 * Milliseconds since boot, sleep included; the 32-bit count wraps after about 49.7 days.
 */
#include "win/tickcount.h"

#include <time.h>

ULONGLONG GetTickCount64(void) {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return ULONGLONG(now.tv_sec) * 1000u + ULONGLONG(now.tv_nsec) / 1000000u;
}

DWORD GetTickCount(void) {
    return DWORD(GetTickCount64());
}
