/* Critical sections: re-entrant locks owned by a thread. The owning thread may enter again; it
   must leave as often as it entered. Plain C so that driver modules written in C can use them. */
#ifndef ZX_WIN_CRITICALSECTION_H
#define ZX_WIN_CRITICALSECTION_H

#include "win/wintypes.h"

#include <pthread.h>

typedef struct _CRITICAL_SECTION {
    pthread_mutex_t mutex; /* recursive */
    DWORD spinCount;       /* kept for the caller; the lock does not spin */
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

/* A constant initialiser, for sections that must be ready before any code runs (constinit
   objects); such a section needs no InitializeCriticalSection. */
#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
#define ZX_CRITICAL_SECTION_INIT                                                                   \
    { PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, 0 }
#endif

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
/* Always succeeds (TRUE); the spin count is only recorded. */
ZX_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section,
                                                           DWORD spinCount);
ZX_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
/* TRUE when the section was entered (free, or already owned by this thread). */
ZX_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
ZX_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
/* The section must not be owned. */
ZX_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

ZX_EXTERN_C_END

#endif
