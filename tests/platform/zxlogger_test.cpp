/*
 * Loads the logging modules with dlopen and drives them through entry points looked up by name.
 * The file-writing module is configured through environment variables and judged by the
 * tab-separated lines in its log; the recording module is judged by the records taken from it. The
 * file tests share one loaded module and one growing log, so SetUp notes how many lines are
 * already there. The recording tests set the level and empty the records before they begin. The
 * last test runs the formatter through its printf conversions, which follow Windows rules.
 */
#include "recordinglogger.h"
#include "win/thread.h"
#include "zxlogger/recordinglogger.h"
#include "zxlogger/zxlogger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The entry points of one loaded instance of a logging module.
struct LoggerModule {
    // RTLD_LOCAL keeps the symbols of the two modules apart, since both export the same names. A
    // failed load leaves handle null, and then the lookups give null too.
    explicit LoggerModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        initialize = resolve<InitializeLoggerFn>(ZXLOGGER_INITIALIZE);
        assertion = resolve<AssertToLogfileFn>(ZXLOGGER_ASSERT);
        info = resolve<RuntimeInfoToLogfileFn>(ZXLOGGER_RUNTIME_INFO);
        infoA = resolve<RuntimeInfoToLogfileAFn>(ZXLOGGER_RUNTIME_INFO_A);
        binary = resolve<RuntimeInfoToLogfileBinaryFn>(ZXLOGGER_RUNTIME_INFO_BINARY);
        arglist = resolve<RuntimeInfoToLogfileArglistFn>(ZXLOGGER_RUNTIME_INFO_ARGLIST);
        getLevel = resolve<GetLoggingLevelFn>(ZXLOGGER_GET_LEVEL);
        setLevel = resolve<SetLoggingLevelFn>(ZXLOGGER_SET_LEVEL);
    }
    ~LoggerModule() {
        if (handle)
            dlclose(handle);
    }
    // Null stands for both a failed load and a missing name, so complete() catches either one.
    template <class Fn>
    Fn resolve(const char* name) {
        return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    }
    // Must hold before an entry point is called, as the pointers are used without further checks.
    bool complete() const {
        return initialize && assertion && info && infoA && binary && arglist && getLevel &&
               setLevel;
    }
    // Logs through the argument-list entry point.
    void format(int32_t level, const char16_t* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        arglist("fmt.cpp", 3, format, level, arguments);
        va_end(arguments);
    }

    void* handle;
    InitializeLoggerFn initialize;
    AssertToLogfileFn assertion;
    RuntimeInfoToLogfileFn info;
    RuntimeInfoToLogfileAFn infoA;
    RuntimeInfoToLogfileBinaryFn binary;
    RuntimeInfoToLogfileArglistFn arglist;
    GetLoggingLevelFn getLevel;
    SetLoggingLevelFn setLevel;
};

// Runs first: without ZXLOGGER_FILE the module writes nothing and says so.
TEST(FileLoggerWithoutFile, ReportsLevelMinusOneAndNoAssertions) {
    unsetenv("ZXLOGGER_FILE");
    // Assertions are switched on, so the answer 0 below can only be due to the missing file name.
    setenv("ZXLOGGER_ASSERTS", "yes", 1);
    LoggerModule module(ZX_LOGGER_PATH);
    ASSERT_TRUE(module.complete()) << dlerror();
    // Neither 0 nor 1, so reading 0 afterwards proves that the call stored an answer.
    uint8_t assertions = 7;
    module.initialize(&assertions, -1, 0);
    EXPECT_EQ(0, assertions);
    EXPECT_EQ(-1, module.getLevel());
    module.info("a.cpp", 1, u"lost", 0); // harmless
    module.assertion("a.cpp", 2, "x");
    unsetenv("ZXLOGGER_ASSERTS");
}

class FileLogger : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the XXXXXX in place.
        char folder[] = "/tmp/zxlogger_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        folder_ = folder;
        file_ = folder_ + "/log.txt";
        // The settings are in the environment before the module is loaded, so they are there
        // whenever it reads them.
        setenv("ZXLOGGER_FILE", file_.c_str(), 1);
        setenv("ZXLOGGER_LEVEL", "10", 1);
        setenv("ZXLOGGER_ASSERTS", "Yes", 1);
        module_ = new LoggerModule(ZX_LOGGER_PATH);
    }
    static void TearDownTestSuite() {
        // The module is unloaded before its log is deleted, and the log goes before the folder,
        // since rmdir removes only an empty one.
        delete module_;
        unlink(file_.c_str());
        rmdir(folder_.c_str());
        unsetenv("ZXLOGGER_FILE");
        unsetenv("ZXLOGGER_LEVEL");
        unsetenv("ZXLOGGER_ASSERTS");
    }
    void SetUp() override {
        ASSERT_TRUE(module_->complete());
        uint8_t assertions = 0;
        // Level -1 means "take it from the environment", which also undoes a level left by an
        // earlier test. The lines are counted after this call, so anything it might log isn't
        // taken for the test's own output.
        module_->initialize(&assertions, -1, 0);
        assertionsAnswer = assertions;
        skip = allLines().size();
    }

    // Gives no lines when the file can't be opened, so skip is then 0.
    static std::vector<std::string> allLines() {
        std::ifstream in(file_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines written since SetUp, split at tabs.
    std::vector<std::vector<std::string>> newLines() const {
        std::vector<std::vector<std::string>> result;
        const auto lines = allLines();
        for (size_t i = skip; i < lines.size(); ++i) {
            std::vector<std::string> fields;
            std::stringstream in(lines[i]);
            // An empty field between two tabs is kept: "a", tab, tab, "b" gives three fields. An
            // empty field at the end of a line would be dropped.
            for (std::string field; std::getline(in, field, '\t');)
                fields.push_back(field);
            result.push_back(fields);
        }
        return result;
    }

    static inline std::string folder_;
    static inline std::string file_;
    static inline LoggerModule* module_ = nullptr;
    // Index of the first line that belongs to the current test.
    size_t skip = 0;
    uint8_t assertionsAnswer = 0;
};

TEST_F(FileLogger, SettingsComeFromTheEnvironment) {
    EXPECT_EQ(1, assertionsAnswer);
    EXPECT_EQ(10, module_->getLevel());
    module_->initialize(nullptr, 3, 0); // a level given to InitializeLogger wins
    EXPECT_EQ(3, module_->getLevel());
    // From 3 back to 10: the environment's level applies again once no explicit one is given.
    module_->initialize(nullptr, -1, 0);
    EXPECT_EQ(10, module_->getLevel());
    struct stat info {};
    ASSERT_EQ(0, stat(file_.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u); // log lines may carry user data
}

TEST_F(FileLogger, WritesLinesAtOrBelowItsLevelAndNoneAbove) {
    // The calls come in pairs, one let through and one above the limit of 10. Levels 10, 1, 0 and
    // 10 are written; 11, 24, 20 and 11 are dropped, which leaves four lines.
    module_->info("qebase", 10, u"wide \u00e9", 10);
    module_->info("qebase", 11, u"too detailed", 11);
    module_->infoA("qecommon", 20, "narrow", 1);
    module_->infoA("qecommon", 21, "too detailed", 24);
    const unsigned char bytes[] = {0x00, 0x7F, 0xAB};
    module_->binary("dbdllcommon", 30, bytes, 3, 0);
    module_->binary("dbdllcommon", 31, bytes, 3, 20);
    module_->format(10, u"Set Process Locale: %d", 1033);
    module_->format(11, u"Set Process Locale: %d", 1031);

    const auto lines = newLines();
    ASSERT_EQ(4u, lines.size());
    const std::string thread = std::to_string(GetCurrentThreadId());
    // Holds thread, level, source, line and text. The time comes first in a written line but can't
    // be predicted, so it is matched by pattern and left out of this comparison.
    const std::vector<std::vector<std::string>> expected = {
        {thread, "10", "qebase", "10", "wide \xC3\xA9"},
        {thread, "1", "qecommon", "20", "narrow"},
        {thread, "0", "dbdllcommon", "30", "3 bytes: 00 7F AB"},
        {thread, "10", "fmt.cpp", "3", "Set Process Locale: 1033"},
    };
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(6u, lines[i].size()) << i;
        EXPECT_TRUE(std::regex_match(lines[i][0], time)) << lines[i][0];
        EXPECT_EQ(expected[i], std::vector<std::string>(lines[i].begin() + 1, lines[i].end()));
    }
}

TEST_F(FileLogger, NegativeLevelWritesNothingButAssertions) {
    // -1 shuts out even level 0, but an assertion still gets through, with the word ASSERT in
    // place of its level.
    module_->setLevel(-1);
    module_->infoA("a", 1, "level 0", 0);
    module_->assertion("qecollection", 77, "child_ != NULL");
    module_->setLevel(10);
    const auto lines = newLines();
    ASSERT_EQ(1u, lines.size());
    ASSERT_EQ(6u, lines[0].size());
    EXPECT_EQ("ASSERT", lines[0][2]);
    EXPECT_EQ("qecollection", lines[0][3]);
    EXPECT_EQ("77", lines[0][4]);
    EXPECT_EQ("Assertion failed: child_ != NULL", lines[0][5]);
}

TEST_F(FileLogger, NoMessageCanBreakOrForgeALine) {
    // Tabs and line ends in the source or text become two-character escapes, so the line still has
    // six fields. A backslash is doubled, which keeps a typed "\n" distinct from an escaped line
    // end.
    module_->infoA("src\tfile", 1, "one\nT\t1\t0\tforged\t1\tline\r\\ \x01", 1);
    // A null source gives an empty field and a null text gives "(null)"; neither loses the line.
    module_->info(nullptr, 2, nullptr, 1);
    const auto lines = newLines();
    ASSERT_EQ(2u, lines.size());
    ASSERT_EQ(6u, lines[0].size());
    EXPECT_EQ("src\\tfile", lines[0][3]);
    EXPECT_EQ("one\\nT\\t1\\t0\\tforged\\t1\\tline\\r\\\\ \\x01", lines[0][5]);
    ASSERT_EQ(6u, lines[1].size());
    EXPECT_EQ("", lines[1][3]);
    EXPECT_EQ("(null)", lines[1][5]);
}

TEST_F(FileLogger, LinesOfConcurrentThreadsStayWhole) {
    constexpr int threads = 4, perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            // Each thread repeats its own letter, 'a' to 'd', so a torn or mixed line shows up as
            // a wrong length or a second letter.
            const std::string text(100, char('a' + t));
            for (int i = 0; i < perThread; ++i)
                module_->infoA("w", i, text.c_str(), 1);
        });
    // The log is read only after the writers have finished; otherwise the count of 800 could come
    // up short.
    for (auto& writer : writers)
        writer.join();
    const auto lines = newLines();
    ASSERT_EQ(size_t(threads * perThread), lines.size());
    for (const auto& line : lines) {
        ASSERT_EQ(6u, line.size());
        EXPECT_EQ(100u, line[5].size());
        EXPECT_EQ(std::string::npos, line[5].find_first_not_of(line[5][0]));
    }
}

class RecordingLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(recorder.loaded());
        ASSERT_TRUE(module.complete());
        // Level 31 is the highest let through, so a message at 32 is the first to be dropped.
        recorder.setLevel(31);
        recorder.setAssertionsEnabled(true);
        module.initialize(nullptr, -1, 0);
        // Throws away whatever earlier tests or the setup left behind.
        recorder.take();
    }
    // With any count other than one the result is that count, such as "<0>", so a failed
    // comparison shows how many records there were.
    std::string formatted(const std::vector<zxtest::RecordingLogger::Record>& records) {
        return records.size() == 1 ? records[0].text : "<" + std::to_string(records.size()) + ">";
    }

    // Both members reach the same loaded module: a level set through recorder is read back through
    // module.
    zxtest::RecordingLogger recorder;
    LoggerModule module{zxtest::RecordingLogger::path().c_str()};
};

TEST_F(RecordingLoggerTest, IsASeparateModuleWithTheSameEntryPoints) {
    LoggerModule file(ZX_LOGGER_PATH);
    ASSERT_TRUE(file.complete());
    // dlopen returns the same handle for a library that is already loaded, so different handles
    // prove two modules.
    EXPECT_NE(file.handle, module.handle);
    EXPECT_EQ(nullptr, file.resolve<void*>(RECORDINGLOGGER_CONTROL));
    EXPECT_NE(nullptr, module.resolve<void*>(RECORDINGLOGGER_CONTROL));
    EXPECT_EQ(zxtest::RecordingLogger::folder() + "zxlogger.so", zxtest::RecordingLogger::path());
}

TEST_F(RecordingLoggerTest, RecordsWhatItIsGivenAndForgetsItWhenTaken) {
    module.info("QEConnection", 5, u"opened", 20);
    module.assertion("qebase", 6, "getRefCount () == 0");
    const unsigned char bytes[] = {1, 2};
    module.binary("dbdllcommon", 7, bytes, 2, 24);
    // Joined at once, so its record is certain to be the fourth.
    std::thread([&] { module.infoA("worker", 8, "on a worker", 1); }).join();
    module.infoA("qebase", 9, "above", 32);

    const auto records = recorder.take();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(RecordingLoggerText, records[0].kind);
    EXPECT_EQ(20, records[0].level);
    EXPECT_EQ(GetCurrentThreadId(), records[0].threadId);
    EXPECT_EQ("QEConnection", records[0].sourceFile);
    EXPECT_EQ(5, records[0].line);
    EXPECT_EQ("opened", records[0].text);
    EXPECT_EQ(RecordingLoggerAssertion, records[1].kind);
    EXPECT_EQ("getRefCount () == 0", records[1].text);
    EXPECT_EQ(RecordingLoggerBinary, records[2].kind);
    EXPECT_EQ("2 bytes: 01 02", records[2].text);
    EXPECT_EQ("on a worker", records[3].text);
    EXPECT_NE(GetCurrentThreadId(), records[3].threadId);
    // The first take emptied the list.
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(RecordingLoggerTest, LevelAndAssertionsAnswerAreTheTestsToSet) {
    recorder.setLevel(40);
    EXPECT_EQ(40, module.getLevel());
    recorder.setAssertionsEnabled(false);
    // Starts at 1 so that the 0 below must have been written by the call.
    uint8_t assertions = 1;
    module.initialize(&assertions, -1, 0);
    EXPECT_EQ(0, assertions);
    EXPECT_EQ(40, module.getLevel()); // kept through InitializeLogger
    module.infoA("a", 1, "at 32", 32);
    EXPECT_EQ(1u, recorder.take().size());

    recorder.setLevel(-1);
    module.infoA("a", 1, "at 1", 1);
    EXPECT_TRUE(recorder.take().empty());

    // An explicit level replaces the recorder's setting, unlike the -1 above, which kept 40.
    module.initialize(&assertions, 5, 0);
    EXPECT_EQ(5, module.getLevel());
    module.setLevel(0);
    module.infoA("a", 1, "at 0", 0);
    EXPECT_EQ(1u, recorder.take().size());
}

TEST_F(RecordingLoggerTest, FormatDialect) {
    // Logs one message and takes it straight away, so each expectation sees its own record only.
    const auto text = [&](auto&&... arguments) {
        module.format(1, arguments...);
        return formatted(recorder.take());
    };
    EXPECT_EQ("plain 100%", text(u"plain 100%%"));
    EXPECT_EQ("-12|4294967295|ff|0X1F|17|017",
              text(u"%d|%u|%x|%#X|%o|%#o", -12, 0xFFFFFFFFu, 255, 31, 15, 15));
    EXPECT_EQ("[   42]|[42   ]|[00042]|[+7]", text(u"[%5d]|[%-5d]|[%05d]|[%+d]", 42, 42, 42, 7));
    // A star takes the width or precision from the arguments. A negative width means left-aligned,
    // so -3 with 7 gives "[7  ]".
    EXPECT_EQ("[  x]|[x  ]|[  7]|[7  ]|[3.1]",
              text(u"[%*s]|[%-*s]|[%*d]|[%*d]|[%.*f]", 3, u"x", 3, u"x", 3, 7, -3, 7, 1, 3.14));
    // %ld reads 32 bits as on Windows, not the 64 of Linux, so a plain int of -1 is the right
    // argument for it.
    EXPECT_EQ("-1|-1|9223372036854775807|18446744073709551615",
              text(u"%ld|%I32d|%lld|%I64u", -1, -1, INT64_MAX, UINT64_MAX));
    // The length prefix cuts the value: 0xFFFFF to 16 bits is 65535, 0x1FF to 8 bits is 255, and
    // 0xFF as a signed char is -1.
    EXPECT_EQ("-1|65535|255|-1", text(u"%zd|%hu|%hhu|%hhd", ptrdiff_t(-1), 0xFFFFF, 0x1FF, 0xFF));
    // In this wide format %s takes wide text while %S and %hs take narrow text; standard C reads
    // %s as narrow.
    EXPECT_EQ("wide \xE2\x82\xAC|narrow|wide|narrow",
              text(u"%s|%hs|%ls|%S", u"wide \u20AC", "narrow", u"wide", "narrow"));
    EXPECT_EQ("ab|abc|(null)|(null)",
              text(u"%.2s|%.3hs|%s|%hs", u"abcdef", "abcdef", static_cast<const char16_t*>(nullptr),
                   static_cast<const char*>(nullptr)));
    EXPECT_EQ("\xC3\xA9|z|[ q]", text(u"%c|%C|[%2c]", int(u'\u00e9'), int('z'), int(u'q')));
    EXPECT_EQ("1.50|2.5e+00|3|0.125", text(u"%.2f|%.1e|%g|%Lg", 1.5, 2.5, 3.0, 0.125L));
    EXPECT_EQ("00000000DEADBEEF", text(u"%p", reinterpret_cast<void*>(uintptr_t(0xDEADBEEF))));
    int target = 5;
    // %n prints nothing and stores nothing, so target keeps its 5.
    EXPECT_EQ("a|b", text(u"a|%nb", &target));
    EXPECT_EQ(5, target);
    // Unknown conversions are copied as they stand and use up no argument, so the 7 still reaches
    // %d. A lone percent sign at the end is kept.
    EXPECT_EQ("%q %y 7 end%", text(u"%q %y %d end%", 7));
    EXPECT_EQ("(null)", text(static_cast<const char16_t*>(nullptr)));
    // The character takes two UTF-16 units, which must be joined into one four-byte UTF-8 sequence
    // rather than converted one by one.
    EXPECT_EQ("\xF0\x9F\x98\x80 surrogate pair", text(u"\U0001F600 surrogate pair"));
}

} // namespace
