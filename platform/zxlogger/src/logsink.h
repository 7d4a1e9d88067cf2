// Where the module's records go: a file, or memory in the recording variant. Each build of the
// module links exactly one sink and its moduleSink().
#ifndef ZXLOGGER_LOGSINK_H
#define ZXLOGGER_LOGSINK_H

#include "logrecord.h"

namespace zxlogger {

struct LoggerSettings {
    int32_t level;
    bool assertionsEnabled;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Called by every InitializeLogger: the settings to start from.
    virtual LoggerSettings configure() = 0;
    // Called from any thread.
    virtual void write(const LogRecord& record) = 0;
};

LogSink& moduleSink();

} // namespace zxlogger

#endif
