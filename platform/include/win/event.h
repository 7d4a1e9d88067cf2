/* Events. A manual-reset event stays signalled until reset and releases every waiter; an
   auto-reset event releases one waiter and becomes non-signalled again as it does. */
#ifndef ZX_WIN_EVENT_H
#define ZX_WIN_EVENT_H

#include "win/handle.h"

ZX_EXTERN_C_BEGIN

/* Security attributes are ignored. Events are unnamed within the process: a non-null name is
   refused (null result, last error ERROR_NOT_SUPPORTED). */
ZX_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                    BOOL initialState, LPCWSTR name);
ZX_PLATFORM_API BOOL SetEvent(HANDLE event);
ZX_PLATFORM_API BOOL ResetEvent(HANDLE event);

ZX_EXTERN_C_END

#endif
