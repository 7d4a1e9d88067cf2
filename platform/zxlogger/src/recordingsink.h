// The sink of the recording variant: records kept in memory until a test takes them.
#ifndef ZXLOGGER_RECORDINGSINK_H
#define ZXLOGGER_RECORDINGSINK_H

#include "logsink.h"

#include <mutex>
#include <string>
#include <vector>

namespace zxlogger {

class RecordingSink final : public LogSink {
public:
    struct Stored {
        LogKind kind;
        int32_t level;
        uint32_t threadId;
        int32_t line;
        std::string sourceFile;
        std::string text;
    };

    static RecordingSink& instance();

    LoggerSettings configure() override;
    void write(const LogRecord& record) override;

    void setLevel(int32_t level);
    void setAssertionsEnabled(bool enabled);
    // Every record, oldest first; the sink forgets them.
    std::vector<Stored> take();

private:
    RecordingSink() = default;

    std::mutex lock_;
    LoggerSettings settings_{31, true};
    std::vector<Stored> records_;
};

} // namespace zxlogger

#endif
