/* Starting programs: by posix_spawn with an argument vector, never through a shell, so no
   argument is ever read as shell syntax.

   How a program name is found:
   - A name that holds '/' is the program file itself (a relative one is taken from the current
     folder, not from the new program's folder).
   - A bare name is looked up in this order:
     1. The registry's application paths: when HKEY_LOCAL_MACHINE
        "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\" + name (64-bit view) has a
        default value (REG_SZ or REG_EXPAND_SZ, not expanded), that value is the program's path.
     2. Otherwise the name in its Linux form: a trailing ".exe" (any letter case) is dropped and
        the rest lower-cased, so the Windows name "REGSVR32.EXE" stands for our tool "regsvr32";
        a name without ".exe" stays as it is.
     3. That file name is looked for as an executable file in the folder of the platform library
        (our programs are built and installed beside it), then in the folder of the process's
        main program, then in each folder of PATH. The current folder is searched only when
        PATH names it.
   The new program gets the process's environment as it is at the call, the process's standard
   input, output and error and no other open file, an empty signal mask and default signal
   actions. Its argv[0] is the path of the program file. */
#ifndef ZX_WIN_PROGRAM_H
#define ZX_WIN_PROGRAM_H

#include "win/hresult.h"

ZX_EXTERN_C_BEGIN

/* Starts `file` with the `count` arguments (after argv[0]) in `arguments`, in `directory` when
   that is neither null nor empty. With a non-null exitCode the call waits for the program to end
   and stores its exit status there (128 + the signal number when a signal ended it, 0xFFFFFFFF
   when the program could not be waited for); without, it returns once the program runs, and
   the program is reaped when it ends.
   Returns ERROR_SUCCESS, ERROR_INVALID_PARAMETER (no file name, a null argument),
   ERROR_FILE_NOT_FOUND (no such program), ERROR_PATH_NOT_FOUND (the directory is not a
   folder), ERROR_ACCESS_DENIED (not executable), ERROR_BAD_FORMAT (not a program) or
   ERROR_NOT_ENOUGH_MEMORY. */
ZX_PLATFORM_API DWORD ZxStartProgram(LPCWSTR file, const LPCWSTR* arguments, DWORD count,
                                     LPCWSTR directory, LPDWORD exitCode);

ZX_EXTERN_C_END

#endif
