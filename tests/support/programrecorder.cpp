/*
 * Reads back what recording programs left as .rec files in the recorder's folder. The constructor
 * publishes that folder through the environment, so a recorder must exist before the program is
 * started. registerAs maps a bare name to the recording program, and waitForRecords polls records
 * until enough have arrived.
 */
#include "programrecorder.h"

#include "registryvalues.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace zxtest {

namespace {

constexpr const char* kFolderVariable = "ZX_RECORD_ARGS_DIR";

ProgramRecord parseRecord(const std::string& content) {
    // Fields end with a NUL: folder, number of open files, then the arguments. "/tmp", "0", "/u",
    // each with its NUL, give three fields and one argument. Empty arguments survive as empty
    // fields, and the last NUL adds none.
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\0', start);
        // Without a closing NUL, end is npos and substr stops at the end of the content.
        fields.push_back(content.substr(start, end - start));
        start = end == std::string::npos ? content.size() : end + 1;
    }
    ProgramRecord record{};
    // Content with fewer than two fields still yields a record, with empty strings and a zero
    // count.
    if (fields.size() >= 2) {
        record.folder = fields[0];
        record.otherOpenFiles = std::atoi(fields[1].c_str());
        record.arguments.assign(fields.begin() + 2, fields.end());
    }
    return record;
}

} // namespace

ProgramRecorder::ProgramRecorder() {
    ::setenv(kFolderVariable, folder_.path().c_str(), 1);
}

ProgramRecorder::~ProgramRecorder() {
    ::unsetenv(kFolderVariable);
}

std::string ProgramRecorder::program() {
    return ZX_RECORD_ARGS_PATH;
}

void ProgramRecorder::registerAs(std::u16string_view name) const {
    std::u16string key(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    key += name;
    // The empty value name sets the key's default value, where App Paths keeps the program's path.
    setRegistryText(HKEY_LOCAL_MACHINE, key, u"", zx::toUtf16(program()));
}

std::vector<ProgramRecord> ProgramRecorder::records() const {
    std::vector<ProgramRecord> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path(), error)) {
        if (entry.path().extension() != ".rec")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.push_back(parseRecord(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
    }
    return out;
}

std::vector<ProgramRecord> ProgramRecorder::waitForRecords(size_t count,
                                                           std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<ProgramRecord> found = records();
        // The folder is read before the clock is checked, so even a zero limit looks once. After
        // the deadline the result may hold fewer than count records.
        if (found.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace zxtest
