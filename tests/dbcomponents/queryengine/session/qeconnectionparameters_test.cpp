// Connection parameters (on SQLite: none; on the fake: fetched, named, resynchronised, and the
// arrays the driver receives, also for the Java-beans driver with the report server's user and
// token) and parameterised command text (the engine's literals, the fake without conversion).
#include "connectiontesting.h"
#include "raisedtesting.h"
#include "kzxorbitanesessionmanager.h"
#include "standintesting.h"

#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "qeparametervalue.h"
#include "qeparametervalues.h"
#include "qesession.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "win/threadlocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::utf8Of;

// Opens connections through a driver and checks what crosses the boundary in each direction. A
// test on the fake tells it which parameters to offer, opens the connection, reads the collection
// back through parametersOf, then sends values and compares the text recorded for the last call.
// The derived fixtures keep these helpers: one adds the special drivers and the report-server
// objects, the other holds an open connection and feeds it command text with {?name} placeholders.
// The fake is set up before Open, or before the resync meant to notice a change.
class ConnectionParametersTest : public zxtest::DriverConnectionTest {
protected:
    // The count starts at -1, so a getter that fails without writing cannot pass for an empty
    // collection.
    static LONG countOf(IQEParameters* parameters) {
        LONG count = -1;
        EXPECT_EQ(S_OK, parameters->get_Count(&count));
        return count;
    }
    // The raised message is taken only when the check fails, because the streamed part of a failed
    // expectation is not evaluated otherwise. On failure the result is null, which countOf cannot
    // take.
    CComPtr<IQEParameters> parametersOf(IQEConnection* connection) {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, connection->get_ConnectionParameters(&parameters))
            << utf8Of(zxtest::takeRaised().message);
        return parameters;
    }
    std::u16string lastText(const FakeDriver& fake, const char* entryPoint) {
        const auto calls = fake.callsTo(entryPoint);
        return calls.empty() ? u"<none>" : calls.back().text;
    }
};

TEST_F(ConnectionParametersTest, NoneOnSqliteAndEmptyWhileClosed) {
    CComPtr<IQEConnection> sqlite = connect(u"zxdb_sqlite.dll");
    ASSERT_EQ(S_OK, setLogon(sqlite, u"Data File", CComVariant(zxtest::utf16Of(ZXSQLITE_SAMPLE_DB))));
    ASSERT_EQ(S_OK, sqlite->Open(QEOpenConnection_Default));
    EXPECT_EQ(0, countOf(parametersOf(sqlite)));

    // The driver has a parameter to offer from the start, so the zero counts below come from the
    // connection and not from an empty fake.
    fake_.setConnectionParameters({{u"Region", QEInputParameter, QEStringValue, 20}});
    CComPtr<IQEConnection> closed = connect();
    CComPtr<IQEParameters> before = parametersOf(closed);
    EXPECT_EQ(0, countOf(before));
    ASSERT_EQ(S_OK, closed->Open(QEOpenConnection_Default));
    // The collection read while closed is kept by the connection: after Open the same object comes
    // back, still empty although the driver now offers Region. A client that wants the driver's
    // parameters has to ask for them after opening.
    EXPECT_EQ(before.p, parametersOf(closed).p);
    EXPECT_EQ(0, countOf(before));
    EXPECT_EQ(E_POINTER, closed->get_ConnectionParameters(nullptr));
}

TEST_F(ConnectionParametersTest, FetchedNamedAndResyncedOnce) {
    // A null name makes the engine supply one from the position, counting from one: index 0
    // becomes "Param1".
    fake_.setConnectionParameters({{nullptr, QEInputParameter, QEStringValue, 20}});
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    CComPtr<IQEParameters> parameters = parametersOf(connection);
    ASSERT_EQ(1, countOf(parameters));
    CComPtr<IQEParameter> first;
    ASSERT_EQ(S_OK, parameters->get_Item(CComVariant(int32_t(0)), &first));
    CComBSTR name;
    first->get_Name(&name);
    EXPECT_EQ(u"Param1", std::u16string(name.m_str));

    // The driver's list grows behind the open connection's back, from one entry to two, which the
    // first resync has to report as Added.
    fake_.setConnectionParameters({{nullptr, QEInputParameter, QEStringValue, 20},
                                   {u"More", QEInputParameter, QEStringValue, 20}});
    QEChangeTypeEnum changes = QEChange_None;
    ASSERT_EQ(S_OK, connection->ResyncConnectionParameters(&changes));
    EXPECT_EQ(QEChange_Added, changes);
    // Counted after the first resync, so that the comparison below shows whether the second one
    // goes to the driver again.
    const size_t calls = fake_.callsTo("DbGetConnectionParameters").size();
    ASSERT_EQ(S_OK, connection->ResyncConnectionParameters(&changes));
    // The second resync repeats the first answer, Added, without another driver call, although
    // nothing has changed in between. A caller must not read it as a second addition.
    EXPECT_EQ(QEChange_Added, changes);
    EXPECT_EQ(calls, fake_.callsTo("DbGetConnectionParameters").size());
}

TEST_F(ConnectionParametersTest, OtherDriversGetExactlyTheValuesGiven) {
    fake_.setConnectionParameters({{u"A", QEInputParameter, QEStringValue, 20},
                                   {u"B", QEInputParameter, QEStringValue, 20}});
    CComPtr<IQEConnection> connection = connect();
    // Values can only be sent while the connection is open. The same call with null succeeds once
    // Open has run.
    EXPECT_EQ(E_UNEXPECTED, connection->SetConnectionParameterValues(nullptr));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    ASSERT_EQ(S_OK, connection->SetConnectionParameterValues(nullptr));
    // With null the driver is still called, but arg1 is 0: neither of its two parameters is filled
    // in on the caller's behalf.
    EXPECT_EQ(0u, fake_.callsTo("DbSetConnectionParameterValues").back().arg1);

    CComPtr<IQEParameters> parameters = parametersOf(connection);
    CComPtr<IQEParameter> b;
    ASSERT_EQ(S_OK, parameters->get_Item(CComVariant(u"B"), &b));
    CQEParameterValues* values = nullptr;
    ASSERT_EQ(S_OK, CQEParameterValues::CreateInstance(&values, owner()));
    CComPtr<IQEParameterValues> held;
    // Attach takes over the reference that CreateInstance handed out, where an assignment would
    // add one that nobody releases. The raw pointer stays usable for as long as the holder lives.
    held.Attach(values);
    ASSERT_EQ(S_OK, values->Add(b, CComVariant(u"it's")));
    ASSERT_EQ(S_OK, connection->SetConnectionParameterValues(values));
    // Just the parameter that was given a value goes out; A is not padded with NULL. The quote
    // inside the text is doubled, so it's becomes 'it''s'.
    EXPECT_EQ(u"B:1:11='it''s'", lastText(fake_, "DbSetConnectionParameterValues"));
}

class BeanLinkParametersTest : public ConnectionParametersTest {
protected:
    // The base comes first because it provides session_. The search path is changed before a test
    // connects, so that driver names are looked up in the folder of the special drivers.
    void SetUp() override {
        ConnectionParametersTest::SetUp();
        zxtest::registerStandIns();
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                                   CComVariant(zxtest::testDriverFolder() +
                                                               u"/specialdrivers")));
    }
};

TEST_F(BeanLinkParametersTest, EveryParameterAndTheReportServersUserAndToken) {
    // The stand-in of a session manager, and the engine's own holding the report-server
    // session whose token manager gives the token.
    for (const bool engineManager : {false, true})
    for (const char* driver : {"zxdb_beanlink", "zxdb_xmlfeed"}) {
        SCOPED_TRACE(driver);
        SCOPED_TRACE(engineManager ? "the engine's session manager" : "a stand-in");
        // Opens the same library the connection will load by its .dll name, so rules set here and
        // calls recorded there meet. Each driver comes round twice, once for each kind of manager,
        // hence the reset.
        FakeDriver special = zxtest::fakeDriver(std::string("specialdrivers/") + driver + ".so");
        special.reset();
        // Region sits between the two report-server parameters, so the expected texts also show
        // that values go out in the driver's own order and not grouped by who supplied them.
        special.setConnectionParameters({{u"QMUSER", QEInputParameter, QEStringValue, 20},
                                         {u"Region", QEInputParameter, QEStringValue, 20},
                                         {u"QMTOKEN", QEInputParameter, QEStringValue, 20}});
        CComPtr<IKZXOrbitaneSessionManager> manager;
        auto reportSession = zxtest::createStandIn(CLSID_ZxStandInOrbitaneSession);
        auto user = zxtest::createStandIn(CLSID_ZxStandInUserInfo);
        // The two branches differ in where the token comes from. The engine's manager has to reach
        // it through the report session's LogonTokenMgr and its DefaultToken, while the other one
        // holds it directly as OrbitaneToken. Both must end in the same "tok".
        if (engineManager) {
            ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
            ASSERT_EQ(S_OK, manager->put_OrbitaneSession(reportSession));
            auto tokenMgr = zxtest::createStandIn(CLSID_ZxStandInLogonTokenMgr);
            zxtest::setStandInValue(tokenMgr, u"DefaultToken", CComVariant(u"tok"));
            zxtest::setStandInValue(reportSession, u"LogonTokenMgr", CComVariant(tokenMgr.p));
        } else {
            manager =
                zxtest::createStandIn<IKZXOrbitaneSessionManager>(CLSID_ZxStandInSessionManager);
            zxtest::setStandInValue(manager, u"OrbitaneSession", CComVariant(reportSession.p));
            zxtest::setStandInValue(manager, u"OrbitaneToken", CComVariant(u"tok"));
            zxtest::setStandInValue(manager, u"State", CComVariant(true));
        }
        // Shared by both branches: the user name is found through the report session's
        // CurrentUser, whichever manager holds that session.
        zxtest::setStandInValue(reportSession, u"CurrentUser", CComVariant(user.p));
        zxtest::setStandInValue(user, u"UserName", CComVariant(u"ann"));
        ASSERT_EQ(S_OK, session_->put_OrbitaneSessionManager(manager));

        CComPtr<IQEConnection> connection =
            connect(zxtest::utf16Of(std::string(driver) + ".dll").c_str());
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
            << utf8Of(zxtest::takeRaised().message);
        CComPtr<IQEParameters> parameters = parametersOf(connection);
        ASSERT_EQ(3, countOf(parameters));
        // The driver layer makes the two report-server parameters pointer-typed return
        // columns, so a caller cannot give them values: the engine fills them in.
        CComPtr<IQEParameter> region;
        ASSERT_EQ(S_OK, parameters->get_Item(CComVariant(u"Region"), &region));
        CQEParameterValues* values = nullptr;
        ASSERT_EQ(S_OK, CQEParameterValues::CreateInstance(&values, owner()));
        CComPtr<IQEParameterValues> held;
        held.Attach(values);
        // Null means "no values of my own" here, not "send nothing": all three parameters still go
        // out, with Region as NULL. On the plain fake the same call sends none.
        ASSERT_EQ(S_OK, connection->SetConnectionParameterValues(nullptr));
        EXPECT_EQ(u"QMUSER:1:11='ann'; Region:1:11=NULL; QMTOKEN:1:11='tok'",
                  lastText(special, "DbSetConnectionParameterValues"));
        // The caller adds Region alone, and the user and token around it stay as they were in the
        // previous call.
        ASSERT_EQ(S_OK, values->Add(region, CComVariant(u"north")));
        ASSERT_EQ(S_OK, connection->SetConnectionParameterValues(values));
        EXPECT_EQ(u"QMUSER:1:11='ann'; Region:1:11='north'; QMTOKEN:1:11='tok'",
                  lastText(special, "DbSetConnectionParameterValues"));
        // The connection goes while its manager is still on the session, and only then is the
        // manager taken off, so the next pass starts with neither.
        connection.Release();
        session_->put_OrbitaneSessionManager(nullptr);
    }
}

// ---- Command text ---------------------------------------------------------------------------

class CommandTextTest : public ConnectionParametersTest {
protected:
    // Makes a parameter that belongs to no collection. With multiple set an array value becomes a
    // list in parentheses, and with ranges set substitution refuses the parameter with
    // E_INVALIDARG.
    CComPtr<IQEParameter> parameter(const char16_t* name, QEValueTypeEnum type,
                                    bool multiple = false, bool ranges = false) {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, session_->CreateParameters(&parameters));
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK, connection_->MakeConnectionParameter(
                            CComBSTR(name), nullptr, QEInputParameter, type, 0, 0, VARIANT_TRUE,
                            multiple ? VARIANT_TRUE : VARIANT_FALSE,
                            ranges ? VARIANT_TRUE : VARIANT_FALSE, CComVariant(), &made));
        return made;
    }
    // Ties a value to its parameter, so that substitution can match it to a placeholder by name. A
    // bare variant has no name and is matched by position instead.
    CComVariant named(IQEParameter* p, const CComVariant& value) {
        CQEParameterValue* made = nullptr;
        EXPECT_EQ(S_OK, CQEParameterValue::CreateInstance(&made, owner(), p, nullptr));
        CComPtr<IQEParameterValue> held;
        held.Attach(made);
        // The value as given, not coerced yet.
        held->put_Value(value);
        // The variant takes its own reference to the object, which therefore outlives the local
        // holder.
        return CComVariant(static_cast<IUnknown*>(held.p));
    }
    // Builds the form in which several values travel in one variant: a zero-based array of
    // variants.
    static CComVariant array(const std::vector<CComVariant>& items) {
        SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(items.size()));
        // SafeArrayPutElement copies each variant into the array, so the vector may go afterwards.
        // The cast is needed because the function takes a pointer to non-const data although it
        // only reads it.
        for (LONG i = 0; i < LONG(items.size()); ++i)
            SafeArrayPutElement(sa, &i, const_cast<CComVariant*>(&items[size_t(i)]));
        CComVariant result;
        // Setting the type and pointer by hand gives the array to the variant without a copy, and
        // clearing the variant destroys it.
        result.vt = VT_ARRAY | VT_VARIANT;
        result.parray = sa;
        return result;
    }
    // The command is changed in place and returned even when a failure is expected, so a caller
    // can check both the result code and what became of the text.
    std::string substitute(const char16_t* text, const CComVariant& values, HRESULT expected = S_OK) {
        NQLib500::SWCharString command(text);
        EXPECT_EQ(expected, objectOf(connection_)->substituteParameters(command, values));
        return command.toUtf8();
    }
    void SetUp() override {
        ConnectionParametersTest::SetUp();
        // The fake's conversion answers 13, so the literals in these tests are the engine's own.
        // The rule is set before the connection opens and so precedes any conversion.
        scriptResult("DbConvertValueToString", 1, 0, 13);
        connection_ = connect();
        ASSERT_EQ(S_OK, connection_->Open(QEOpenConnection_Default));
    }
    // A member would otherwise live until the fixture object is destroyed, keeping the connection
    // beyond the base's TearDown.
    void TearDown() override {
        connection_.Release();
        ConnectionParametersTest::TearDown();
    }
    CComPtr<IQEConnection> connection_;
};

TEST_F(CommandTextTest, TheSubstitutionTable) {
    auto s = parameter(u"s", QEStringValue);
    auto n = parameter(u"n", QEInt32sValue);
    auto u = parameter(u"u", QEUnknownValue);
    auto m = parameter(u"m", QEInt32sValue, true);
    auto d = parameter(u"d", QEDatetimeValue);
    auto r = parameter(u"r", QEStringValue, false, true);
    // A value without a placeholder is no error, and the text stays as it is.
    EXPECT_EQ("select 1", substitute(u"select 1", CComVariant(u"x")));
    // Placeholder names match without regard to case, and of two values for one name the first
    // wins, so "no" does not appear. Inside quotes that are already in the text only the doubling
    // is done, without a second pair of quotes.
    EXPECT_EQ("a='it''s' b='it''s'",
              substitute(u"a='{?s}' b='{?S}'",
                         array({named(s, CComVariant(u"it's")), named(s, CComVariant(u"no"))})));
    EXPECT_EQ("x 'it''s'", substitute(u"x {?s}", named(s, CComVariant(u"it's"))));
    // Null is the bare word NULL, and quotes already in the text stay around it, giving the string
    // 'NULL'.
    EXPECT_EQ("x='NULL' y=NULL", substitute(u"x='{?s}' y={?s}", named(s, CComVariant())));
    EXPECT_EQ("in (1, 2, 3)", substitute(u"in {?m}", named(m, array({CComVariant(1), CComVariant(2),
                                                                     CComVariant(3)}))));
    // A null for a parameter that takes several values keeps the parentheses, so an IN clause
    // remains well formed.
    EXPECT_EQ("in (NULL)", substitute(u"in {?m}", named(m, CComVariant())));
    EXPECT_EQ("x 'x'' OR ''1''=''1'", substitute(u"x {?u}", named(u, CComVariant(u"x' OR '1'='1"))));
    // A value that looks like a placeholder comes out as a quoted literal, and the genuine {?b}
    // behind it has no value and stays.
    EXPECT_EQ("v '{?b}' {?b}", substitute(u"v {?s} {?b}", named(s, CComVariant(u"{?b}"))));
    // Without its closing brace a placeholder is ordinary text, even though s has a value.
    EXPECT_EQ("rest {?s", substitute(u"rest {?s", named(s, CComVariant(u"a"))));
    EXPECT_EQ("k {?none}", substitute(u"k {?none}", named(s, CComVariant(u"a"))));
    // Unnamed values fill placeholders by position: {?p} gets 1, {?q} gets 'b', and {?z} is left
    // over because the array has only two items.
    EXPECT_EQ("1 'b' {?z}", substitute(u"{?p} {?q} {?z}", array({CComVariant(1), CComVariant(u"b")})));
    EXPECT_EQ("n=5", substitute(u"n={?n}", named(n, CComVariant(5.0))));
    // Other drivers than cloud sales keep a whole double as the parameter's type.
    EXPECT_EQ("n='5'", substitute(u"n={?s}", named(s, CComVariant(5.0))));
    CComVariant date;
    date.vt = VT_DATE;
    // A VT_DATE counts days, with the time of day as the fraction: 43831 whole days, ten hours,
    // and a quarter of a second that has to survive as .250.
    date.date = 43831.0 + 0.25 / 86400.0 + (10.0 * 3600.0) / 86400.0;  // 2020-01-01 10:00:00.250
    EXPECT_EQ("{ts '2020-01-01 10:00:00.250'}", substitute(u"{?d}", named(d, date)));
    substitute(u"{?r}", named(r, CComVariant(u"a")), E_INVALIDARG);
    substitute(u"", CComVariant(), E_INVALIDARG);
    CQEConnection::CommandText text;
    // Text that is no number fails for a numeric parameter instead of being passed on as a string.
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              objectOf(connection_)->formatParameterValue(n, CComVariant(u"abc"), text));
    // Numbers in the invariant forms whatever the thread's locale.
    const LCID before = GetThreadLocale();
    SetThreadLocale(1031);
    EXPECT_EQ("x=1.5", substitute(u"x={?p}", CComVariant(1.5)));
    // Restored at once, because the locale belongs to the thread and later tests run on the same
    // one.
    SetThreadLocale(before);
}

// A parameter that allows ranges, and empty text: E_INVALIDARG and the text as it was.
TEST_F(CommandTextTest, RangesAndEmptyTextLeaveTheTextUnchanged) {
    // The refused parameter stands second in the text, after one that could be replaced. A version
    // that wrote as it went would leave a='x' behind.
    auto r = parameter(u"r", QEStringValue, false, true);
    auto s = parameter(u"s", QEStringValue);
    NQLib500::SWCharString command(u"a={?s} b={?r}");
    EXPECT_EQ(E_INVALIDARG,
              objectOf(connection_)->substituteParameters(
                  command, array({named(s, CComVariant(u"x")), named(r, CComVariant(u"y"))})));
    EXPECT_EQ("a={?s} b={?r}", command.toUtf8());
    CQEConnection::CommandText text;
    text.text = NQLib500::SWCharString(u"before");
    EXPECT_EQ(E_INVALIDARG, objectOf(connection_)->formatParameterValue(r, CComVariant(1), text));
    // Unlike the command above, the output of formatParameterValue is cleared on refusal: "before"
    // is gone, so an old literal cannot be taken for the new one.
    EXPECT_TRUE(text.text.isEmpty());
}

// The cloud-sales driver takes a whole double as a whole number, whatever the parameter's type;
// other drivers keep the parameter's type.
TEST_F(BeanLinkParametersTest, CloudSalesWritesWholeDoublesAsIntegers) {
    FakeDriver special = zxtest::fakeDriver("specialdrivers/zxdb_cloudsales.so");
    special.reset();
    // The rule belongs to this driver's library and not to fake_. As in the command text tests,
    // the conversion answers 13 and the engine writes the literal.
    ZxFakeRule rule = FakeDriver::rule("DbConvertValueToString");
    rule.nth = 1;
    rule.actions = ZxFake_Result;
    rule.result = 13;
    ASSERT_TRUE(special.addRule(rule));
    CComPtr<IQEConnection> cloud = connect(u"zxdb_cloudsales.dll");
    ASSERT_EQ(S_OK, cloud->Open(QEOpenConnection_Default)) << utf8Of(zxtest::takeRaised().message);
    // Formats one value without any command text around it. The parameter's type and the number
    // are the only things that vary.
    const auto write = [&](IQEConnection* connection, QEValueTypeEnum type, double number) {
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK, connection->MakeConnectionParameter(
                            CComBSTR(u"n"), nullptr, QEInputParameter, type, 0, 0, VARIANT_TRUE,
                            VARIANT_FALSE, VARIANT_FALSE, CComVariant(), &made));
        CQEConnection::CommandText text;
        EXPECT_EQ(S_OK, objectOf(connection)->formatParameterValue(made, CComVariant(number), text));
        return text.text.toUtf8();
    };
    struct Case {
        QEValueTypeEnum type;
        double number;
        const char* text;
    };
    // A whole 5.0 loses its quotes even for a string parameter, where the plain fake gives '5'. A
    // fraction keeps the parameter's type, so 5.5 is '5.5' for a string. So does 1e12, which is
    // whole but beyond the 32-bit range.
    const Case cases[] = {
        {QEStringValue, 5.0, "5"},
        {QENumberValue, 5.0, "5"},
        {QENumberValue, 5.5, "5.5"},
        {QEStringValue, 5.5, "'5.5'"},
        {QEStringValue, 1e12, "'1000000000000'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(int(c.type)));
        EXPECT_EQ(c.text, write(cloud, c.type, c.number));
    }
    cloud.Release();
}

// On SQLite the driver writes each value's literal.
TEST_F(ConnectionParametersTest, SqliteLiteralsThroughTheDriver) {
    CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
    ASSERT_EQ(S_OK, setLogon(connection, u"Data File", CComVariant(zxtest::utf16Of(ZXSQLITE_SAMPLE_DB))));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(zxtest::takeRaised().message);
    struct Case {
        CComVariant value;
        bool quote;
        QEValueTypeEnum type;
        const char* text;
    };
    // The same text is tried with and without quoting: with it the inner quote is doubled, without
    // it the text comes back as it was. The negative number is in parentheses, which matters after
    // a minus sign, since two in a row start a comment in SQL.
    const Case cases[] = {
        {CComVariant(42), true, QEInt32sValue, "42"},
        {CComVariant(-3), true, QEInt32sValue, "(-3)"},
        {CComVariant(1.5), true, QENumberValue, "1.5"},
        {CComVariant(u"it's"), true, QEStringValue, "'it''s'"},
        {CComVariant(u"it's"), false, QEStringValue, "it's"},
        {CComVariant(), true, QEStringValue, "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NQLib500::SWCharString text;
        EXPECT_EQ(S_OK, objectOf(connection)->convertValueThroughDriver(c.value, c.quote, false,
                                                                        c.type, 0, text));
        EXPECT_EQ(c.text, text.toUtf8());
    }
    CComPtr<IQEParameter> s;
    ASSERT_EQ(S_OK, connection->MakeConnectionParameter(
                        CComBSTR(u"s"), nullptr, QEInputParameter, QEStringValue, 0, 0,
                        VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, CComVariant(), &s));
    CQEParameterValue* made = nullptr;
    ASSERT_EQ(S_OK, CQEParameterValue::CreateInstance(&made, owner(), s, nullptr));
    CComPtr<IQEParameterValue> value;
    value.Attach(made);
    value->put_Value(CComVariant(u"O'Neil"));
    NQLib500::SWCharString command(u"select * from orders where name = {?s} and n = {?k}");
    // A single value may be passed without an array around it. Its name selects {?s}, and {?k} has
    // no value and stays. The statement is only rewritten here, not run.
    ASSERT_EQ(S_OK, objectOf(connection)->substituteParameters(
                        command, CComVariant(static_cast<IUnknown*>(value.p))));
    EXPECT_EQ("select * from orders where name = 'O''Neil' and n = {?k}", command.toUtf8());
}

} // namespace
