/* Waits on kernel objects, with time-outs in milliseconds (INFINITE never runs out). A thread
   handle is signalled once its thread has ended; an event as described in event.h. */
#ifndef ZX_WIN_WAIT_H
#define ZX_WIN_WAIT_H

#include "win/handle.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

/* Wake masks of MsgWaitForMultipleObjects. Only posted messages exist here, so only
   QS_POSTMESSAGE and QS_ALLPOSTMESSAGE (both part of QS_ALLINPUT) make a wait watch the queue. */
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_TOUCH 0x0800u
#define QS_POINTER 0x1000u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

/* Flags of MsgWaitForMultipleObjectsEx. MWMO_ALERTABLE has no effect (there are no APCs). */
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

ZX_EXTERN_C_BEGIN

/* WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a bad handle. WAIT_FAILED sets the last
   error: ERROR_INVALID_HANDLE for a bad handle, ERROR_INVALID_PARAMETER for a bad count, a
   missing handle array or a repeated handle, ERROR_NOT_ENOUGH_MEMORY when the message queue
   cannot be made. */
ZX_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
/* 1 to MAXIMUM_WAIT_OBJECTS distinct handles. Waiting for any: WAIT_OBJECT_0 + the lowest index
   of a signalled object; waiting for all: WAIT_OBJECT_0 once all are signalled together, taken
   at once. WAIT_FAILED for a bad, repeated or missing handle or a bad count. */
ZX_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds);
/* As WaitForMultipleObjects (0 to MAXIMUM_WAIT_OBJECTS - 1 handles), also returning
   WAIT_OBJECT_0 + count when the calling thread's message queue holds a message and the wake
   mask asks for posted messages. A message that is already queued counts, whether or not the
   thread has looked at the queue since it arrived (as MWMO_INPUTAVAILABLE always given), so a
   pump loop never sleeps over a message. A thread that has no queue yet (it never had a
   message) waits for the handles alone, and the first message posted to it, which makes its
   queue, ends the wait as a queued message would; waiting for all creates the queue. */
ZX_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                DWORD milliseconds, DWORD wakeMask);
ZX_PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles,
                                                  DWORD milliseconds, DWORD wakeMask, DWORD flags);
/* Sleep(0) yields the processor; INFINITE never returns. */
ZX_PLATFORM_API void Sleep(DWORD milliseconds);

ZX_EXTERN_C_END

#endif
