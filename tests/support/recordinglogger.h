// The recording variant of the logging module, loaded for a test: it keeps what the engine logs
// and asserts, and lets the test set its level and its assertions answer.
#ifndef ZX_TESTSUPPORT_RECORDINGLOGGER_H
#define ZX_TESTSUPPORT_RECORDINGLOGGER_H

#include "zxlogger/recordinglogger.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zxtest {

class RecordingLogger {
public:
    struct Record {
        RecordingLoggerKind kind;
        int32_t level;
        uint32_t threadId;
        int32_t line;
        std::string sourceFile;
        std::string text;
    };

    // Loads the module (a second instance shares its state with the first).
    RecordingLogger();
    ~RecordingLogger();
    RecordingLogger(const RecordingLogger&) = delete;
    RecordingLogger& operator=(const RecordingLogger&) = delete;

    // The module's file and folder (with a trailing '/'), as the engine is pointed at it.
    static std::string path();
    static std::string folder();

    bool loaded() const { return control_ != nullptr; }
    // An entry point of the module, for calling it directly; null when missing.
    void* entryPoint(const char* name) const;

    void setLevel(int32_t level);
    void setAssertionsEnabled(bool enabled);
    // Everything recorded since the last take, oldest first.
    std::vector<Record> take();

private:
    void* module_ = nullptr;
    RecordingLoggerControlFn control_ = nullptr;
};

} // namespace zxtest

#endif
