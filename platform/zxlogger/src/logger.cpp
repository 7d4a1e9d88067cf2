/*
 * Keeps one logger for the whole module and passes records to the sink from moduleSink(). Level
 * filtering is left to the callers: write() forwards whatever it is given.
 */
#include "logger.h"

#include "win/thread.h"

namespace zxlogger {

Logger& Logger::instance() {
    static Logger logger(moduleSink());
    return logger;
}

bool Logger::initialize(int32_t level) {
    const LoggerSettings settings = sink_.configure();
    // With 1 configured, passing 3 sets 3 and passing -1 sets 1.
    setLevel(level >= 0 ? level : settings.level);
    return settings.assertionsEnabled;
}

void Logger::write(LogKind kind, int32_t level, const char* sourceFile, int32_t line,
                   std::string text) {
    const LogRecord record{kind,
                           level,
                           GetCurrentThreadId(),
                           line,
                           sourceFile ? sourceFile : "",
                           std::move(text),
                           std::chrono::system_clock::now()};
    sink_.write(record);
}

} // namespace zxlogger
