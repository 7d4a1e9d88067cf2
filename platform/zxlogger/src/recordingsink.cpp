/*
 * Collects log records in memory and holds the starting settings, both guarded by one mutex
 * because logging threads and the controlling code share a single instance. Writes append; a take
 * empties the store.
 */
#include "recordingsink.h"

#include <utility>

namespace zxlogger {

LogSink& moduleSink() {
    return RecordingSink::instance();
}

RecordingSink& RecordingSink::instance() {
    static RecordingSink sink;
    return sink;
}

LoggerSettings RecordingSink::configure() {
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

void RecordingSink::write(const LogRecord& record) {
    // Copied before locking to keep the lock short; sourceFile becomes an owned string, and the
    // record's time is dropped.
    Stored stored{record.kind, record.level,      record.threadId,
                  record.line, record.sourceFile, record.text};
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back(std::move(stored));
}

void RecordingSink::setLevel(int32_t level) {
    std::lock_guard<std::mutex> guard(lock_);
    settings_.level = level;
}

void RecordingSink::setAssertionsEnabled(bool enabled) {
    std::lock_guard<std::mutex> guard(lock_);
    settings_.assertionsEnabled = enabled;
}

std::vector<RecordingSink::Stored> RecordingSink::take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(records_, {});
}

} // namespace zxlogger
