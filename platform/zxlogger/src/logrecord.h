// One thing the module was given to log.
#ifndef ZXLOGGER_LOGRECORD_H
#define ZXLOGGER_LOGRECORD_H

#include <chrono>
#include <cstdint>
#include <string>

namespace zxlogger {

enum class LogKind { Text = 0, Binary = 1, Assertion = 2 };

struct LogRecord {
    LogKind kind;
    int32_t level;
    uint32_t threadId;
    int32_t line;
    const char* sourceFile; // never null
    std::string text;       // UTF-8; for an assertion the expression
    std::chrono::system_clock::time_point time;
};

} // namespace zxlogger

#endif
