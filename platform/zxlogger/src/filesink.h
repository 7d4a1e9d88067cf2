// The sink of the logging module proper: lines appended to the file named by the settings.
#ifndef ZXLOGGER_FILESINK_H
#define ZXLOGGER_FILESINK_H

#include "logsink.h"

#include <atomic>
#include <mutex>

namespace zxlogger {

class FileSink final : public LogSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    LoggerSettings configure() override;
    void write(const LogRecord& record) override;

private:
    std::mutex openLock_;
    std::atomic<int> fd_{-1};
    bool ownsFd_ = false;
};

} // namespace zxlogger

#endif
