/* The logging module zxlogger.so: the names of its entry points, their function types, and what
   the module does with what it is given. A host loads the module, resolves the entry points by
   name (any may be missing) and calls InitializeLogger first.

   Log lines
   ---------
   One line per call, appended to the log file with a single write, so lines of several threads
   and processes never mix. Fields are separated by one tab:
       time (UTC, 2024-05-01T12:34:56.789Z)  thread id (GetCurrentThreadId)  level
       source file  line  text
   The level field is the call's level, or "ASSERT" for an assertion, whose text is
   "Assertion failed: " and the expression. A binary dump's text is "<length> bytes:" and each
   byte as a space and two upper-case hex digits. In the source file and the text, a backslash
   is written as two and control characters (including tab, CR and LF) as \t, \r, \n or \xHH, so
   no message can break the line or forge another one. Narrow text is UTF-8, wide text UTF-16
   (written as UTF-8); a null text is written as "(null)".

   A line is written when its level is at most the current level; a negative current level
   writes none. Assertions are written whatever the level.

   Settings, read from the environment by each InitializeLogger call
   ------------------------------------------------------------------
   ZXLOGGER_FILE    the log file, created (owner read and write only) or appended to; "-" for
                    standard error. Unset, empty or not openable: nothing is written and the
                    level is -1. The file is opened once, by the first InitializeLogger that
                    names one; later calls keep it.
   ZXLOGGER_LEVEL   the level, a decimal number; 1 (raised errors) when unset or not a number.
   ZXLOGGER_ASSERTS "1", "yes", "true" or "on" (any case): InitializeLogger answers that
                    assertions are enabled (only when there is a log file). Off by default.

   The format dialect of RuntimeInfoToLogfileArglist
   -------------------------------------------------
   The format is UTF-16; each conversion takes its argument from the list:
       %[flags][width][.precision][size]conversion
   flags - + space # 0, width and precision as digits or * (an int from the list), and
       d i         signed integer       u o x X     unsigned integer
       c           UTF-16 code unit (int)           hc C       narrow character (int)
       s ls ws     UTF-16 string (const char16_t*)  hs S       UTF-8 string (const char*)
       f F e E g G a A  double (L: long double)     p          pointer, 16 upper-case hex digits
       %%          a percent sign                   n          takes its pointer, writes nothing
   Integer sizes: none, l, I32: 32-bit (the Windows widths); h: 16-bit; hh: 8-bit; ll, I64, j:
   64-bit; z, t, I: pointer-sized. A string's precision is its maximum length in code units
   (UTF-16 units for wide strings, bytes for narrow ones); a null string prints "(null)". Width
   pads strings and characters with spaces (left-justified with -). An unknown conversion is
   copied as written and takes no argument (but those of a * width or precision). */
#ifndef ZXLOGGER_ZXLOGGER_H
#define ZXLOGGER_ZXLOGGER_H

#include <stdarg.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* The name the host loads the module by; the platform layer maps ".dll" to ".so". */
#define ZXLOGGER_MODULE_NAME "zxlogger.dll"

#define ZXLOGGER_INITIALIZE "InitializeLogger"
#define ZXLOGGER_ASSERT "AssertToLogfile"
#define ZXLOGGER_RUNTIME_INFO "RuntimeInfoToLogfile"
#define ZXLOGGER_RUNTIME_INFO_A "RuntimeInfoToLogfileA"
#define ZXLOGGER_RUNTIME_INFO_BINARY "RuntimeInfoToLogfileBinary"
#define ZXLOGGER_RUNTIME_INFO_ARGLIST "RuntimeInfoToLogfileArglist"
#define ZXLOGGER_GET_LEVEL "GetLoggingLevel"
#define ZXLOGGER_SET_LEVEL "SetLoggingLevel"

/* Reads the settings and answers in *assertionsEnabled (may be null) whether the host should
   check its assertions. A level of 0 or more replaces the configured level; a negative one keeps
   it. The 64-bit argument is reserved: pass 0. */
typedef void (*InitializeLoggerFn)(uint8_t* assertionsEnabled, int32_t level, int64_t argument);
typedef void (*AssertToLogfileFn)(const char* sourceFile, int32_t line, const char* expression);
typedef void (*RuntimeInfoToLogfileFn)(const char* sourceFile, int32_t line,
                                       const char16_t* message, int32_t level);
typedef void (*RuntimeInfoToLogfileAFn)(const char* sourceFile, int32_t line, const char* message,
                                        int32_t level);
typedef void (*RuntimeInfoToLogfileBinaryFn)(const char* sourceFile, int32_t line, const void* data,
                                             uint32_t length, int32_t level);
typedef void (*RuntimeInfoToLogfileArglistFn)(const char* sourceFile, int32_t line,
                                              const char16_t* format, int32_t level,
                                              va_list arguments);
typedef int32_t (*GetLoggingLevelFn)(void);
typedef void (*SetLoggingLevelFn)(int32_t level);

#endif
