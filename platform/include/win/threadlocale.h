/* The thread locale. Every thread starts with the process's default locale: 1033 (English,
   United States) unless the environment variable ZX_THREAD_LOCALE names another LCID, in
   decimal or as 0x-prefixed hexadecimal (for example 1031 or 0x0407). The variable is read once,
   at the first call; a value that is not a number or is 0 leaves 1033. */
#ifndef ZX_WIN_THREADLOCALE_H
#define ZX_WIN_THREADLOCALE_H

#include "win/winnls.h"

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API LCID GetThreadLocale(void);
/* Sets the calling thread's locale. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT stand for the
   process's default locale; 0 is refused (FALSE). */
ZX_PLATFORM_API BOOL SetThreadLocale(LCID locale);

ZX_EXTERN_C_END

#endif
