/* Threads. _beginthreadex has the C run-time's signature and returns a waitable handle (as
   uintptr_t, 0 on failure) that is signalled when the thread has ended, after the thread-local
   objects of the thread were destroyed. Thread ids are 32-bit, never 0, and stay the same for
   the life of a thread; every thread has one, including threads not started here (the main
   thread, std::thread). */
#ifndef ZX_WIN_THREAD_H
#define ZX_WIN_THREAD_H

#include "win/handle.h"

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

typedef unsigned (*_beginthreadex_proc_type)(void* argument);

ZX_EXTERN_C_BEGIN

/* Security is ignored; a stack size of 0 takes the default. With CREATE_SUSPENDED the thread
   does not run its start routine before ResumeThread. The id goes to *threadId when given. On
   failure the last error is ERROR_INVALID_PARAMETER (no start routine, a stack size the system
   refuses) or ERROR_NOT_ENOUGH_MEMORY (no memory or no more threads). */
ZX_PLATFORM_API uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                         _beginthreadex_proc_type start, void* argument,
                                         unsigned flags, unsigned* threadId);
/* Lowers the suspend count of a thread created suspended and lets it run when it reaches 0.
   Returns the previous count (0 for a running thread), (DWORD)-1 for a bad handle. Running
   threads cannot be suspended. */
ZX_PLATFORM_API DWORD ResumeThread(HANDLE thread);
/* STILL_ACTIVE until the thread has ended, then the value its start routine returned. A null
   exitCode fails with ERROR_INVALID_PARAMETER. */
ZX_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
ZX_PLATFORM_API DWORD GetCurrentThreadId(void);

ZX_EXTERN_C_END

#endif
