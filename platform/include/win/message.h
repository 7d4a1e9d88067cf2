/* A small per-thread message queue. There are no windows: every message is a thread message
   (hwnd null), posted with PostThreadMessageW and taken with PeekMessageW or GetMessageW.

   Callback messages: a message WM_ZX_CALLBACK whose wParam is a ZXMSGCALLBACK and whose lParam
   is its argument. DispatchMessageW runs the function with the argument on the dispatching
   thread; other messages have no window to go to and are not dispatched.

   A thread's queue is created by the first message function the thread calls or by the first
   message posted to it. Posting to a thread that has no queue yet creates its queue (Windows
   refuses such a post), so a message can be posted to a new thread before it first waits.
   Posting fails for an id that names no live thread. When a thread ends its queue is freed with
   the messages still in it; their callbacks are not run. */
#ifndef ZX_WIN_MESSAGE_H
#define ZX_WIN_MESSAGE_H

#include "win/wintypes.h"

#define WM_NULL 0x0000u
#define WM_QUIT 0x0012u
#define WM_USER 0x0400u
#define WM_APP 0x8000u
/* Our callback message (see above), in the range left to applications. */
#define WM_ZX_CALLBACK 0xBFF0u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

typedef void (*ZXMSGCALLBACK)(LPARAM argument);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; /* GetTickCount when posted */
    POINT pt;
    DWORD lPrivate;
} MSG, *PMSG, *LPMSG;

#ifdef __cplusplus
static_assert(sizeof(MSG) == 48, "MSG has the 64-bit Windows layout");
#endif

ZX_EXTERN_C_BEGIN

/* FALSE for an id that names no live thread (see above; last error ERROR_INVALID_THREAD_ID) or
   when the message cannot be stored (ERROR_NOT_ENOUGH_MEMORY). */
ZX_PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
/* The oldest message with min <= message <= max (both 0: any message). window null or
   (HWND)-1 takes thread messages; there are no other windows, so any other window fails with
   ERROR_INVALID_WINDOW_HANDLE (and a null message with ERROR_INVALID_PARAMETER). TRUE when a
   message was copied out; with PM_REMOVE it also leaves the queue. FALSE without a message
   leaves the last error as it was. */
ZX_PLATFORM_API BOOL PeekMessageW(LPMSG message, HWND window, UINT min, UINT max, UINT remove);
/* As PeekMessageW with PM_REMOVE, waiting until a message arrives. 0 for WM_QUIT, else TRUE;
   -1 for the failures of PeekMessageW, with the same last errors. */
ZX_PLATFORM_API BOOL GetMessageW(LPMSG message, HWND window, UINT min, UINT max);
/* There are no keyboard messages to translate: FALSE. */
ZX_PLATFORM_API BOOL TranslateMessage(const MSG* message);
/* Runs the callback of a WM_ZX_CALLBACK message; 0. */
ZX_PLATFORM_API LRESULT DispatchMessageW(const MSG* message);

ZX_EXTERN_C_END

#endif
