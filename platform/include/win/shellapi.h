/* The shell's default verb, for programs only: ShellExecuteW starts the program `file` (found as
   win/program.h says, through ZxStartProgram) without waiting for it. There are no file
   associations and no windows: any other file gives SE_ERR_NOASSOC or a start failure, and
   the window state is ignored.

   The parameters text is split into arguments by the command-line rules of the C run-time:
   - arguments are separated by spaces and tabs;
   - text between double quotation marks is part of one argument, whatever it holds, and a
     quoted part may stand inside an argument (a"b c"d is the one argument ab cd);
   - inside a quoted part, two double quotation marks stand for one;
   - 2n backslashes before a double quotation mark stand for n backslashes, and the mark begins
     or ends a quoted part; 2n + 1 backslashes before it stand for n backslashes and the mark
     itself; backslashes anywhere else stand for themselves.
   Callers that have their arguments one by one use ZxStartProgram, which takes them as they
   are. */
#ifndef ZX_WIN_SHELLAPI_H
#define ZX_WIN_SHELLAPI_H

#include "win/hresult.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

/* ShellExecuteW's results below 33 (besides 0, the platform's Win32 codes 2, 3 and 11). */
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

ZX_EXTERN_C_BEGIN

/* The verb is null, empty or "open" (any letter case); any other verb gives SE_ERR_NOASSOC. The
   result is a value above 32 when the program runs; otherwise 0 (out of memory),
   ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (the directory), SE_ERR_ACCESSDENIED,
   ERROR_BAD_FORMAT or SE_ERR_NOASSOC, and the thread's last error is the Win32 code of the
   failure. The window handle and the window state are not used. */
ZX_PLATFORM_API HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file,
                                        LPCWSTR parameters, LPCWSTR directory, INT showCommand);

ZX_EXTERN_C_END

#endif
