/* Environment variables and the temporary folder. Text is UTF-16 at this interface and UTF-8 in
   the process environment. */
#ifndef ZX_WIN_ENVIRONMENT_H
#define ZX_WIN_ENVIRONMENT_H

#include "win/hresult.h"

ZX_EXTERN_C_BEGIN

/* Copies the variable's value with its terminator and returns its length without it; when the
   buffer is too small returns the size needed with the terminator; 0 when the variable is not
   set (last error ERROR_ENVVAR_NOT_FOUND). */
ZX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
/* A null value removes the variable. */
ZX_PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
/* The temporary folder with a trailing separator: TMPDIR when set, else /tmp/. */
ZX_PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR buffer);
ZX_PLATFORM_API DWORD GetLastError(void);
ZX_PLATFORM_API void SetLastError(DWORD error);

ZX_EXTERN_C_END

#endif
