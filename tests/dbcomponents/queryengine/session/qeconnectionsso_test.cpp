// Single sign-on at logon: when the logon asks for it ("SSOKEY"), the configuration allows it
// (UseDBUSERInsteadOfSSO) and the session keeps a report-server session manager, the current
// user's stored credentials reach the driver as "UserID" and "Password" after the connection's
// own properties; a user without "DBUSER" cannot log on; every other gap is silent. Which branch
// a logon takes shows in what the fake driver receives. The configuration option belongs to the
// process, so the rows that need it on run in a child process with a configuration file.
#include "connectiontesting.h"

#include "childprocess.h"
#include "ikzxorbitanesessionmanager.h"
#include "kzxorbitanesessionmanager.h"
#include "standintesting.h"
#include "tempfolder.h"
#include "win/environment.h"

#include <fstream>
#include <sstream>

namespace {

using zxtest::utf16Of;
using zxtest::utf8Of;

// Decides for each row of a table whether a logon swaps its single sign-on request for stored
// credentials, and checks the outcome at the driver. A row is turned into a report server by
// makeReportServer, then runRow puts that on the session, sets the logon properties, opens the
// connection and compares the recorded logon with the row. SingleSignOn runs a row directly when
// the option is off and otherwise passes its index to ssoRowConfigured in a new process. There the
// configuration has to be named before the engine starts.
enum class UseSso { Absent, False, FalseText, ZeroText, TrueText };
// EngineManager: the engine's own session manager holding a session with the SDK interface.
enum class Manager { None, NoSession, FailingSession, PlainSession, SdkSession, EngineManager };
// Failing and FalseResult still have a user set and differ only in what the lookup returns, while
// Null has none at all.
enum class User { Present, Failing, FalseResult, Null };
// Empty stores DBUSER as an empty string and Missing stores nothing. The two must be refused
// alike.
enum class StoredUser { Present, Empty, Missing };

struct SsoRow {
    const char* name;
    const char16_t* ssoKey; // null: no "SSOKEY"
    UseSso useSso;
    // Also decides where the row runs: true sends it to a child process, false keeps it in the
    // test's own.
    bool configured; // UseDBUSERInsteadOfSSO
    Manager manager;
    User user;
    StoredUser storedUser;
    bool ownPassword; // the connection has a "Password" of its own
    // What the driver receives (passwords shown as "*"); empty: no logon reaches it.
    const char16_t* received;
};

// SSOKEY is not in the text: once the credentials are applied, the request itself is taken out and
// does not reach the driver.
constexpr const char16_t* kApplied = u"Server=srv;UserID=dbu;Password=*";

// Each row after the first changes exactly one input of the first, so a failure points at one
// condition. Where sign-on does not apply, the driver still gets the properties as the client set
// them, SSOKEY included. A row's position is its test name and the child's argument, so inserting
// a row renumbers those behind it.
const SsoRow kRows[] = {
    {"applies: the stored credentials follow the connection's own", u"K", UseSso::Absent, true,
     Manager::SdkSession, User::Present, StoredUser::Present, false, kApplied},
    {"applies through the engine's own session manager", u"K", UseSso::Absent, true,
     Manager::EngineManager, User::Present, StoredUser::Present, false, kApplied},
    {"a UseSSO that is true applies and is taken out", u"K", UseSso::TrueText, true,
     Manager::SdkSession, User::Present, StoredUser::Present, false, kApplied},
    {"a Password of the connection's own stays in front", u"K", UseSso::Absent, true,
     Manager::SdkSession, User::Present, StoredUser::Present, true,
     u"Server=srv;Password=*;UserID=dbu;Password=*"},
    {"an empty SSOKEY asks for nothing", u"", UseSso::Absent, true, Manager::SdkSession,
     User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY="},
    {"no SSOKEY asks for nothing", nullptr, UseSso::Absent, true, Manager::SdkSession,
     User::Present, StoredUser::Present, false, u"Server=srv"},
    {"UseSSO false turns it off", u"K", UseSso::False, true, Manager::SdkSession, User::Present,
     StoredUser::Present, false, u"Server=srv;SSOKEY=K;UseSSO=FALSE"},
    {"UseSSO \"False\" (a connection string's text) turns it off", u"K", UseSso::FalseText, true,
     Manager::SdkSession, User::Present, StoredUser::Present, false,
     u"Server=srv;SSOKEY=K;UseSSO=False"},
    {"UseSSO \"0\" turns it off", u"K", UseSso::ZeroText, true, Manager::SdkSession,
     User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY=K;UseSSO=0"},
    {"not configured: no lookup", u"K", UseSso::Absent, false, Manager::SdkSession,
     User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"no session manager: no lookup", u"K", UseSso::Absent, true, Manager::None, User::Present,
     StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"a manager without a report-server session is silent", u"K", UseSso::Absent, true,
     Manager::NoSession, User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"a manager whose session fails is silent", u"K", UseSso::Absent, true,
     Manager::FailingSession, User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"a session without the SDK interface is silent", u"K", UseSso::Absent, true,
     Manager::PlainSession, User::Present, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"a failing current user is silent", u"K", UseSso::Absent, true, Manager::SdkSession,
     User::Failing, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"a current user given with S_FALSE is silent", u"K", UseSso::Absent, true,
     Manager::SdkSession, User::FalseResult, StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"no current user is silent", u"K", UseSso::Absent, true, Manager::SdkSession, User::Null,
     StoredUser::Present, false, u"Server=srv;SSOKEY=K"},
    {"an empty DBUSER refuses the logon", u"K", UseSso::Absent, true, Manager::SdkSession,
     User::Present, StoredUser::Empty, false, u""},
    {"a missing DBUSER refuses the logon", u"K", UseSso::Absent, true, Manager::SdkSession,
     User::Present, StoredUser::Missing, false, u""},
};

// The report server of the row: its session manager (none for Manager::None).
CComPtr<IKZXOrbitaneSessionManager> makeReportServer(const SsoRow& row) {
    if (row.manager == Manager::None)
        return nullptr;
    // For NoSession this manager is the whole setup: it exists, but no report session was put into
    // it.
    auto manager = zxtest::createStandIn<IKZXOrbitaneSessionManager>(CLSID_ZxStandInSessionManager);
    if (!manager || row.manager == Manager::NoSession)
        return manager;
    if (row.manager == Manager::FailingSession) {
        // Here the getter itself reports an error, unlike NoSession, where it has nothing to give.
        zxtest::setStandInResult(manager, u"get_OrbitaneSession", E_FAIL);
        return manager;
    }
    auto session = zxtest::createStandIn(row.manager == Manager::PlainSession
                                             ? CLSID_ZxStandInPlainOrbitaneSession
                                             : CLSID_ZxStandInOrbitaneSession);
    if (row.manager == Manager::EngineManager) {
        // Cleared before its address is passed on, since CComPtr expects to be empty then and
        // would otherwise lose the reference it holds.
        manager = nullptr;
        EXPECT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
        EXPECT_EQ(S_OK, manager->put_OrbitaneSession(session));
    } else {
        zxtest::setStandInValue(manager, u"OrbitaneSession", CComVariant(session.p));
    }
    auto user = zxtest::createStandIn(CLSID_ZxStandInUserInfo);
    // Skipped for Null, so the session has no current user to give.
    if (row.user != User::Null)
        zxtest::setStandInValue(session, u"CurrentUser", CComVariant(user.p));
    if (row.user == User::Failing)
        zxtest::setStandInResult(session, u"GetCurrentUserInfo", E_FAIL);
    // S_FALSE counts as success for the SUCCEEDED macro, and a user is set as well. The row
    // therefore tells a check for exactly S_OK from a looser one.
    if (row.user == User::FalseResult)
        zxtest::setStandInResult(session, u"GetCurrentUserInfo", S_FALSE);
    // DBPASS is set in every case, so a refusal depends on DBUSER alone.
    if (row.storedUser != StoredUser::Missing)
        zxtest::setStandInValue(user, u"DBUSER",
                                CComVariant(row.storedUser == StoredUser::Present ? u"dbu" : u""));
    zxtest::setStandInValue(user, u"DBPASS", CComVariant(u"dbp"));
    return manager;
}

// The boolean and the text are separate cases because both reach the driver in their own form: a
// false variant shows as FALSE, the text as False, just as it was written.
CComVariant useSsoValue(UseSso useSso) {
    switch (useSso) {
    case UseSso::False:
        return CComVariant(false);
    case UseSso::FalseText:
        return CComVariant(u"False");
    case UseSso::ZeroText:
        return CComVariant(u"0");
    case UseSso::TrueText:
        return CComVariant(u"True");
    case UseSso::Absent:
        break;
    }
    // Absent has no value; runRow does not add the property at all for such a row.
    return CComVariant();
}

// Logs the row's connection on through the fake and describes every way the outcome differs
// from the row's; empty when it matches.
std::string runRow(const SsoRow& row, IQESession* session, const FakeDriver& fake) {
    std::ostringstream failures;
    const auto expect = [&](bool ok, const std::string& what) {
        if (!ok)
            failures << "  " << what << "\n";
    };
    // Rows share one fake, so calls left by an earlier row would spoil the count of logons below.
    fake.reset();
    CComPtr<IKZXOrbitaneSessionManager> manager = makeReportServer(row);
    if (manager)
        expect(session->put_OrbitaneSessionManager(manager) == S_OK, "the manager is kept");

    CComPtr<IQEConnection> connection;
    session->CreateConnection(&connection);
    if (!connection)
        return "no connection";
    CComBSTR driver(u"zxdb_fake.dll");
    connection->put_DatabaseDLL(driver);
    // Properties reach the driver in the order they are added here: Server, the own Password,
    // SSOKEY, UseSSO. The expected texts rely on it.
    zxtest::setLogonProperty(connection, session, u"Server", CComVariant(u"srv"));
    if (row.ownPassword) {
        CComPtr<IQEProperties> properties;
        connection->get_LogonProperties(&properties);
        CComPtr<IQEProperty> password;
        zxtest::addProperty(properties, session, u"Password", CComVariant(u"own"), &password);
        // Added through the collection and not with setLogonProperty, because the property object
        // is needed to mark it as a password.
        if (password)
            password->put_Attributes(QEPropAttribute_Password);
    }
    // Null leaves the property out, while an empty string still adds it and shows up at the driver
    // as "SSOKEY=". Neither asks for sign-on.
    if (row.ssoKey)
        zxtest::setLogonProperty(connection, session, u"SSOKEY", CComVariant(row.ssoKey));
    if (row.useSso != UseSso::Absent)
        zxtest::setLogonProperty(connection, session, u"UseSSO", useSsoValue(row.useSso));
    CComPtr<zxtest::EventRecorder> events = zxtest::EventRecorder::adviseOn(connection);

    const HRESULT opened = connection->Open(QEOpenConnection_Default);
    // Taken directly after Open, before another call can replace the error information.
    const zxtest::Raised raised = zxtest::takeRaised();
    // Opening is the result of neither outcome, so a getter that writes nothing fails in both
    // branches.
    QEConnectionStateEnum state = QEConnectionOpening;
    connection->get_State(&state);
    const std::vector<FakeDriver::Call> logons = fake.callsTo("DbLogonServer2");
    const std::u16string expected = row.received;
    // An empty text in the row stands for refusal: Open has to fail with its own code and message
    // before the driver's logon is called.
    if (expected.empty()) {
        std::ostringstream text;
        text << std::hex << "Open gives 0x80049001, not 0x" << uint32_t(opened);
        expect(opened == ZX_HR(0x80049001u), text.str());
        expect(raised.message == u"Data Source Credentials DBUSER/DBPASS is not set",
               "message 297, not \"" + utf8Of(raised.message) + "\"");
        expect(state == QEConnectionClosed, "the connection stays closed");
        expect(logons.empty(), "no logon reaches the driver");
        expect(events->take() == std::vector<zxtest::ConnectionEvent>{{"WillConnect", -1},
                                                                      {"ConnectComplete",
                                                                       QEEventStatus_Error}},
               "WillConnect, then ConnectComplete(Error)");
    } else {
        std::ostringstream text;
        text << std::hex << "Open gives S_OK, not 0x" << uint32_t(opened);
        expect(opened == S_OK, text.str());
        expect(state == QEConnectionOpen, "the connection is open");
        expect(logons.size() == 1, "one logon reaches the driver");
        // Guards the index, since a wrong number of logons is noted and not fatal.
        if (logons.size() == 1) {
            expect(logons[0].text == expected, "the driver receives \"" + utf8Of(expected) +
                                                    "\", not \"" + utf8Of(logons[0].text) + "\"");
            // The driver is handed the manager as the address of its IUnknown. Without a manager
            // the cast keeps the null pointer, so the expected number is 0.
            const uint64_t object = uint64_t(uintptr_t(static_cast<IUnknown*>(manager.p)));
            expect(logons[0].logonObject == object,
                   manager ? "the manager is the logon's object value"
                           : "the logon has no object value without a manager");
        }
        connection->Close();
    }
    // The connection goes first, while the recorder that listens to it is still there.
    connection = nullptr;
    events = nullptr;
    return failures.str();
}

// The row (its index the argument) in a process whose configuration turns the option on.
ZX_TEST_CHILD(ssoRowConfigured) {
    // The arguments are the configuration's path and the row's index, in the order SingleSignOn
    // passes them.
    const size_t index = std::stoul(args.at(1));
    // Set before the engine module below is created, so that the engine finds the configuration
    // when it looks for it.
    SetEnvironmentVariableW(u"ZXConfig11", utf16Of(args.at(0)).c_str());
    std::string failures;
    {
        // Declared first in its own block, so it is destroyed last, after the session and
        // everything the row made.
        zxtest::EngineModule module;
        CComPtr<IQESession2> session;
        CQESession::CreateInstance(&session);
        // Checked on its own, because with the option off the row would fail with a misleading
        // difference in the logon text.
        if (!CQESession::getUseDBUSERInsteadOfSSO())
            failures += "  the configuration does not turn the option on\n";
        zxtest::setSessionProperty(session, u"DLL Search Path",
                                   CComVariant(zxtest::testDriverFolder()));
        const FakeDriver fake = zxtest::fakeDriver();
        failures += runRow(kRows[index], session, fake);
        // The session is released before the drivers kept loaded are let go, and both happen while
        // the module still exists.
        session = nullptr;
        DeleteKeepAliveDbDlls();
    }
    if (!failures.empty())
        std::fprintf(stderr, "%s:\n%s", kRows[index].name, failures.c_str());
    // The parent sees only this code: 0 for a match, 1 for any difference. The details are in the
    // error output.
    return failures.empty() ? 0 : 1;
}

class SingleSignOn : public zxtest::DriverConnectionTest,
                     public ::testing::WithParamInterface<size_t> {
protected:
    // The test objects are created by class id, so their classes have to be registered before a
    // row runs. A child process has a setup of its own and does not pass through here.
    void SetUp() override {
        DriverConnectionTest::SetUp();
        zxtest::registerStandIns();
    }
};

TEST_P(SingleSignOn, DecidesWhatTheDriverReceives) {
    const SsoRow& row = kRows[GetParam()];
    SCOPED_TRACE(row.name);
    if (!row.configured) {
        // This process must have the option off, or the row would test the wrong branch.
        ASSERT_FALSE(CQESession::getUseDBUSERInsteadOfSSO());
        EXPECT_EQ("", runRow(row, session_, fake_));
        return;
    }
    // Lives until the end of the test, which is after the wait, so the file is still there when
    // the child reads it.
    zxtest::TempFolder folder;
    const std::string configuration = folder.file("ZXConfig.xml");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the child starts.
    std::ofstream(configuration) << "<ZXConfig><UseDBUSERInsteadOfSSO/></ZXConfig>";
    zxtest::ChildProcess child("ssoRowConfigured", {configuration, std::to_string(GetParam())});
    EXPECT_EQ(0, child.wait()) << "see the child's output";
}

// The range leaves out its end, so with 19 rows the indices run from 0 to 18, and a new row is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Rows, SingleSignOn, ::testing::Range(size_t(0), std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. The rows' descriptions contain spaces, so the index is
                             // used and the description goes into the trace.
                             return "row" + std::to_string(row.param);
                         });

} // namespace
