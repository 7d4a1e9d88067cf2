/* Compiled as C: the kernel headers must serve driver modules written in C. */
#include "win/criticalsection.h"
#include "win/event.h"
#include "win/handle.h"
#include "win/interlocked.h"
#include "win/message.h"
#include "win/thread.h"
#include "win/threadlocale.h"
#include "win/tickcount.h"
#include "win/wait.h"

int zxKernelHeadersWorkFromC(void);

/* Each check is folded into ok with &=, so a single failure leaves 0 while the later steps still
   run and clean up. */
int zxKernelHeadersWorkFromC(void) {
    CRITICAL_SECTION section;
    LONG volatile count = 0;
    LONGLONG volatile wide = 0;
    HANDLE event;
    MSG message;
    int ok = 1;

    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    /* The thread already owns the section, so this succeeds by recursion and is paid for by the
       second leave. */
    ok &= TryEnterCriticalSection(&section) == TRUE;
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);

    ok &= InterlockedIncrement(&count) == 1;
    ok &= InterlockedCompareExchange64(&wide, 5, 0) == 0 && wide == 5;

    event = CreateEventW(NULL, FALSE, TRUE, NULL);
    /* The event is auto-reset and created signalled: this wait uses up the signal, so the next
       one, with no message queued either, times out. */
    ok &= WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    ok &= MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT) == WAIT_TIMEOUT;
    ok &= CloseHandle(event) == TRUE;

    ok &= PostThreadMessageW(GetCurrentThreadId(), WM_USER, 1, 2) == TRUE;
    ok &= PeekMessageW(&message, NULL, 0, 0, PM_REMOVE) == TRUE && message.lParam == 2;
    ok &= GetThreadLocale() != 0 && GetTickCount64() != 0;
    return ok;
}
