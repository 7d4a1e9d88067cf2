// The logging facade over the recording logging module. The facade's state lasts as long as
// the process (a failed load is final), so every scenario runs in a process of its own.
#include "qeassert.h"
#include "qelogging.h"

#include "childchecks.h"
#include "childprocess.h"
#include "loggertesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::ChildChecks;
using zxtest::RecordingLogger;
using Record = zxtest::RecordingLogger::Record;

// Compares all the fields at once. Text is compared as narrow characters, so wide messages are
// expected in UTF-8.
bool isRecord(const Record& r, RecordingLoggerKind kind, int32_t level, const char* file,
              int32_t line, const std::string& text) {
    return r.kind == kind && r.level == level && r.sourceFile == file && r.line == line &&
           r.text == text;
}

// Every kind of call arrives once the module is loaded, and only while it is.
ZX_TEST_CHILD(forwardsCalls) {
    // Counts the failed checks of this process. The count is the child's return value, and the
    // parent test expects wait() to give 0.
    ChildChecks checks;
    RecordingLogger recorder;
    // Set above the cap on purpose: the module says 40, the facade reports 31, so level 31 passes
    // and 32 does not.
    recorder.setLevel(40);
    recorder.setAssertionsEnabled(true);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());

    UnloadLogger(); // nothing loaded yet: no effect
    LoadLogger(-1, 0);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded());
    ZX_CHILD_CHECK(checks, g_AssertionsEnabled.load());
    ZX_CHILD_CHECK(checks, GetCappedLoggingLevel() == 31);
    ZX_CHILD_CHECK(checks, IsLoggingLevelEnabled(31));
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(32));
    // take() returns the records and empties the list, so the indexes below start at the first
    // call made after this point.
    recorder.take();

    LogRuntimeInfo("qebase", 10, u"wide \u2713", 31);
    LogRuntimeInfo("qebase", 11, u"too detailed", 32);
    LogRuntimeInfoA("qecommon", 12, "narrow", 1);
    const unsigned char bytes[] = {0x01, 0xAB};
    LogRuntimeInfoBinary("dbdllcommon", 13, bytes, sizeof bytes, 20);
    LogRuntimeInfoFormat("QEConnection", 14, u"Set Process Locale: %d", 20, 1033);
    // Must stay directly above the failing assertion: the expected line is this one plus 1, and
    // anything put between the two breaks the check.
    const int32_t assertLine = __LINE__ + 1;
    QE_ASSERT(1 + 1 == 3);
    QE_ASSERT(1 + 1 == 2);
    const std::vector<Record> records = recorder.take();
    // Seven calls leave five records: the line at level 32 is filtered out and the assertion that
    // holds writes nothing. The condition also keeps the indexes below in range.
    if (ZX_CHILD_CHECK(checks, records.size() == 5)) {
        // The wide character U+2713 reaches the module as the UTF-8 bytes E2 9C 93.
        ZX_CHILD_CHECK(checks, isRecord(records[0], RecordingLoggerText, 31, "qebase", 10,
                                        "wide \xE2\x9C\x93"));
        ZX_CHILD_CHECK(checks,
                       isRecord(records[1], RecordingLoggerText, 1, "qecommon", 12, "narrow"));
        ZX_CHILD_CHECK(checks, isRecord(records[2], RecordingLoggerBinary, 20, "dbdllcommon", 13,
                                        "2 bytes: 01 AB"));
        ZX_CHILD_CHECK(checks, isRecord(records[3], RecordingLoggerText, 20, "QEConnection", 14,
                                        "Set Process Locale: 1033"));
        // An assertion arrives with level 0, the file name without its folder and the text of the
        // condition.
        ZX_CHILD_CHECK(checks, isRecord(records[4], RecordingLoggerAssertion, 0,
                                        "qelogging_test.cpp", assertLine, "1 + 1 == 3"));
    }

    // A negative level from the module enables nothing; 0 enables level 0 only.
    recorder.setLevel(-1);
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(1));
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(0));
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(-5));
    LogRuntimeInfo("qebase", 20, u"level 1", 1);
    // The new level counts at once, without another LoadLogger.
    recorder.setLevel(0);
    ZX_CHILD_CHECK(checks, IsLoggingLevelEnabled(0));
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(1));
    LogRuntimeInfo("qebase", 21, u"level 0", 0);
    // Covers both lines written since the last take(): level 1 was dropped while the module's
    // level was -1, and level 0 passed once it was 0.
    const std::vector<Record> levelled = recorder.take();
    ZX_CHILD_CHECK(checks, levelled.size() == 1 && levelled[0].text == "level 0");

    // Unloaded: nothing arrives, assertions are off; a later start-up loads it again.
    UnloadLogger();
    ZX_CHILD_CHECK(checks, !IsLoggerLoaded());
    ZX_CHILD_CHECK(checks, !g_AssertionsEnabled.load());
    ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(0));
    LogRuntimeInfo("qebase", 30, u"after unload", 0);
    // Called directly, without the enabled check of QE_ASSERT, to show that the function itself
    // drops the text when no module is loaded.
    AssertToLog("qebase", 31, "after unload");
    ZX_CHILD_CHECK(checks, recorder.take().empty());
    // Equal to the level of the line logged below, so this also checks that the limit itself is
    // included.
    recorder.setLevel(24);
    LoadLogger(-1, 0);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded());
    ZX_CHILD_CHECK(checks, g_AssertionsEnabled.load());
    LogRuntimeInfo("qebase", 32, u"loaded again", 24);
    const std::vector<Record> again = recorder.take();
    ZX_CHILD_CHECK(checks, again.size() == 1 && again[0].text == "loaded again");
    return checks.failures();
}

// The module's answer decides about assertions; while they are off, the condition is not even
// evaluated.
ZX_TEST_CHILD(assertionsOff) {
    ChildChecks checks;
    RecordingLogger recorder;
    recorder.setLevel(31);
    recorder.setAssertionsEnabled(false);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded());
    ZX_CHILD_CHECK(checks, !g_AssertionsEnabled.load());
    int evaluated = 0;
    // If the condition were evaluated, the counter would become 1 and the comparison would fail,
    // so both the counter and an extra record would give it away.
    QE_ASSERT(++evaluated == 0);
    QE_ASSERT(false);
    ZX_CHILD_CHECK(checks, evaluated == 0);
    LogRuntimeInfo("qebase", 1, u"logged", 1);
    const std::vector<Record> records = recorder.take();
    // The one text record shows that ordinary logging goes on while assertions are off, and that
    // neither QE_ASSERT got through.
    ZX_CHILD_CHECK(checks, records.size() == 1 && records[0].kind == RecordingLoggerText);
    return checks.failures();
}

// The order matters: loadWithValue treats Terminated and everything after it as accepted. A value
// that must be refused belongs before Terminated.
enum class LoggerValue {
    NoKey,
    NoValue,
    Dword,
    BinaryFolder,
    MultiStringFolder,
    Empty,
    Oversized,
    PathTooLong,
    NoSeparator,
    FolderWithoutModule,
    ModuleWithoutInitialize,
    // Values the facade accepts:
    Terminated,
    Unterminated,
    ExpandString,
    TextAfterTerminator,
};

// A folder spelled with "./" steps until it is `length` characters long (with its trailing '/').
std::u16string paddedFolder(const std::u16string& folder, size_t length) {
    std::u16string padded = folder;
    // Each step adds two characters and leaves the folder the same, so the result has the wanted
    // length or one less: for 250, a folder of 20 characters ends at 250 and one of 21 at 249. A
    // folder that is already longer comes back unchanged.
    while (padded.size() + 2 <= length) {
        padded += u"./";
    }
    return padded;
}

void storeLoggerValue(LoggerValue value) {
    const std::u16string folder = zxtest::recordingLoggerFolder();
    // The cases share the test's registry: start each without the reports key.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kReportsKey);
    switch (value) {
    case LoggerValue::NoKey:
        break;
    case LoggerValue::NoValue:
        // The key exists and holds a usable folder, but under another value name.
        zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, u"Other", folder);
        break;
    case LoggerValue::Dword: {
        const DWORD number = 1;
        zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue, REG_DWORD,
                                &number, sizeof number);
        break;
    }
    case LoggerValue::BinaryFolder:
        // Text in every respect but its type.
        zxtest::setLoggerFolder(folder, REG_BINARY);
        break;
    case LoggerValue::MultiStringFolder:
        // A string list ends with two nulls. The code appends one and c_str() supplies the other,
        // so the size counts both: a folder of 20 characters is stored as 22 characters, or 44
        // bytes.
        zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue, REG_MULTI_SZ,
                                (folder + u'\0').c_str(), (folder.size() + 2) * sizeof(char16_t));
        break;
    case LoggerValue::Empty:
        zxtest::setLoggerFolder(u"");
        break;
    case LoggerValue::Oversized:
        // Still names the real folder, so only the length can be the reason for refusing it.
        zxtest::setLoggerFolder(paddedFolder(folder, 300));
        break;
    case LoggerValue::PathTooLong:
        // 250 characters fit the value, but not the path with the module name.
        zxtest::setLoggerFolder(paddedFolder(folder, 250));
        break;
    case LoggerValue::NoSeparator:
        // Drops the trailing '/', which the facade expects to be part of the value.
        zxtest::setLoggerFolder(folder.substr(0, folder.size() - 1));
        break;
    case LoggerValue::FolderWithoutModule:
        zxtest::setLoggerFolder(folder + u"missing/");
        break;
    case LoggerValue::ModuleWithoutInitialize:
        zxtest::setLoggerFolder(zxtest::utf16(ZX_NOINIT_LOGGER_FOLDER "/"));
        break;
    case LoggerValue::Terminated:
        zxtest::setLoggerFolder(folder);
        break;
    case LoggerValue::Unterminated:
        zxtest::setLoggerFolder(folder, REG_SZ, false);
        break;
    case LoggerValue::ExpandString:
        zxtest::setLoggerFolder(folder, REG_EXPAND_SZ);
        break;
    case LoggerValue::TextAfterTerminator:
        // The embedded null ends the folder; the text after it is stored as well but must not
        // become part of the path.
        zxtest::setLoggerFolder(folder + u'\0' + u"ignored", REG_SZ);
        break;
    }
}

// Loads with the value stored as the case says; when loading fails, a later load does not try
// again, not even with a usable value.
ZX_TEST_CHILD(loadWithValue) {
    ChildChecks checks;
    // The case arrives as the number of its enumerator, written as text by the parent test.
    const auto value = LoggerValue(std::stoi(args.at(0)));
    const bool accepted = value >= LoggerValue::Terminated;
    RecordingLogger recorder;
    recorder.setAssertionsEnabled(true);
    storeLoggerValue(value);
    LoadLogger(-1, 0);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded() == accepted);
    if (!accepted) {
        // The value is now a good one, so if loading still fails, the cause is the earlier failure
        // and not what is stored.
        zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
        LoadLogger(-1, 0);
        ZX_CHILD_CHECK(checks, !IsLoggerLoaded());
        ZX_CHILD_CHECK(checks, !g_AssertionsEnabled.load());
        ZX_CHILD_CHECK(checks, !IsLoggingLevelEnabled(0));
        ZX_CHILD_CHECK(checks, GetCappedLoggingLevel() == 0);
    }
    LogRuntimeInfo("qebase", 1, u"line", 1);
    QE_ASSERT(false);
    // An accepted value gives two records, the line and the failed assertion; a refused one gives
    // none. No level is set here, so the recorder's initial level has to let level 1 through.
    ZX_CHILD_CHECK(checks, recorder.take().size() == (accepted ? 2u : 0u));
    return checks.failures();
}

TEST(LoggerFacade, ForwardsEveryCallAtAnEnabledLevelUntilUnloaded) {
    EXPECT_EQ(zxtest::ChildProcess("forwardsCalls").wait(), 0);
}

TEST(LoggerFacade, AssertionsStayOffUnlessTheModuleEnablesThem) {
    EXPECT_EQ(zxtest::ChildProcess("assertionsOff").wait(), 0);
}

TEST(LoggerFacade, CommonFilesValues) {
    // A new LoggerValue is tested only once it is listed here.
    const struct {
        LoggerValue value;
        const char* name;
    } cases[] = {
        {LoggerValue::NoKey, "no reports key"},
        {LoggerValue::NoValue, "no CommonFiles value"},
        {LoggerValue::Dword, "a number"},
        {LoggerValue::BinaryFolder, "the folder as binary data"},
        {LoggerValue::MultiStringFolder, "the folder as a string list"},
        {LoggerValue::Empty, "an empty folder"},
        {LoggerValue::Oversized, "a value longer than 260 characters"},
        {LoggerValue::PathTooLong, "a path longer than 259 characters"},
        {LoggerValue::NoSeparator, "a folder without its trailing separator"},
        {LoggerValue::FolderWithoutModule, "a folder without the module"},
        {LoggerValue::ModuleWithoutInitialize, "a module without InitializeLogger"},
        {LoggerValue::Terminated, "a string"},
        {LoggerValue::Unterminated, "a string stored without its terminator"},
        {LoggerValue::ExpandString, "an expandable string"},
        {LoggerValue::TextAfterTerminator, "a string with data after its terminator"},
    };
    for (const auto& c : cases) {
        // Every case needs its own process, because one failed load would make all later ones in
        // the same process fail too. The name tells which case went wrong.
        EXPECT_EQ(zxtest::ChildProcess("loadWithValue", {std::to_string(int(c.value))}).wait(), 0)
            << c.name;
    }
}

} // namespace
