// Records the programs that a test starts: the program zxrecordargs (zxrecordargs.cpp) stands in
// for the real one and leaves a record of its folder, its open files and its arguments in a
// folder of this recorder. While a recorder exists, ZX_RECORD_ARGS_DIR names its folder (the
// started programs inherit it).
//
//   zxtest::ProgramRecorder recorder;
//   recorder.registerAs(u"REGSVR32.EXE");            // the name now starts the recorder
//   ... code that starts "REGSVR32.EXE" ...
//   auto records = recorder.waitForRecords(1);
#ifndef ZX_TESTS_PROGRAMRECORDER_H
#define ZX_TESTS_PROGRAMRECORDER_H

#include "tempfolder.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zxtest {

struct ProgramRecord {
    std::string folder;                 // the program's current folder
    int otherOpenFiles;                 // open files above standard error
    std::vector<std::string> arguments; // after argv[0]
};

class ProgramRecorder {
public:
    ProgramRecorder();
    ~ProgramRecorder();
    ProgramRecorder(const ProgramRecorder&) = delete;
    ProgramRecorder& operator=(const ProgramRecorder&) = delete;

    /// The path of the recording program.
    static std::string program();

    /// Makes a bare program name start the recorder, through the registry's application paths
    /// (in the running test's registry).
    void registerAs(std::u16string_view name) const;

    /// The records written so far, in no particular order.
    std::vector<ProgramRecord> records() const;
    /// Waits until at least `count` records are there (at most `limit`), then returns them all.
    std::vector<ProgramRecord>
    waitForRecords(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    TempFolder folder_;
};

} // namespace zxtest

#endif
