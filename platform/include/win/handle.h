/* Kernel-object handles: events and threads are reached through handles that CloseHandle
   closes. An object lives until its last handle is closed and nothing waits on it or runs in it
   any more. A closed or made-up handle is refused (FALSE, WAIT_FAILED, with the last error
   ERROR_INVALID_HANDLE), never dereferenced. A call that fails sets the thread's last error
   (GetLastError, win/environment.h). */
#ifndef ZX_WIN_HANDLE_H
#define ZX_WIN_HANDLE_H

#include "win/wintypes.h"

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API BOOL CloseHandle(HANDLE handle);

ZX_EXTERN_C_END

#endif
