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

/* Extension: an event reached through its object rather than its handle, for code that sets
   and looks at one event very often. ZxGetEventObject gives the object of an open event handle
   (null, with ERROR_INVALID_HANDLE, for any other handle); it stays valid for as long as that
   handle is open. The calls on it act as SetEvent, ResetEvent and a zero-time look at the
   event (which does not take an auto-reset event's signal), without looking the handle up; a
   set takes no lock while nothing waits on the event, and the last handle may be closed as soon
   as a waiter has seen the set. A null object does nothing (FALSE). */
typedef struct ZxEventObject* ZXEVENTOBJECT;
ZX_PLATFORM_API ZXEVENTOBJECT ZxGetEventObject(HANDLE event);
ZX_PLATFORM_API void ZxSetEventObject(ZXEVENTOBJECT event);
ZX_PLATFORM_API void ZxResetEventObject(ZXEVENTOBJECT event);
ZX_PLATFORM_API BOOL ZxIsEventObjectSignalled(ZXEVENTOBJECT event);

ZX_EXTERN_C_END

#endif
