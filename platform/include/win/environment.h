/* Environment variables and the temporary folder. Text is UTF-16 at this interface and UTF-8 in
   the process environment. The calls of this layer read and change the environment under one
   lock, so threads may use them at once. */
#ifndef ZX_WIN_ENVIRONMENT_H
#define ZX_WIN_ENVIRONMENT_H

#include "win/hresult.h"

ZX_EXTERN_C_BEGIN

/* Copies the variable's value with its terminator and returns its length without it; when the
   buffer is too small returns the size needed with the terminator; 0 when the variable is not
   set (last error ERROR_ENVVAR_NOT_FOUND). A variable set to the empty text also gives 0, with
   last error ERROR_SUCCESS. A null buffer counts as a buffer of size 0. */
ZX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
/* A null value removes the variable. FALSE (last error ERROR_INVALID_PARAMETER) for a null or
   empty name or one that holds '='. */
ZX_PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
/* The temporary folder with a trailing separator: TMPDIR when it is set to an absolute path,
   else /tmp/. Returns as GetEnvironmentVariableW does: the length without the terminator when
   the buffer holds the path, else the size needed with the terminator. */
ZX_PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR buffer);
ZX_PLATFORM_API DWORD GetLastError(void);
ZX_PLATFORM_API void SetLastError(DWORD error);

ZX_EXTERN_C_END

#endif
