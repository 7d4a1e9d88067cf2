#include "filesink.h"

#include "environmentsettings.h"
#include "logline.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zxlogger {

LogSink& moduleSink() {
    static FileSink sink;
    return sink;
}

FileSink::~FileSink() {
    if (ownsFd_)
        ::close(fd_.load());
}

LoggerSettings FileSink::configure() {
    EnvironmentSettings settings = readEnvironmentSettings();
    std::lock_guard<std::mutex> guard(openLock_);
    if (fd_.load() < 0 && !settings.file.empty()) {
        if (settings.file == "-") {
            fd_.store(STDERR_FILENO);
        } else {
            // Owner only: log lines may carry names and statements of the user's data.
            const int fd =
                ::open(settings.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            ownsFd_ = fd >= 0;
            fd_.store(fd);
        }
    }
    if (fd_.load() < 0)
        return LoggerSettings{-1, false};
    return settings.logger;
}

void FileSink::write(const LogRecord& record) {
    const int fd = fd_.load();
    if (fd < 0)
        return;
    const std::string line = formatLogLine(record);
    // One write per line (O_APPEND), so concurrent writers never interleave within a line.
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= size_t(written);
    }
}

} // namespace zxlogger
