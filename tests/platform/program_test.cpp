// Starting programs with an argument vector: what the program receives, how its name is found,
// and how failures are told apart.
#include "programrecorder.h"
#include "registryvalues.h"
#include "tempfolder.h"
#include "win/environment.h"
#include "win/program.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using zxtest::ProgramRecord;
using zxtest::ProgramRecorder;

// Starts the program with the arguments and waits for it.
DWORD runProgram(const std::u16string& file, const std::vector<std::u16string>& arguments,
                 DWORD* exitCode, const char16_t* directory = nullptr) {
    // The vector borrows the character buffers of `arguments`, which therefore has to outlive the
    // call; a braced list at the call site does, since it lives until the full expression ends.
    // The terminators are not counted, and an empty list gives a count of 0.
    std::vector<LPCWSTR> pointers;
    for (const std::u16string& argument : arguments)
        pointers.push_back(argument.c_str());
    return ZxStartProgram(file.c_str(), pointers.data(), DWORD(pointers.size()), directory,
                          exitCode);
}

std::u16string recorderPath() {
    return zx::toUtf16(ProgramRecorder::program());
}

// Sets an environment variable for the life of the object, then puts back its old value.
class ScopedVariable {
public:
    // The name is stored as a pointer while the value is only passed on, so a caller may give a
    // temporary text as the value but not as the name.
    ScopedVariable(const char16_t* name, const char16_t* value) : name_(name) {
        // A Windows variable holds at most 32767 characters, which fit here.
        WCHAR buffer[32768];
        if (GetEnvironmentVariableW(name, buffer, 32768) != 0 || GetLastError() == ERROR_SUCCESS)
            old_ = buffer;
        SetEnvironmentVariableW(name, value);
    }
    // Null removes the variable, which restores the state of a name that had no value before.
    ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    // A copy would put the old value back twice, the second time perhaps over a newer setting.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char16_t* name_;
    // Without a value when no variable was found, as distinct from holding an empty text.
    std::optional<std::u16string> old_;
};

TEST(ZxStartProgram, ArgumentsArriveOneByOneAsGiven) {
    ProgramRecorder recorder;
    // Nothing here may be read as shell syntax or split or joined.
    const std::vector<std::u16string> arguments = {u"",
                                                   u"two words",
                                                   u"it's",
                                                   u"\"quoted\"",
                                                   u"$(touch /tmp/zx-no) `id`",
                                                   u"a;b|c&d>e",
                                                   u"back\\slash\\",
                                                   u"*",
                                                   u"-x",
                                                   u"/s",
                                                   u"caf\u00E9 \U0001F600",
                                                   u"line\nnext",
                                                   u"  "};
    // 99 is not a code expected from the recorder, so the check for 0 also shows that the call
    // wrote the result.
    DWORD exitCode = 99;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), runProgram(recorderPath(), arguments, &exitCode));
    EXPECT_EQ(0u, exitCode);
    // The call above waited for the program to end, so its record can be read at once.
    const std::vector<ProgramRecord> records = recorder.records();
    ASSERT_EQ(1u, records.size());
    // The recorder keeps its arguments as UTF-8. The last character of the `caf` argument is a
    // surrogate pair, two units in UTF-16 and four bytes here, so a conversion that handled units
    // singly would fail the comparison.
    std::vector<std::string> expected;
    for (const std::u16string& argument : arguments)
        expected.push_back(zx::toUtf8(argument));
    EXPECT_EQ(expected, records[0].arguments);
}

TEST(ZxStartProgram, WaitingGivesTheExitCodeAndTheProgramGetsTheEnvironment) {
    ProgramRecorder recorder;
    // Has to be set before the start, because a program gets its environment as it is at that
    // moment.
    const ScopedVariable code(u"ZX_RECORD_EXIT_CODE", u"7");
    DWORD exitCode = 0;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), runProgram(recorderPath(), {u"x"}, &exitCode));
    EXPECT_EQ(7u, exitCode);
    // The record folder itself reached the program through the environment.
    EXPECT_EQ(1u, recorder.records().size());
}

TEST(ZxStartProgram, WithoutWaitingTheProgramStillRuns) {
    ProgramRecorder recorder;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), runProgram(recorderPath(), {u"later"}, nullptr));
    // A null exit code means the start does not wait, so the record may not exist yet when the
    // call returns; `records()` here would race with the program.
    const std::vector<ProgramRecord> records = recorder.waitForRecords(1);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(std::vector<std::string>{"later"}, records[0].arguments);
}

TEST(ZxStartProgram, StartsInTheGivenFolderWithNoOtherOpenFile) {
    ProgramRecorder recorder;
    zxtest::TempFolder folder;
    // A file this process holds open without close-on-exec.
    const int inherited = ::open(folder.path().c_str(), O_RDONLY);
    // Without an open descriptor to inherit, the last check of this test would pass and prove
    // nothing.
    ASSERT_GE(inherited, 0);
    DWORD exitCode = 0;
    // The error is kept and checked only after the descriptor is closed, since a failed ASSERT
    // leaves the function at once. The converted folder text is a temporary that lives until the
    // call returns.
    const DWORD error =
        runProgram(recorderPath(), {}, &exitCode, zx::toUtf16(folder.path()).c_str());
    ::close(inherited);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), error);
    const std::vector<ProgramRecord> records = recorder.records();
    ASSERT_EQ(1u, records.size());
    // A process sees its working directory with links resolved, so the expected path is resolved
    // too; a temporary folder reached through a link would otherwise differ in text only.
    EXPECT_EQ(std::filesystem::canonical(folder.path()).string(), records[0].folder);
    EXPECT_EQ(0, records[0].otherOpenFiles);
}

TEST(ZxStartProgram, NamesAreFoundByTheLookupRule) {
    ProgramRecorder recorder;
    // The key is registered in upper case, which lets the lower-case name below test the
    // comparison.
    recorder.registerAs(u"RECORDER.EXE");
    zxtest::TempFolder pathFolder;
    std::filesystem::create_symlink(ProgramRecorder::program(), pathFolder.file("zxpathtool"));
    // PATH is replaced, not extended, so its one folder holds nothing but the link. The other
    // names below cannot be found there and have to come from the registry or from beside the
    // platform library.
    const ScopedVariable path(u"PATH", zx::toUtf16(pathFolder.path()).c_str());

    const char16_t* const names[] = {
        u"RECORDER.EXE",     // the registry's application path
        u"recorder.exe",     // ... whose key name compares without case
        u"ZXRECORDARGS.EXE", // the Windows form of a program beside the platform library
        u"zxrecordargs",     // that program's own name
        u"ZxRecordArgs.Exe",
        u"zxpathtool", // found on PATH
    };
    for (const char16_t* name : names) {
        SCOPED_TRACE(zx::toUtf8(name));
        DWORD exitCode = 99;
        EXPECT_EQ(DWORD(ERROR_SUCCESS),
                  runProgram(name, {zx::toUtf16(zx::toUtf8(name))}, &exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    // Exit code 0 alone could come from some other program of that name; one record for each of
    // the six names shows that the recorder itself ran every time.
    EXPECT_EQ(std::size(names), recorder.records().size());
}

TEST(ZxStartProgram, FailuresSayWhatWentWrong) {
    zxtest::TempFolder folder;
    const std::string notExecutable = folder.file("plain.txt");
    // The stream is a temporary, closed and flushed at the end of the statement. A file made this
    // way has no execute permission, which is the fault this case needs.
    std::ofstream(notExecutable) << "echo not run\n";
    const std::string noProgram = folder.file("noprogram");
    std::ofstream(noProgram) << "echo not run either\n";
    // With the execute permission given, only the content is left to stop the start: the text has
    // no `#!` line.
    std::filesystem::permissions(noProgram, std::filesystem::perms::owner_all);
    ProgramRecorder recorder; // so nothing the faults might start goes unnoticed

    struct Case {
        const char* what;
        std::u16string file;
        const char16_t* directory;
        DWORD error;
    };
    const Case cases[] = {
        {"unknown name", u"zx-no-such-program", nullptr, ERROR_FILE_NOT_FOUND},
        {"unknown Windows name", u"NOSUCHTOOL.EXE", nullptr, ERROR_FILE_NOT_FOUND},
        {"missing file", zx::toUtf16(folder.file("missing")), nullptr, ERROR_FILE_NOT_FOUND},
        {"not executable", zx::toUtf16(notExecutable), nullptr, ERROR_ACCESS_DENIED},
        // A text without an interpreter line is never handed to a shell.
        {"not a program", zx::toUtf16(noProgram), nullptr, ERROR_BAD_FORMAT},
        {"missing folder", recorderPath(), u"/zx-no-such-folder", ERROR_PATH_NOT_FOUND},
        {"empty name", u"", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD exitCode = 99;
        EXPECT_EQ(c.error, runProgram(c.file, {}, &exitCode, c.directory));
        // The initial 99 has to survive: a failed start leaves the caller's exit code as it was.
        EXPECT_EQ(99u, exitCode) << "nothing ran, so nothing was waited for";
    }
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER),
              ZxStartProgram(nullptr, nullptr, 0, nullptr, nullptr));
    // A null argument array is refused when the count is not 0; one argument is promised here and
    // none is given.
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER),
              ZxStartProgram(recorderPath().c_str(), nullptr, 1, nullptr, nullptr));
    // The null stands second, so checking just the first pointer would not be enough.
    const LPCWSTR withNull[] = {u"a", nullptr};
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER),
              ZxStartProgram(recorderPath().c_str(), withNull, 2, nullptr, nullptr));
    // Three of the failing calls name the real recorder: the missing folder, the null array and
    // the null entry. A record would show that the program ran although an error was returned.
    EXPECT_TRUE(recorder.records().empty());
}

} // namespace
