/*
 * Loads the logging module with dlopen and drives it through one control function, to which each
 * operation passes a request naming its action. If the module or that function is missing,
 * control_ stays null, setters do nothing and take returns an empty list; loaded tells the cases
 * apart.
 */
#include "recordinglogger.h"

#include <dlfcn.h>

namespace zxtest {

RecordingLogger::RecordingLogger() : module_(dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (module_)
        control_ =
            reinterpret_cast<RecordingLoggerControlFn>(dlsym(module_, RECORDINGLOGGER_CONTROL));
}

RecordingLogger::~RecordingLogger() {
    // Pointers from entryPoint must not be used after this unless something else keeps the module
    // loaded.
    if (module_)
        dlclose(module_);
}

std::string RecordingLogger::path() {
    return ZX_RECORDING_LOGGER_PATH;
}

std::string RecordingLogger::folder() {
    const std::string file = path();
    // Keeps the slash: "/a/b.so" gives "/a/". Without a slash, npos + 1 wraps to 0 and the result
    // is empty.
    return file.substr(0, file.rfind('/') + 1);
}

void* RecordingLogger::entryPoint(const char* name) const {
    return module_ ? dlsym(module_, name) : nullptr;
}

void RecordingLogger::setLevel(int32_t level) {
    RecordingLoggerRequest request{};
    request.actions = RECORDINGLOGGER_SET_LEVEL;
    request.level = level;
    if (control_)
        control_(&request);
}

void RecordingLogger::setAssertionsEnabled(bool enabled) {
    RecordingLoggerRequest request{};
    request.actions = RECORDINGLOGGER_SET_ASSERTIONS;
    request.assertionsEnabled = enabled ? 1 : 0;
    if (control_)
        control_(&request);
}

std::vector<RecordingLogger::Record> RecordingLogger::take() {
    std::vector<Record> records;
    RecordingLoggerRequest request{};
    request.actions = RECORDINGLOGGER_TAKE;
    request.context = &records;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
    // in context instead. Record's strings hold their own copies of the texts.
    request.visit = [](void* context, const RecordingLoggerRecord* record) {
        static_cast<std::vector<Record>*>(context)->push_back(
            Record{RecordingLoggerKind(record->kind), record->level, record->threadId, record->line,
                   record->sourceFile, record->text});
    };
    if (control_)
        control_(&request);
    return records;
}

} // namespace zxtest
