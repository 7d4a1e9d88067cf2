// The shell's default verb: the parameters text split into arguments by the run-time's rules,
// the verbs it accepts and its results.
#include "programrecorder.h"
#include "win/environment.h"
#include "win/shellapi.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zxtest::ProgramRecord;
using zxtest::ProgramRecorder;

// The result is an HINSTANCE in type only. As an integer it can be compared with 32, above which
// the start succeeded, and with the SE_ERR_ codes at or below it.
INT_PTR shellExecute(const char16_t* verb, const std::u16string& file, const char16_t* parameters) {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, verb, file.c_str(), parameters, nullptr, SW_HIDE));
}

TEST(ShellExecuteW, SplitsTheParametersByTheCommandLineRules) {
    struct Case {
        const char16_t* parameters;
        std::vector<std::string> arguments;
    };
    // Backslashes are special only in front of a quote: there each pair gives one backslash, and
    // an odd one left over makes the quote literal. The text a\\\"b (three backslashes) thus
    // becomes a\"b, while a\b\\c stays as it is. Inside quotes, a doubled quote gives one quote.
    const Case cases[] = {
        {u"", {}},
        {u"  \t ", {}},
        {u"a b\tc", {"a", "b", "c"}},
        {u"  lead and trail  ", {"lead", "and", "trail"}},
        {u"/s \"/path with spaces/zxqe.so\"", {"/s", "/path with spaces/zxqe.so"}},
        {u"a\"b c\"d", {"ab cd"}},
        {u"\"\"", {""}},
        {u"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
        {u"\\\"literal\\\"", {"\"literal\""}},
        {u"a\\\\\"b c\"", {"a\\b c"}},
        {u"a\\\\\\\"b", {"a\\\"b"}},
        {u"a\\b\\\\c", {"a\\b\\\\c"}},
        {u"trailing\\\\", {"trailing\\\\"}},
        {u"\"unclosed quote", {"unclosed quote"}},
        {u"$(id) ;|&", {"$(id)", ";|&"}},
    };
    ProgramRecorder recorder;
    const std::u16string program = zx::toUtf16(ProgramRecorder::program());
    // Each case starts the recorder with its number first, to find its record again.
    std::map<std::string, std::vector<std::string>> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string marker = "case" + std::to_string(i);
        // With the marker in front, even the cases without arguments pass one, so "case0 " must
        // arrive as the single argument case0.
        const std::u16string parameters = zx::toUtf16(marker) + u" " + cases[i].parameters;
        ASSERT_GT(shellExecute(nullptr, program, parameters.c_str()), 32) << marker;
        expected[marker] = cases[i].arguments;
    }
    // The programs run on their own, so their records may come in another order than the starts;
    // the marker, not the position, pairs a record with its case.
    const std::vector<ProgramRecord> records = recorder.waitForRecords(std::size(cases));
    ASSERT_EQ(std::size(cases), records.size());
    for (const ProgramRecord& record : records) {
        // Calling front() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(record.arguments.empty());
        const std::string marker = record.arguments.front();
        ASSERT_EQ(1u, expected.count(marker)) << marker;
        // The marker is left out of the comparison. In the message, substr(4) drops "case", so
        // "case12" leads back to cases[12].
        EXPECT_EQ(expected[marker],
                  std::vector<std::string>(record.arguments.begin() + 1, record.arguments.end()))
            << zx::toUtf8(cases[std::stoul(marker.substr(4))].parameters);
    }
}

TEST(ShellExecuteW, OnlyTheDefaultVerbStartsAProgram) {
    ProgramRecorder recorder;
    recorder.registerAs(u"TOOL.EXE");
    // The cast gives the list a single element type; a bare nullptr beside the literals would not
    // compile.
    for (const char16_t* verb : {static_cast<const char16_t*>(nullptr), u"", u"open", u"OPEN"})
        EXPECT_GT(shellExecute(verb, u"TOOL.EXE", u"/s"), 32);
    for (const char16_t* verb : {u"print", u"runas", u"edit"}) {
        // Cleared in each round, so that an error left by the round before cannot satisfy the
        // check below.
        SetLastError(0);
        EXPECT_EQ(SE_ERR_NOASSOC, shellExecute(verb, u"TOOL.EXE", u"/s"));
        EXPECT_EQ(DWORD(ERROR_NO_ASSOCIATION), GetLastError());
    }
    EXPECT_EQ(4u, recorder.waitForRecords(4).size());
}

TEST(ShellExecuteW, AMissingProgramIsReported) {
    SetLastError(0);
    EXPECT_EQ(SE_ERR_FNF, shellExecute(nullptr, u"NOSUCHTOOL.EXE", u"/s x"));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(SE_ERR_FNF, shellExecute(nullptr, u"", nullptr));
    SetLastError(0);
    // The program exists, as the first test starts it, so the missing start folder alone must
    // account for the different code. The helper has no folder parameter, hence the direct call.
    EXPECT_EQ(SE_ERR_PNF, reinterpret_cast<INT_PTR>(ShellExecuteW(
                              nullptr, nullptr, zx::toUtf16(ProgramRecorder::program()).c_str(),
                              nullptr, u"/zx-no-such-folder", SW_HIDE)));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
}

} // namespace
