// The session's locales: the language code, the three locales reaching the driver instances of
// its connections, the drivers' answers to a change (needRefresh) and the lines each change
// logs.
#include "configkeys.h"
#include "connectiontesting.h"
#include "qelogging.h"

#include "childchecks.h"
#include "childprocess.h"
#include "iqelocalechangeresult.h"
#include "recordinglogger.h"
#include "registryvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A locale set on the session is followed to the places where it shows: the session's own getters,
// the driver instance behind each connection, the drivers' answers collected in a result object,
// and the log. The fixture reads an instance's three locales in the order product, preferred view,
// process, and the tests compare them as one list, so a value landing in the wrong slot fails.
// Drivers are asked about a change only when the caller passes a place for the result. The log
// lines are checked in a child process.
class SessionLocalesTest : public zxtest::DriverConnectionTest {
protected:
    // The three locales of the connection's driver instance.
    static std::vector<LCID> localesOf(IQEConnection* connection) {
        // A connection without a driver has no instance and gives an empty list.
        const DbDll* instance = objectOf(connection)->getDbDll();
        if (!instance)
            return {};
        return {instance->getLocale(0), instance->getLocale(1), instance->getLocale(2)};
    }
};

TEST_F(SessionLocalesTest, TheLanguageCodeIgnoresCaseAndReadsBackCanonical) {
    struct Case {
        const char16_t* given;
        LCID locale;
        const char16_t* canonical;
    };
    // The given code may be in either case: "EN-GB" must set locale 2057 and read back as "en-GB".
    const Case cases[] = {
        {u"de-de", 1031, u"de-DE"},
        {u"EN-GB", 2057, u"en-GB"},
        {u"fr-FR", 1036, u"fr-FR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zxtest::utf8Of(c.given));
        CComBSTR code(c.given);
        EXPECT_EQ(S_OK, session_->put_LanguageCode(code));
        ULONG locale = 0;
        EXPECT_EQ(S_OK, session_->get_ProductLocale(&locale));
        EXPECT_EQ(c.locale, locale);
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, session_->get_LanguageCode(&text));
        EXPECT_EQ(c.canonical, zxtest::takeText(text));
    }
    // The driver instances are not told.
    CComPtr<IQEConnection> connection = connect();
    // Read after the loop has left French as the language, so the change to Italian would show
    // here if it reached the instance.
    const std::vector<LCID> before = localesOf(connection);
    CComBSTR code(u"it-IT");
    EXPECT_EQ(S_OK, session_->put_LanguageCode(code));
    EXPECT_EQ(before, localesOf(connection));

    EXPECT_EQ(E_POINTER, session_->put_LanguageCode(nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
    EXPECT_EQ(E_POINTER, session_->get_LanguageCode(nullptr));
    EXPECT_EQ(E_POINTER, session_->get_ProductLocale(nullptr));
    EXPECT_EQ(E_POINTER, session_->get_PreferredViewLocale(nullptr));
}

TEST_F(SessionLocalesTest, EachLocaleReachesOnlyItsOwnPartOfEveryDriverInstance) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect(u"zxdb_fakenone");
    // Has no driver instance, but stays in the session's list so that the setters below have to
    // pass over it.
    CComPtr<IQEConnection> none = connect(nullptr);
    // Read from the instance instead of written as a number; the next check shows that all three
    // slots begin with this value.
    const LCID start = objectOf(first)->getDbDll()->getLocale(0);
    EXPECT_EQ((std::vector<LCID>{start, start, start}), localesOf(first));

    // The process locale is the third slot; the other two must keep their starting value.
    EXPECT_EQ(S_OK, session_->set_ProcessLocale(1036));
    for (IQEConnection* connection : {first.p, second.p}) {
        EXPECT_EQ((std::vector<LCID>{start, start, 1036}), localesOf(connection));
    }
    EXPECT_EQ(S_OK, session_->set_ProductLocale(2057, nullptr)) << "no result asked";
    EXPECT_EQ(S_OK, session_->set_PreferredViewLocale(1031, nullptr));
    for (IQEConnection* connection : {first.p, second.p}) {
        // Product 2057 is in the first slot, preferred view 1031 in the second, and 1036 remains
        // from the earlier call.
        EXPECT_EQ((std::vector<LCID>{2057, 1031, 1036}), localesOf(connection));
    }
    EXPECT_TRUE(fake_.callsTo("DbNotifyEvent").empty()) << "nothing to ask without a result";
    ULONG locale = 0;
    EXPECT_EQ(S_OK, session_->get_PreferredViewLocale(&locale));
    EXPECT_EQ(1031u, locale);

    // Instances made later get the session's locales.
    CComPtr<IQEConnection> later = connect();
    EXPECT_EQ((std::vector<LCID>{2057, 1031, 1036}), localesOf(later));
}

TEST_F(SessionLocalesTest, TheResultHoldsEachDriversAnswer) {
    // The first connection's driver answers -1 (true), the second's 0.
    const auto answerYes = [&] { scriptAnswer("DbNotifyEvent", 1, 1, 0xFFFF); };
    // 0xFFFF is -1 when read as a signed 16-bit value, and needRefresh is expected to report it as
    // the LONG -1.
    answerYes();
    CComPtr<IQEConnection> answersYes = connect();
    CComPtr<IQEConnection> answersNo = connect();
    CComPtr<IQEConnection> withoutDriver = connect(nullptr);
    for (IQEConnection* connection : {answersYes.p, answersNo.p}) {
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    }
    // A second session supplies a connection that the first one's change never involves; the
    // result must answer 0 for it and not fail.
    CComPtr<IQESession2> other = newSession();
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(other, u"DLL Search Path",
                                               CComVariant(zxtest::testDriverFolder())));
    CComPtr<IQEConnection> elsewhere;
    ASSERT_EQ(S_OK, other->CreateConnection(&elsewhere));

    struct Case {
        const char* name;
        bool preferredView;
        LCID locale;
    };
    for (const Case& c : {Case{"product", false, 1031}, Case{"preferred view", true, 2057}}) {
        SCOPED_TRACE(c.name);
        // Clears the calls recorded in the previous round, since the count of two below is for one
        // change. The answer is scripted again after it.
        fake_.reset();
        answerYes();
        CComPtr<IQELocaleChangeResult> result;
        ASSERT_EQ(S_OK, c.preferredView ? session_->set_PreferredViewLocale(c.locale, &result)
                                        : session_->set_ProductLocale(c.locale, &result));
        ASSERT_NE(nullptr, result.p);
        // An unknown connection, one without a driver and even null all succeed with 0, so a
        // caller can ask about any connection.
        const struct {
            IQEConnection* connection;
            LONG needRefresh;
        } expected[] = {
            {answersYes, -1}, {answersNo, 0}, {withoutDriver, 0}, {elsewhere, 0}, {nullptr, 0}};
        for (const auto& e : expected) {
            // 99 is neither answer, so a 0 found afterwards was written by the call.
            LONG needRefresh = 99;
            EXPECT_EQ(S_OK, result->needRefresh(e.connection, &needRefresh));
            EXPECT_EQ(e.needRefresh, needRefresh);
        }
        EXPECT_EQ(E_POINTER, result->needRefresh(answersYes, nullptr));
        zxtest::takeRaised();

        const auto notified = fake_.callsTo("DbNotifyEvent");
        ASSERT_EQ(2u, notified.size()) << "the connections with a driver, in list order";
        IQEConnection* order[] = {answersYes, answersNo};
        for (size_t i = 0; i < notified.size(); ++i) {
            // The handle ties each notification to its connection, which proves the order of the
            // calls as well as their number.
            EXPECT_EQ(uint64_t(uintptr_t(objectOf(order[i])->getDllServerHandle())),
                      notified[i].handle);
            // A product change is sent as event 0 and a preferred view change as event 1, with the
            // new locale as the second argument.
            EXPECT_EQ(c.preferredView ? 1u : 0u, notified[i].arg1) << "the event code";
            EXPECT_EQ(c.locale, notified[i].arg2);
        }
        CComPtr<IQESession> owner;
        EXPECT_EQ(S_OK, result->get_Session(&owner));
        EXPECT_EQ(static_cast<IQESession*>(session_.p), owner.p);
    }
    elsewhere = nullptr;
    other = nullptr;
}

// Sets the three locales with the recording logger at level 20 and checks its lines.
ZX_TEST_CHILD(localeLogLines) {
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    recorder.setLevel(20);
    // Must be in place before the session is created, because the engine finds the logger's folder
    // through this value.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue,
                            zxtest::utf16Of(zxtest::RecordingLogger::folder()));
    zxtest::EngineModule module;
    CComPtr<IQESession2> session;
    ZX_CHILD_CHECK(checks, CQESession::CreateInstance(&session) == S_OK);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded());
    // Throws away what creating the session logged, so that only the three changes are left to
    // collect.
    recorder.take();
    session->set_ProductLocale(1031, nullptr);
    session->set_PreferredViewLocale(2057, nullptr);
    session->set_ProcessLocale(1036);
    std::vector<std::string> lines;
    for (const auto& record : recorder.take()) {
        // Other sources and levels may log in between; only the session's own lines at level 20
        // are compared, in order and with the locale in decimal.
        if (record.sourceFile == "QESession" && record.level == 20)
            lines.push_back(record.text);
    }
    ZX_CHILD_CHECK(checks, (lines == std::vector<std::string>{"Set Product View Locale: 1031",
                                                              "Set Preferred View Locale: 2057",
                                                              "Set Process Locale: 1036"}));
    session = nullptr;
    return checks.failures();
}

TEST(SessionLocaleLog, EachChangeLogsItsLineAtLevel20) {
    // The name must match the child body above; a result of 0 means that none of its checks
    // failed.
    zxtest::ChildProcess child("localeLogLines");
    EXPECT_EQ(0, child.wait());
}

} // namespace
