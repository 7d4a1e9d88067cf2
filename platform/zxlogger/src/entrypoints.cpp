// The entry points of the logging module (zxlogger.h). Nothing is thrown out of them.
#include "binarydump.h"
#include "export.h"
#include "logger.h"
#include "wideformat.h"
#include "win/utf.h"
#include "zxlogger/zxlogger.h"

#include <type_traits>

using zxlogger::Logger;
using zxlogger::LogKind;

namespace {

// Runs work and swallows whatever it throws, since an exception must not cross into a host that
// calls through C function types. Variables that work had not yet assigned keep their earlier
// values.
template <class F>
void guarded(F&& work) noexcept {
    try {
        work();
    } catch (...) {
        // Out of memory while formatting: the line is lost, the host goes on.
    }
}

// Writes a line of the level when that level is logged; the text is made only then.
template <class MakeText>
void writeAtLevel(LogKind kind, int32_t level, const char* sourceFile, int32_t line,
                  MakeText&& makeText) {
    Logger& logger = Logger::instance();
    // With a current level of 1, calls of level 0 and 1 pass and 2 is dropped.
    if (!logger.enabled(level))
        return;
    // makeText() is called inside the guard, so a failed allocation while building the text is
    // caught as well as one in the sink.
    guarded([&] { logger.write(kind, level, sourceFile, line, makeText()); });
}

} // namespace

ZXLOGGER_EXPORT void InitializeLogger(uint8_t* assertionsEnabled, int32_t level, int64_t) {
    bool enabled = false;
    // If this throws, enabled is still false and the host is told not to check assertions.
    guarded([&] { enabled = Logger::instance().initialize(level); });
    if (assertionsEnabled)
        *assertionsEnabled = enabled ? 1 : 0;
}

ZXLOGGER_EXPORT void AssertToLogfile(const char* sourceFile, int32_t line, const char* expression) {
    guarded([&] {
        // Goes to the logger directly, not through writeAtLevel, so the current level cannot
        // suppress an assertion. Null is replaced first because a std::string must not be built
        // from it.
        Logger::instance().write(LogKind::Assertion, 0, sourceFile, line,
                                 expression ? expression : "(null)");
    });
}

ZXLOGGER_EXPORT void RuntimeInfoToLogfile(const char* sourceFile, int32_t line,
                                          const char16_t* message, int32_t level) {
    writeAtLevel(LogKind::Text, level, sourceFile, line,
                 [&] { return message ? zx::toUtf8(message) : std::string("(null)"); });
}

ZXLOGGER_EXPORT void RuntimeInfoToLogfileA(const char* sourceFile, int32_t line,
                                           const char* message, int32_t level) {
    writeAtLevel(LogKind::Text, level, sourceFile, line,
                 [&] { return std::string(message ? message : "(null)"); });
}

// The bytes are read before the call returns, and only when the level is logged; the caller may
// reuse the buffer afterwards.
ZXLOGGER_EXPORT void RuntimeInfoToLogfileBinary(const char* sourceFile, int32_t line,
                                                const void* data, uint32_t length, int32_t level) {
    writeAtLevel(LogKind::Binary, level, sourceFile, line,
                 [&] { return zxlogger::binaryDump(data, length); });
}

// The list is walked at most once, and not at all when the level is off. The caller must not read
// further arguments from it after the call, and still owes the va_end.
ZXLOGGER_EXPORT void RuntimeInfoToLogfileArglist(const char* sourceFile, int32_t line,
                                                 const char16_t* format, int32_t level,
                                                 va_list arguments) {
    writeAtLevel(LogKind::Text, level, sourceFile, line,
                 [&] { return zxlogger::formatWide(format, arguments); });
}

ZXLOGGER_EXPORT int32_t GetLoggingLevel(void) {
    return Logger::instance().level();
}

// Any value is accepted; a negative one stops all but assertions. A later InitializeLogger that
// succeeds overwrites it.
ZXLOGGER_EXPORT void SetLoggingLevel(int32_t level) {
    Logger::instance().setLevel(level);
}

// The definitions match the types the host resolves them as.
static_assert(std::is_same_v<decltype(&InitializeLogger), InitializeLoggerFn>);
// C names carry no parameter types, so a changed signature would still resolve by name and then be
// called with the wrong arguments.
static_assert(std::is_same_v<decltype(&AssertToLogfile), AssertToLogfileFn>);
static_assert(std::is_same_v<decltype(&RuntimeInfoToLogfile), RuntimeInfoToLogfileFn>);
static_assert(std::is_same_v<decltype(&RuntimeInfoToLogfileA), RuntimeInfoToLogfileAFn>);
static_assert(std::is_same_v<decltype(&RuntimeInfoToLogfileBinary), RuntimeInfoToLogfileBinaryFn>);
static_assert(
    std::is_same_v<decltype(&RuntimeInfoToLogfileArglist), RuntimeInfoToLogfileArglistFn>);
static_assert(std::is_same_v<decltype(&GetLoggingLevel), GetLoggingLevelFn>);
static_assert(std::is_same_v<decltype(&SetLoggingLevel), SetLoggingLevelFn>);
