// The logging facade. The engine writes no log itself: LoadLogger loads the logging module
// "zxlogger.dll" from the machine-wide "CommonFiles" folder of the reports key and the calls
// below forward to its entry points. Without the module every call is a no-op.
//
// A module, once loaded, stays mapped for the life of the process: UnloadLogger only marks the
// facade unloaded, so a call that another thread is making at that moment still runs in mapped
// code. Log calls take no lock; the state and the entry points are atomics.
#ifndef ZXQE_FRAME_QELOGGING_H
#define ZXQE_FRAME_QELOGGING_H

#include <cstdarg>
#include <cstdint>

// Levels above this one count as this one.
inline constexpr int32_t kMaxLoggingLevel = 31;

// Loads and initialises the logging module (level and argument go to its InitializeLogger).
// With a negative level nothing is done once loading was done or has failed: a failure is final.
void LoadLogger(int32_t level, int64_t argument);
// Marks the module unloaded; a later LoadLogger loads it again.
void UnloadLogger();
bool IsLoggerLoaded();

// The module's level, 0 when it cannot tell, and kMaxLoggingLevel at most.
int32_t GetCappedLoggingLevel();
// False unless the module is loaded and its (capped, non-negative) level is at least `level`.
bool IsLoggingLevelEnabled(int32_t level);

// Each forwards to its entry point of the module when the level is enabled and the entry point
// exists. The source file is the name the caller gives, not necessarily the file on disk.
void LogRuntimeInfo(const char* sourceFile, int32_t line, const char16_t* message, int32_t level);
void LogRuntimeInfoA(const char* sourceFile, int32_t line, const char* message, int32_t level);
void LogRuntimeInfoBinary(const char* sourceFile, int32_t line, const void* data, uint32_t length,
                          int32_t level);
// The format dialect is the logging module's (printf-like over UTF-16).
void LogRuntimeInfoArglist(const char* sourceFile, int32_t line, const char16_t* format,
                           int32_t level, va_list arguments);
void LogRuntimeInfoFormat(const char* sourceFile, int32_t line, const char16_t* format,
                          int32_t level, ...);

#endif
