/* Milliseconds since the system started (including time spent suspended). GetTickCount wraps
   around after 49.7 days; GetTickCount64 does not. */
#ifndef ZX_WIN_TICKCOUNT_H
#define ZX_WIN_TICKCOUNT_H

#include "win/wintypes.h"

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API DWORD GetTickCount(void);
ZX_PLATFORM_API ULONGLONG GetTickCount64(void);

ZX_EXTERN_C_END

#endif
