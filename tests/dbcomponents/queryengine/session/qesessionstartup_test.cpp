// The process-wide start-up of the first session and the shut-down of the last one: the logging
// module they load and unload, and the options read from the configuration file and the
// registry. Which options a process ends up with depends on everything it did before, so each
// option case runs in a fresh process.
#include "configkeys.h"
#include "enginemodule.h"
#include "qelogging.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "childchecks.h"
#include "childprocess.h"
#include "recordinglogger.h"
#include "registryvalues.h"
#include "tempfolder.h"
#include "win/environment.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Both the text and the source file must match exactly, so the same words logged from elsewhere
// are not counted.
size_t countTexts(const std::vector<zxtest::RecordingLogger::Record>& records,
                  const std::string& text) {
    size_t n = 0;
    for (const auto& record : records)
        if (record.text == text && record.sourceFile == "QESession")
            ++n;
    return n;
}

// Two sessions overlap in each round, which separates the work of the first and last one from that
// of any session in between.
TEST(QESessionStartUp, TheFirstSessionStartsTheProcessOnceAndTheLastStopsItOnce) {
    zxtest::RecordingLogger logger;
    ASSERT_TRUE(logger.loaded());
    // The start-up looks for the logging module through this value, so it has to be written before
    // the first session is created.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue,
                            zx::toUtf16(zxtest::RecordingLogger::folder()));
    zxtest::EngineModule module;
    // Throws away what was logged so far, so the first round counts its own records only.
    logger.take();

    // The second round shows that start-up runs again after a shut-down, not just once in the life
    // of the process.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CComPtr<IQESession2> first, second;
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&first));
        EXPECT_TRUE(IsLoggerLoaded()) << "the start-up loads the logging module";
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&second));
        // The session that triggered the start-up goes first, which proves that the shut-down
        // waits for the last one alive and not for the one that began it.
        first = nullptr;
        EXPECT_TRUE(IsLoggerLoaded()) << "one session is still alive";
        auto records = logger.take();
        EXPECT_EQ(1u, countTexts(records, "Process start-up"));
        EXPECT_EQ(0u, countTexts(records, "Process shut-down"));

        second = nullptr;
        EXPECT_FALSE(IsLoggerLoaded()) << "the shut-down unloads it";
        records = logger.take();
        EXPECT_EQ(0u, countTexts(records, "Process start-up"));
        EXPECT_EQ(1u, countTexts(records, "Process shut-down"));
    }
}

// Creates one session and checks the process's options. Arguments: the configuration file
// ("" for none), then the expected UseLegacyShowSQL, UseDBUSERInsteadOfSSO and
// TrimTrailingSpace, each "0" or "1".
ZX_TEST_CHILD(startUpOptions) {
    zxtest::ChildChecks checks;
    // The arguments are indexed below, so a wrong number of them ends the child here with a
    // failure count.
    if (!ZX_CHILD_CHECK(checks, args.size() == 4))
        return checks.failures();
    // Set ahead of the first session, because the options are read during its start-up.
    SetEnvironmentVariableW(u"ZXConfig11", zx::toUtf16(args[0]).c_str());
    zxtest::EngineModule module;
    CComPtr<IQESession2> session;
    ZX_CHILD_CHECK(checks, CQESession::CreateInstance(&session) == S_OK);
    ZX_CHILD_CHECK(checks, CQESession::getUseLegacyShowSQL() == (args[1] == "1"));
    ZX_CHILD_CHECK(checks, CQESession::getUseDBUSERInsteadOfSSO() == (args[2] == "1"));
    ZX_CHILD_CHECK(checks, CQESession::getTrimTrailingSpace() == (args[3] == "1"));
    return checks.failures();
}

// One row gives the configuration to set up and the three option values expected from it.
struct OptionsCase {
    const char* name;
    const char* configuration; // file content; null: no file
    HKEY trimRoot;             // where "TrimTrailingSpace" is written; null: nowhere
    const char16_t* trimValue;
    bool useLegacyShowSQL;
    bool useDBUSERInsteadOfSSO;
    bool trimTrailingSpace;
};

// GoogleTest prints the parameter with this operator, so a failing case shows its name rather than
// raw bytes.
std::ostream& operator<<(std::ostream& out, const OptionsCase& c) {
    return out << c.name;
}

// Without any configuration only trimming is on. The file turns options on by the mere presence of
// an element: "0" and "no" as content still enable them. For trimming, the registry text "NO" or
// "No" switches it off, while "False" and "0" do not.
const OptionsCase kOptionsCases[] = {
    {"nothing configured", nullptr, nullptr, nullptr, false, false, true},
    {"an empty element turns its option on", "<ZXConfig><UseLegacyShowSQL/></ZXConfig>", nullptr,
     nullptr, true, false, true},
    {"element names match in any case and their content is not read",
     "<config><options><uselegacyshowsql>0</uselegacyshowsql>"
     "<USEDBUSERINSTEADOFSSO>no</USEDBUSERINSTEADOFSSO></options></config>",
     nullptr, nullptr, true, true, true},
    {"a file that is not well formed turns nothing on", "<ZXConfig><UseLegacyShowSQL></ZXConfig>",
     nullptr, nullptr, false, false, true},
    {"NO per user turns trimming off", nullptr, HKEY_CURRENT_USER, u"NO", false, false, false},
    {"No machine-wide turns trimming off", nullptr, HKEY_LOCAL_MACHINE, u"No", false, false, false},
    {"False leaves trimming on", nullptr, HKEY_CURRENT_USER, u"False", false, false, true},
    {"0 leaves trimming on", nullptr, HKEY_CURRENT_USER, u"0", false, false, true},
};

class QESessionStartUpOptions : public ::testing::TestWithParam<OptionsCase> {};

// The parent prepares the file and the registry, then leaves the reading and checking to a child
// that has not created a session yet.
TEST_P(QESessionStartUpOptions, AreReadByTheFirstSession) {
    const OptionsCase& c = GetParam();
    zxtest::TempFolder folder;
    // The path is passed on even if no file is written, so those cases run with a name that leads
    // to nothing.
    std::string configuration = folder.file("ZXConfig.xml");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the child opens it.
    if (c.configuration)
        std::ofstream(configuration) << c.configuration;
    if (c.trimRoot)
        zxtest::setRegistryText(c.trimRoot, kDatabaseOptionsKey, u"TrimTrailingSpace", c.trimValue);
    // The order has to match what the child expects: file, legacy SQL, DBUSER, trimming.
    zxtest::ChildProcess child("startUpOptions", {configuration, c.useLegacyShowSQL ? "1" : "0",
                                                  c.useDBUSERInsteadOfSSO ? "1" : "0",
                                                  c.trimTrailingSpace ? "1" : "0"});
    // The child returns its number of failed checks, so 0 means that all of them held.
    EXPECT_EQ(0, child.wait());
}

INSTANTIATE_TEST_SUITE_P(Cases, QESessionStartUpOptions, ::testing::ValuesIn(kOptionsCases));

} // namespace
