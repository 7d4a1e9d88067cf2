// The report-server session manager: the order in which it drives the report server's objects
// to log on (read off the stand-ins' call log), what it keeps, the token, the metadata session,
// and a session that uses it.
#include "kzxorbitanesessionmanager.h"
#include "logonoptionsconstant.h"
#include "standinfixture.h"

#include "configkeys.h"
#include "ikzxorbitanesdksession.h"
#include "registryvalues.h"
#include "win/utf.h"

#include <vector>

namespace {

using zxtest::utf8Of;

constexpr HRESULT kServerRefused = HRESULT(0x80047010);
constexpr HRESULT kServerNoOptions = HRESULT(0x80047001);
constexpr HRESULT kServerLast = HRESULT(0x8004704D);

struct Failure {
    const char16_t* member; // class-wide, "Kind.member"
    HRESULT result;
};

// One logon case. Other tests build a row just to pass inputs to logOnWith, which reads token to
// clientMode and ignores the name, failures, runResult, expected and log, so those tests plant
// their failures themselves.
struct LogonRow {
    const char* name;
    const char16_t* token;
    const char16_t* user;
    const char16_t* password; // null: none
    const char16_t* server;
    const char16_t* authentication;
    VARIANT_BOOL clientMode;
    std::vector<Failure> failures;
    LONG runResult; // what the interactive logon answers (0: its default)
    // Also tells whether a session must be kept: only S_OK does. S_FALSE is a success code too,
    // but stands for a cancelled logon that yields no session.
    HRESULT expected;
    // The report server's calls, "; "-joined; "C" stands for the default constant.
    const char16_t* log;
};

// Every case in the table starts with this call, so its count is the number of logons begun; 0
// shows that a session was had without one.
constexpr const char16_t* kCreate = u"ServerSessionMgr.Create";

// The cases follow the manager's choices. A token wins over everything else. Client mode without a
// password goes straight to the interactive logon; otherwise the logon with options is tried, or
// the plain one when the options cannot be made. If that fails, client mode with a password goes
// on to the interactive logon and any other mode ends in E_FAIL. In a log "*" marks a password
// that was given and nothing between the commas one that was not: (ann,*,srv,...) against
// (ann,,srv,...). An empty authentication type becomes secOrbitane, and an empty server or user
// name is not passed to the interactive logon.
const LogonRow kLogonRows[] = {
    {"a token comes before the logon information", u"tok", u"ann", u"pw", u"srv", u"",
     VARIANT_FALSE, {}, 0, S_OK, u"ServerSessionMgr.Create; ServerSessionMgr.LogonWithToken(tok)"},
    {"logon options with the constant, then the logon with them", u"", u"ann", u"pw", u"srv", u"",
     VARIANT_FALSE, {}, 0, S_OK,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,*,srv,secOrbitane,C)"},
    {"the given authentication type", u"", u"ann", u"pw", u"srv", u"secLDAP", VARIANT_FALSE, {}, 0,
     S_OK,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,*,srv,secLDAP,C)"},
    {"failing options: the plain logon", u"", u"ann", u"pw", u"srv", u"", VARIANT_FALSE,
     {{u"ServerSessionMgr.CreateLogonOptions", kServerNoOptions}}, 0, S_OK,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"ServerSessionMgr.Logon(ann,*,srv,secOrbitane)"},
    {"not a client: E_FAIL whatever the server said", u"", u"ann", u"pw", u"srv", u"",
     VARIANT_FALSE, {{u"ServerSessionMgr.LogonWithOptions", kServerLast}}, 0, E_FAIL,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,*,srv,secOrbitane,C)"},
    {"not a client, plain logon refused: E_FAIL", u"", u"ann", u"pw", u"srv", u"", VARIANT_FALSE,
     {{u"ServerSessionMgr.CreateLogonOptions", kServerNoOptions},
      {u"ServerSessionMgr.Logon", kServerRefused}},
     0, E_FAIL,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"ServerSessionMgr.Logon(ann,*,srv,secOrbitane)"},
    {"client mode with a password: the logon first", u"", u"ann", u"pw", u"srv", u"", VARIANT_TRUE,
     {}, 0, S_OK,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,*,srv,secOrbitane,C)"},
    {"client mode with a password: interactive after a failure", u"", u"ann", u"pw", u"srv", u"",
     VARIANT_TRUE, {{u"ServerSessionMgr.LogonWithOptions", kServerRefused}}, 0, S_OK,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,*,srv,secOrbitane,C); InteractiveLogon.Create; "
     u"InteractiveLogon.put_ServerName(srv); InteractiveLogon.put_UserName(ann); "
     u"InteractiveLogon.put_Authentication(secOrbitane); "
     u"InteractiveLogon.put_ClientIdentifier(C); InteractiveLogon.Run; "
     u"InteractiveLogon.get_Session"},
    {"client mode without a password: interactive at once, no password given to it", u"", u"ann",
     nullptr, u"srv", u"", VARIANT_TRUE, {}, 0, S_OK,
     u"ServerSessionMgr.Create; InteractiveLogon.Create; InteractiveLogon.put_ServerName(srv); "
     u"InteractiveLogon.put_UserName(ann); InteractiveLogon.put_Authentication(secOrbitane); "
     u"InteractiveLogon.put_ClientIdentifier(C); InteractiveLogon.Run; "
     u"InteractiveLogon.get_Session"},
    {"an empty password counts as none", u"", u"", u"", u"", u"", VARIANT_TRUE, {}, 0, S_OK,
     u"ServerSessionMgr.Create; InteractiveLogon.Create; "
     u"InteractiveLogon.put_Authentication(secOrbitane); "
     u"InteractiveLogon.put_ClientIdentifier(C); InteractiveLogon.Run; "
     u"InteractiveLogon.get_Session"},
    {"cancelled by the user: S_FALSE", u"", u"ann", nullptr, u"srv", u"", VARIANT_TRUE, {}, 2,
     S_FALSE,
     u"ServerSessionMgr.Create; InteractiveLogon.Create; InteractiveLogon.put_ServerName(srv); "
     u"InteractiveLogon.put_UserName(ann); InteractiveLogon.put_Authentication(secOrbitane); "
     u"InteractiveLogon.put_ClientIdentifier(C); InteractiveLogon.Run"},
    {"no interactive logon object: E_FAIL", u"", u"ann", nullptr, u"srv", u"", VARIANT_TRUE,
     {{u"InteractiveLogon.Create", REGDB_E_CLASSNOTREG}}, 0, E_FAIL,
     u"ServerSessionMgr.Create; InteractiveLogon.Create"},
    {"the interactive session's failure is returned", u"", u"ann", nullptr, u"srv", u"",
     VARIANT_TRUE, {{u"InteractiveLogon.get_Session", kServerRefused}}, 0, kServerRefused,
     u"ServerSessionMgr.Create; InteractiveLogon.Create; InteractiveLogon.put_ServerName(srv); "
     u"InteractiveLogon.put_UserName(ann); InteractiveLogon.put_Authentication(secOrbitane); "
     u"InteractiveLogon.put_ClientIdentifier(C); InteractiveLogon.Run; "
     u"InteractiveLogon.get_Session"},
    {"only VARIANT_TRUE is client mode", u"", u"ann", nullptr, u"srv", u"", VARIANT_BOOL(1),
     {{u"ServerSessionMgr.LogonWithOptions", kServerRefused}}, 0, E_FAIL,
     u"ServerSessionMgr.Create; ServerSessionMgr.CreateLogonOptions; "
     u"LogonOptions.put_ClientIdentifier(C); LogonOptions.get_ClientIdentifier; "
     u"ServerSessionMgr.LogonWithOptions(ann,,srv,secOrbitane,C)"},
    {"no report server: its failure", u"", u"ann", u"pw", u"srv", u"", VARIANT_FALSE,
     {{u"ServerSessionMgr.Create", REGDB_E_CLASSNOTREG}}, 0, REGDB_E_CLASSNOTREG,
     u"ServerSessionMgr.Create"},
};

// Puts the real constant in place of the "C" in an expected log. Only a "C" that is the sole or
// the last argument counts, as "(C)" or ",C)"; a plain search for the letter would also hit
// "Create" and "ClientIdentifier".
std::u16string withConstant(std::u16string text, std::u16string_view constant) {
    // The comma makes the replacement and the advance one loop body. With a constant of 23
    // characters, a match at 10 fills positions 11 to 33 and the search resumes at 33, so the
    // inserted text is not scanned again from its start.
    for (size_t at = text.find(u"(C)"); at != std::u16string::npos; at = text.find(u"(C)", at))
        text.replace(at + 1, 1, constant), at += constant.size();
    for (size_t at = text.find(u",C)"); at != std::u16string::npos; at = text.find(u",C)", at))
        text.replace(at + 1, 1, constant), at += constant.size();
    return text;
}

class SessionManagerTest : public zxtest::StandInTest {
protected:
    void SetUp() override {
        zxtest::StandInTest::SetUp();
        ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
        reportSession = zxtest::createStandIn(CLSID_ZxStandInOrbitaneSession);
        // The direct and the interactive logon yield the same object, so a test can check by
        // identity that the session came from a logon, whichever path was taken.
        setClassWide(u"ServerSessionMgr.Session", CComVariant(reportSession.p));
        setClassWide(u"InteractiveLogon.Session", CComVariant(reportSession.p));
    }

    // Keeps the calls of the three classes involved in logging on. Calls on the metadata service
    // are left out and are read separately by the test that needs them.
    static std::u16string reportServerLog() {
        return zxtest::standInLog(
            {u"ServerSessionMgr.", u"LogonOptions.", u"InteractiveLogon."});
    }
    // Only stores the inputs in the manager; no logon happens here. A failed ASSERT leaves this
    // helper but not the test that called it.
    void logOnWith(const LogonRow& row) {
        ASSERT_EQ(S_OK, manager->put_OrbitaneToken(CComBSTR(row.token)));
        // With a null row password this stays a null BSTR, while u"" gives an allocated empty one.
        // The table has a case for each, and both must count as no password.
        CComBSTR password;
        if (row.password)
            password = row.password;
        ASSERT_EQ(S_OK, manager->put_OrbitaneLogonInfo(CComBSTR(row.user), password,
                                                       CComBSTR(row.server),
                                                       CComBSTR(row.authentication)));
        ASSERT_EQ(S_OK, manager->put_ClientMode(row.clientMode));
    }
    bool connected() {
        // Starts as true so that a get_State that succeeds without writing its result is caught
        // where a test expects no connection.
        VARIANT_BOOL state = VARIANT_TRUE;
        EXPECT_EQ(S_OK, manager->get_State(&state));
        return state == VARIANT_TRUE;
    }

    CComPtr<IKZXOrbitaneSessionManager> manager;
    // Held by the fixture for the whole test, so the object stays alive for identity checks even
    // after a manager drops it.
    CComPtr<IUnknown> reportSession;
};

TEST_F(SessionManagerTest, LogsOnInTheOrderOfItsTable) {
    for (const LogonRow& row : kLogonRows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's calls and planted failures, and with them the sessions that
        // SetUp assigned, so both are assigned again below.
        zxtest::resetStandIns();
        setClassWide(u"ServerSessionMgr.Session", CComVariant(reportSession.p));
        setClassWide(u"InteractiveLogon.Session", CComVariant(reportSession.p));
        if (row.runResult != 0)
            setClassWide(u"InteractiveLogon.RunResult", CComVariant(int32_t(row.runResult)));
        for (const Failure& failure : row.failures)
            failClassWide(failure.member, failure.result);
        // A manager that kept the last row's session would not log on again and its log would be
        // empty. The pointer is also released first because CComPtr expects to be empty when its
        // address is passed for output.
        manager.Release();
        ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
        logOnWith(row);
        // Handing over the logon information must not connect by itself.
        EXPECT_FALSE(connected());

        CComPtr<IUnknown> got;
        // This call does the logon, so the log is read after it.
        EXPECT_EQ(row.expected, manager->get_OrbitaneSession(&got));
        // The whole text is compared, so an extra call, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(utf8Of(withConstant(row.log, kDefaultLogonOptionsConstant)),
                  utf8Of(reportServerLog()));
        // Compared with S_OK rather than tested with SUCCEEDED, because the cancelled case returns
        // S_FALSE and must leave neither a session nor a connected state.
        const bool kept = row.expected == S_OK;
        EXPECT_EQ(kept, got != nullptr);
        EXPECT_EQ(kept, connected());
        if (kept) {
            CComPtr<IUnknown> again;
            EXPECT_EQ(S_OK, manager->get_OrbitaneSession(&again));
            EXPECT_TRUE(IsSameObject(got, again));
            EXPECT_EQ(1, classWideCalls(kCreate)) << "kept: no second logon";
        }
    }
}

TEST_F(SessionManagerTest, TheConstantIsTheSettingsForBothUses) {
    constexpr char16_t kConfigured[] = u"Configured_Client_Value";
    // The manager already exists at this point, so the test also shows that the setting is not
    // fixed when the manager is created.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kLogonOptionsConstantValue,
                            kConfigured);
    // Pins the length of the built-in default, which the table's logs take from the same constant
    // and so could not notice changing.
    EXPECT_EQ(23u, std::u16string_view(kDefaultLogonOptionsConstant).size());
    // Refusing the logon with options in client mode sends the manager on to the interactive
    // logon, so a single request passes through both uses of the constant.
    failClassWide(u"ServerSessionMgr.LogonWithOptions", kServerRefused);
    logOnWith({"", u"", u"ann", u"pw", u"srv", u"", VARIANT_TRUE, {}, 0, S_OK, u""});
    CComPtr<IUnknown> got;
    ASSERT_EQ(S_OK, manager->get_OrbitaneSession(&got));
    const std::u16string log = reportServerLog();
    EXPECT_NE(std::u16string::npos,
              log.find(u"LogonOptions.put_ClientIdentifier(Configured_Client_Value)"));
    EXPECT_NE(std::u16string::npos,
              log.find(u"InteractiveLogon.put_ClientIdentifier(Configured_Client_Value)"));
    // The configured text must replace the default in both places, not be used beside it.
    EXPECT_EQ(std::u16string::npos, log.find(kDefaultLogonOptionsConstant));
}

TEST_F(SessionManagerTest, AFailedLogonKeepsNothingAndIsTriedAgain) {
    failClassWide(u"ServerSessionMgr.LogonWithOptions", kServerRefused);
    // Not client mode, so there is no interactive logon to fall back on and the refusal ends the
    // request.
    logOnWith({"", u"", u"ann", u"pw", u"srv", u"", VARIANT_FALSE, {}, 0, S_OK, u""});
    CComPtr<IUnknown> got;
    EXPECT_EQ(E_FAIL, manager->get_OrbitaneSession(&got));
    EXPECT_FALSE(got);
    EXPECT_FALSE(connected());
    // Planting S_OK takes the failure back. The logon information is not given again: the manager
    // must still have it after the failed attempt.
    failClassWide(u"ServerSessionMgr.LogonWithOptions", S_OK);
    EXPECT_EQ(S_OK, manager->get_OrbitaneSession(&got));
    EXPECT_TRUE(IsSameObject(got, reportSession));
    // The refused call counts as well: one refused and one accepted make 2.
    EXPECT_EQ(2, classWideCalls(u"ServerSessionMgr.LogonWithOptions"));
}

TEST_F(SessionManagerTest, ASessionGivenIsHeldAndReplaced) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(E_POINTER, manager->get_OrbitaneSession(nullptr));
    EXPECT_EQ(E_POINTER, manager->get_State(nullptr));
    auto given = zxtest::createStandIn(CLSID_ZxStandInPlainOrbitaneSession);
    ASSERT_EQ(S_OK, manager->put_OrbitaneSession(given));
    EXPECT_TRUE(connected());
    ASSERT_EQ(S_OK, manager->get_OrbitaneSession(&got));
    EXPECT_TRUE(IsSameObject(got, given));
    EXPECT_EQ(0, classWideCalls(kCreate));
    // Null is a valid argument and drops the held session.
    ASSERT_EQ(S_OK, manager->put_OrbitaneSession(nullptr));
    EXPECT_FALSE(connected());
}

TEST_F(SessionManagerTest, TheToken) {
    CComBSTR token;
    EXPECT_EQ(S_OK, manager->get_OrbitaneToken(&token));
    // The variable starts as a null BSTR, so testing the pointer first shows that an empty string
    // was really handed back and not just left unset.
    EXPECT_TRUE(token && token.Length() == 0) << "an empty string without token or session";
    EXPECT_EQ(E_POINTER, manager->get_OrbitaneToken(nullptr));

    // The token manager's default, asked for once and kept.
    auto tokenMgr = zxtest::createStandIn(CLSID_ZxStandInLogonTokenMgr);
    zxtest::setStandInValue(tokenMgr, u"DefaultToken", CComVariant(u"default-token"));
    // The token is reached in two steps: the session gives its token manager, and that gives the
    // default token. Both values are set on these objects alone, not class-wide.
    zxtest::setStandInValue(reportSession, u"LogonTokenMgr", CComVariant(tokenMgr.p));
    ASSERT_EQ(S_OK, manager->put_OrbitaneSession(reportSession));
    for (int round = 0; round < 2; ++round) {
        // Frees the previous string before the variable is passed for output again, and makes sure
        // the second round's text comes from the second call.
        token.Empty();
        EXPECT_EQ(S_OK, manager->get_OrbitaneToken(&token));
        EXPECT_EQ(u"default-token", std::u16string(token.m_str, token.Length()));
    }
    EXPECT_EQ(1, zxtest::standInCalls(tokenMgr, u"get_DefaultToken"));

    // A token given is handed back; a session without the SDK interface gives E_UNEXPECTED.
    auto plain = zxtest::createStandIn(CLSID_ZxStandInPlainOrbitaneSession);
    // A new manager is needed because the first one has already kept a token and would answer with
    // it whatever its session can do.
    CComPtr<IKZXOrbitaneSessionManager> other;
    ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&other));
    ASSERT_EQ(S_OK, other->put_OrbitaneSession(plain));
    token.Empty();
    EXPECT_EQ(E_UNEXPECTED, other->get_OrbitaneToken(&token));
    // Set while the same unsuitable session is held: a token that was given is returned without
    // asking the session.
    ASSERT_EQ(S_OK, other->put_OrbitaneToken(CComBSTR(u"mine")));
    EXPECT_EQ(S_OK, other->get_OrbitaneToken(&token));
    EXPECT_EQ(u"mine", std::u16string(token.m_str, token.Length()));

    // A session without a token manager leaves the token empty.
    auto bare = zxtest::createStandIn(CLSID_ZxStandInOrbitaneSession);
    // The session here is of the same class as the fixture's, but no token manager was set on it.
    // Unlike a missing SDK interface, that is no error: the call succeeds with an empty text.
    CComPtr<IKZXOrbitaneSessionManager> third;
    ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&third));
    ASSERT_EQ(S_OK, third->put_OrbitaneSession(bare));
    token.Empty();
    EXPECT_EQ(S_OK, third->get_OrbitaneToken(&token));
    EXPECT_EQ(0u, token.Length());
}

TEST_F(SessionManagerTest, TheMetaDataSessionIsMadeOnceForTheSession) {
    // With a token set, the logon goes through LogonWithToken, which is the call counted further
    // down.
    logOnWith({"", u"tok", u"", nullptr, u"", u"", VARIANT_FALSE, {}, 0, S_OK, u""});
    EXPECT_EQ(E_POINTER, manager->get_MetaDataSession(nullptr));
    CComPtr<IUnknown> first;
    // No session has been asked for before, so this one request has to log on first and then get
    // the metadata session for the result.
    ASSERT_EQ(S_OK, manager->get_MetaDataSession(&first));
    ASSERT_TRUE(first);
    EXPECT_TRUE(connected()) << "made through a logon";
    CComPtr<IUnknown> again;
    ASSERT_EQ(S_OK, manager->get_MetaDataSession(&again));
    EXPECT_TRUE(IsSameObject(first, again));
    EXPECT_EQ(1, classWideCalls(u"MetaDataService.GetMetaDataSession"));
    EXPECT_NE(std::u16string::npos,
              zxtest::standInLog({u"MetaDataService."}).find(u"GetMetaDataSession(session)"))
        << "for the session's SDK interface";

    // Dropping the session drops both; the next one logs on again and makes a new one.
    ASSERT_EQ(S_OK, manager->put_OrbitaneSession(nullptr));
    EXPECT_FALSE(connected());
    CComPtr<IUnknown> remade;
    ASSERT_EQ(S_OK, manager->get_MetaDataSession(&remade));
    // The first object is still referenced here, so a new one cannot have taken over its address
    // and the comparison is reliable.
    EXPECT_FALSE(IsSameObject(first, remade));
    // One call from before the session was dropped and one from after it; the repeated request in
    // between added none.
    EXPECT_EQ(2, classWideCalls(u"MetaDataService.GetMetaDataSession"));
    EXPECT_EQ(2, classWideCalls(u"ServerSessionMgr.LogonWithToken"));

    // A metadata session set is handed out as it is.
    auto set = zxtest::createStandIn(CLSID_ZxStandInPlainOrbitaneSession);
    // Replaces the metadata session that the manager had made and kept, without a new session or
    // logon.
    ASSERT_EQ(S_OK, manager->put_MetaDataSession(set));
    CComPtr<IUnknown> given;
    ASSERT_EQ(S_OK, manager->get_MetaDataSession(&given));
    EXPECT_TRUE(IsSameObject(given, set));
}

// Walks through the three steps behind a metadata session in their order: the logon, the creation
// of the service, and the request to it. Each failure is taken back before the next is planted, as
// otherwise the later step would not be reached.
TEST_F(SessionManagerTest, TheMetaDataSessionsFailures) {
    logOnWith({"", u"tok", u"", nullptr, u"", u"", VARIANT_FALSE, {}, 0, S_OK, u""});
    CComPtr<IUnknown> got;
    failClassWide(u"ServerSessionMgr.LogonWithToken", kServerRefused);
    // The token logon's own code comes through, whereas a refused logon by name and password gives
    // E_FAIL in the table.
    EXPECT_EQ(kServerRefused, manager->get_MetaDataSession(&got));
    failClassWide(u"ServerSessionMgr.LogonWithToken", S_OK);
    failClassWide(u"MetaDataService.Create", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, manager->get_MetaDataSession(&got));
    failClassWide(u"MetaDataService.Create", S_OK);
    failClassWide(u"MetaDataService.GetMetaDataSession", kServerRefused);
    EXPECT_EQ(kServerRefused, manager->get_MetaDataSession(&got));
    EXPECT_FALSE(got);
    // The second request logged on successfully, and neither of the later metadata failures may
    // undo that.
    EXPECT_TRUE(connected()) << "the session stays";
}

} // namespace
