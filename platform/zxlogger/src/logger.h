// The module's state: the current level, and the sink that receives what passes it.
#ifndef ZXLOGGER_LOGGER_H
#define ZXLOGGER_LOGGER_H

#include "logsink.h"

#include <atomic>

namespace zxlogger {

class Logger {
public:
    static Logger& instance();

    // Applies the sink's settings; a level of 0 or more replaces the configured one. Returns
    // the assertions answer.
    bool initialize(int32_t level);
    int32_t level() const { return level_.load(std::memory_order_relaxed); }
    void setLevel(int32_t level) { level_.store(level, std::memory_order_relaxed); }
    // A negative current level enables nothing.
    bool enabled(int32_t level) const {
        const int32_t current = this->level();
        return current >= 0 && level <= current;
    }
    // Stamps the time and the calling thread's id and hands the record to the sink.
    void write(LogKind kind, int32_t level, const char* sourceFile, int32_t line, std::string text);

private:
    explicit Logger(LogSink& sink) : sink_(sink) {}

    LogSink& sink_;
    std::atomic<int32_t> level_{-1};
};

} // namespace zxlogger

#endif
