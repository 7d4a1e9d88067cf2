// The recording variant's extra entry point (recordinglogger.h).
#include "export.h"
#include "logger.h"
#include "recordingsink.h"
#include "zxlogger/recordinglogger.h"

#include <type_traits>

using zxlogger::Logger;
using zxlogger::RecordingSink;

// Applies the settings before it takes records, whatever mix of action bits is set. The result is
// the number of records taken, or 0 for a null request, no take or an exception.
ZXLOGGER_EXPORT uint32_t RecordingLoggerControl(const RecordingLoggerRequest* request) {
    if (!request)
        return 0;
    try {
        RecordingSink& sink = RecordingSink::instance();
        if (request->actions & RECORDINGLOGGER_SET_LEVEL) {
            sink.setLevel(request->level);
            // The sink's level is what configure() returns; the logger instance is given the new
            // one here as well.
            Logger::instance().setLevel(request->level);
        }
        if (request->actions & RECORDINGLOGGER_SET_ASSERTIONS)
            sink.setAssertionsEnabled(request->assertionsEnabled != 0);
        if (!(request->actions & RECORDINGLOGGER_TAKE))
            return 0;
        const auto records = sink.take();
        // Without a visitor the records are still removed and counted.
        if (request->visit) {
            for (const auto& stored : records) {
                // The strings point into records and die when this function returns, so a visitor
                // that keeps them must copy.
                const RecordingLoggerRecord record{int32_t(stored.kind),      stored.level,
                                                   stored.threadId,           stored.line,
                                                   stored.sourceFile.c_str(), stored.text.c_str()};
                request->visit(request->context, &record);
            }
        }
        return uint32_t(records.size());
    } catch (...) {
        return 0;
    }
}

static_assert(std::is_same_v<decltype(&RecordingLoggerControl), RecordingLoggerControlFn>);
