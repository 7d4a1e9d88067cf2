// Connection reuse: the session finds a connection of its own that can serve instead of a given
// one (same driver, the candidate's MatchesConnection agrees), prefers an open one, and hands it
// what the given connection carries: its password and user id when the found one is closed, and
// its tables.
#include "catalogtesting.h"

#include "qeconnection.h"
#include "qesession.h"

#include "atl/combstr.h"
#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;

// A connection of the session whose match, state and driver name answer as it is told; it
// counts the times it is asked to match.
class ScriptedConnection : public CQEConnection {
public:
    HRESULT STDMETHODCALLTYPE MatchesConnection(IQEConnection*, QEMatchConnectionOptionEnum options,
                                                VARIANT_BOOL* pMatches) override {
        ++asked;
        lastOptions = options;
        if (FAILED(matchFailure))
            return matchFailure;
        *pMatches = matches ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(QEConnectionStateEnum* pState) override {
        *pState = stateAnswer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pName) override {
        if (driverName.empty())
            return CQEConnection::get_DatabaseDLL(pName);
        *pName = SysAllocStringLen(driverName.data(), uint32_t(driverName.size()));
        return S_OK;
    }

    bool matches = true;
    HRESULT matchFailure = S_OK;
    QEConnectionStateEnum stateAnswer = QEConnectionClosed;
    std::u16string driverName;
    int asked = 0;
    QEMatchConnectionOptionEnum lastOptions = QEMatchConnection_Default;
};

class ConnectionReuseTest : public zxtest::CatalogTest {
protected:
    // A connection on the driver joined to the session's list, as the session's factory joins
    // its own.
    ScriptedConnection* join(bool matches, QEConnectionStateEnum state,
                             const char16_t* driver = u"zxdb_fake.dll") {
        CComObject<ScriptedConnection>* made = nullptr;
        EXPECT_EQ(S_OK, CComObject<ScriptedConnection>::CreateInstance(&made));
        held_.emplace_back(static_cast<IQEConnection*>(made));
        EXPECT_EQ(S_OK, made->initialize(owner()));
        EXPECT_EQ(S_OK, owner()->addConnection(made));
        EXPECT_EQ(S_OK, made->put_DatabaseDLL(CComBSTR(driver)));
        made->matches = matches;
        made->stateAnswer = state;
        return made;
    }
    static IQEConnection* faceOf(ScriptedConnection* connection) { return connection; }

    // The session's answer for the given connection: the found one, or null.
    CComPtr<IQEConnection> find(IQEConnection* given, HRESULT expected = S_OK,
                                QEMatchConnectionOptionEnum options = QEMatchConnection_Default) {
        CComPtr<IQEConnection> found;
        EXPECT_EQ(expected, session_->FindMatchingConnection(given, options, &found))
            << zxtest::utf8Of(takeRaised().message);
        return found;
    }
    // A logon property of the connection (made when it has none of that name) with the value
    // and the attributes.
    CComPtr<IQEProperty> logon(IQEConnection* connection, const char16_t* name,
                               const char16_t* value, LONG attributes = 0) {
        EXPECT_EQ(S_OK, setLogon(connection, name, CComVariant(value)));
        CComPtr<IQEProperty> property = logonItem(connection, name);
        if (property) {
            EXPECT_EQ(S_OK, property->put_Attributes(attributes));
        }
        return property;
    }
    static CComPtr<IQEProperty> logonItem(IQEConnection* connection, const char16_t* name) {
        CComPtr<IQEProperties> properties;
        EXPECT_EQ(S_OK, connection->get_LogonProperties(&properties));
        CComPtr<IQEProperty> property;
        if (properties && FAILED(properties->get_Item(CComVariant(name), &property)))
            takeRaised();
        return property;
    }

    std::vector<CComPtr<IQEConnection>> held_;
};

// The walk keeps the last match until it meets an open one, which ends it; the given connection
// itself, and the connections of another driver, are never asked.
TEST_F(ConnectionReuseTest, TheFirstOpenMatchWinsElseTheLastMatch) {
    ScriptedConnection* given = join(true, QEConnectionClosed);
    ScriptedConnection* closedMatch = join(true, QEConnectionClosed);
    ScriptedConnection* otherDriver = join(true, QEConnectionOpen, u"zxdb_sqlite.dll");
    ScriptedConnection* noMatch = join(false, QEConnectionOpen);
    ScriptedConnection* openMatch = join(true, QEConnectionOpen);
    ScriptedConnection* later = join(true, QEConnectionOpen);

    EXPECT_EQ(faceOf(openMatch), find(faceOf(given), S_OK, QEMatchConnection_MatchAuthentication));
    EXPECT_EQ(0, given->asked) << "never itself";
    EXPECT_EQ(0, otherDriver->asked) << "another driver is never asked";
    EXPECT_EQ(1, closedMatch->asked);
    EXPECT_EQ(1, noMatch->asked);
    EXPECT_EQ(QEMatchConnection_MatchAuthentication, noMatch->lastOptions) << "handed on";
    EXPECT_EQ(0, later->asked) << "the open match ends the walk";

    // Without an open match the last match in list order wins; a candidate whose match fails
    // is passed over.
    openMatch->stateAnswer = QEConnectionClosed;
    later->stateAnswer = QEConnectionOpenDesignOnly;
    later->matchFailure = E_UNEXPECTED;
    EXPECT_EQ(faceOf(openMatch), find(faceOf(given)));
    EXPECT_EQ(1, later->asked);
    takeRaised();
}

// Driver names compare without regard to case; with no match, or no connection but the given
// one, the answer is E_FAIL without error information.
TEST_F(ConnectionReuseTest, NamesCompareWithoutCaseAndNoMatchIsAPlainFailure) {
    ScriptedConnection* given = join(true, QEConnectionClosed);
    given->driverName = u"ZXDB_FAKE.DLL";
    IQEConnection* untouched = reinterpret_cast<IQEConnection*>(uintptr_t(0x10));
    EXPECT_EQ(E_FAIL, session_->FindMatchingConnection(faceOf(given), QEMatchConnection_Default,
                                                       &untouched));
    EXPECT_EQ(nullptr, untouched);
    EXPECT_FALSE(takeRaised().present) << "no error information";

    ScriptedConnection* candidate = join(false, QEConnectionOpen);
    EXPECT_EQ(nullptr, find(faceOf(given), E_FAIL).p);
    EXPECT_EQ(1, candidate->asked) << "zxdb_fake.dll is ZXDB_FAKE.DLL";
    candidate->matches = true;
    EXPECT_EQ(faceOf(candidate), find(faceOf(given)));
}

TEST_F(ConnectionReuseTest, NullArgumentsAndAConnectionWithoutDriverAreRaised) {
    ScriptedConnection* given = join(true, QEConnectionClosed);
    CComPtr<IQEConnection> found;
    EXPECT_EQ(E_POINTER,
              session_->FindMatchingConnection(nullptr, QEMatchConnection_Default, &found));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    EXPECT_EQ(E_POINTER,
              session_->FindMatchingConnection(faceOf(given), QEMatchConnection_Default, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);

    CComPtr<IQEConnection> noDriver;
    ASSERT_EQ(S_OK, session_->CreateConnection(&noDriver));
    EXPECT_EQ(E_FAIL,
              session_->FindMatchingConnection(noDriver, QEMatchConnection_Default, &found));
    EXPECT_TRUE(takeRaised().present) << "raised";
    EXPECT_EQ(nullptr, found.p);
}

// A closed connection found takes the given one's last writable password and its user-id
// properties: the very objects. An open one takes nothing; a source without a writable password
// gives nothing, not even its user id.
TEST_F(ConnectionReuseTest, AClosedConnectionFoundTakesThePasswordAndUserIdObjects) {
    ScriptedConnection* given = join(true, QEConnectionClosed);
    ScriptedConnection* earlier = join(true, QEConnectionClosed);
    ScriptedConnection* found = join(true, QEConnectionClosed);
    CComPtr<IQEProperty> userId = logon(faceOf(given), u"User Id", u"ann");
    CComPtr<IQEProperty> server = logon(faceOf(given), u"Server", u"alpha");
    CComPtr<IQEProperty> oldPassword =
        logon(faceOf(given), u"Old Password", u"x", QEPropAttribute_Password);
    CComPtr<IQEProperty> password =
        logon(faceOf(given), u"Password", u"secret", QEPropAttribute_Password);
    CComPtr<IQEProperty> replaced = logon(faceOf(found), u"user id", u"bob");

    EXPECT_EQ(faceOf(found), find(faceOf(given)));
    EXPECT_EQ(password.p, logonItem(faceOf(found), u"Password").p) << "the same object";
    EXPECT_EQ(userId.p, logonItem(faceOf(found), u"User Id").p) << "in place of its own";
    EXPECT_NE(replaced.p, logonItem(faceOf(found), u"User Id").p);
    EXPECT_EQ(nullptr, logonItem(faceOf(found), u"Server").p) << "only the identification";
    EXPECT_EQ(nullptr, logonItem(faceOf(found), u"Old Password").p) << "the last password";
    EXPECT_EQ(nullptr, logonItem(faceOf(earlier), u"Password").p);

    // An open connection found keeps its own logon.
    ScriptedConnection* open = join(true, QEConnectionOpen);
    logon(faceOf(open), u"UID", u"carl");
    EXPECT_EQ(faceOf(open), find(faceOf(given)));
    EXPECT_EQ(nullptr, logonItem(faceOf(open), u"Password").p);
    EXPECT_NE(userId.p, logonItem(faceOf(open), u"UID").p);
    open->matches = false;

    // A read-only password is no password to take over: the user id stays behind too.
    ScriptedConnection* locked = join(true, QEConnectionClosed);
    ScriptedConnection* target = join(true, QEConnectionClosed);
    logon(faceOf(locked), u"UID", u"dora");
    logon(faceOf(locked), u"PWD", u"hidden",
          QEPropAttribute_Password | QEPropAttribute_ReadOnlyValue);
    EXPECT_EQ(faceOf(target), find(faceOf(locked)));
    EXPECT_EQ(nullptr, logonItem(faceOf(target), u"UID").p);
    EXPECT_EQ(nullptr, logonItem(faceOf(target), u"PWD").p);
}

// The given connection's tables move to the connection found, open or not.
TEST_F(ConnectionReuseTest, TheGivenConnectionsTablesMoveToTheFoundOne) {
    addFakeTable(u"T", {{u"A"}});
    CComPtr<IQEConnection> given = openFake();
    CComPtr<IQETable> table = tableOf(given, u"T");
    ASSERT_EQ(S_OK, given->Close());
    ScriptedConnection* found = join(true, QEConnectionOpen);
    EXPECT_EQ(faceOf(found), find(given));
    CComPtr<IQEConnection> ofTable;
    ASSERT_EQ(S_OK, table->get_Connection(&ofTable));
    EXPECT_EQ(faceOf(found), ofTable.p);
    EXPECT_EQ(1u, objectOf(faceOf(found))->getTableCount());
    EXPECT_EQ(0u, objectOf(given)->getTableCount());
}

// On SQLite: a second, closed connection to the sample file is served by the first, open one,
// and the second's tables then belong to the first.
TEST_F(ConnectionReuseTest, ASecondSqliteConnectionToTheSampleIsServedByTheFirst) {
    CComPtr<IQEConnection> first = openSqlite();
    CComPtr<IQEConnection> second = openSqlite();
    CComPtr<IQETable> customers = tableOf(second, u"customers");
    ASSERT_EQ(S_OK, second->Close());
    CComPtr<IQEConnection> found = find(second);
    EXPECT_EQ(first.p, found.p);
    CComPtr<IQEConnection> ofTable;
    ASSERT_EQ(S_OK, customers->get_Connection(&ofTable));
    EXPECT_EQ(first.p, ofTable.p);
    CComPtr<IQEFields> fields = fieldsOf(customers);
    EXPECT_FALSE(zxtest::fieldNames(fields).empty()) << "the table still reads its fields";

    // A connection to another file is not served by it.
    CComPtr<IQEConnection> other =
        openSqlite(sqliteFile("other.sqlite", "CREATE TABLE t (a INTEGER);"));
    ASSERT_EQ(S_OK, other->Close());
    EXPECT_EQ(nullptr, find(other, E_FAIL).p);
}

} // namespace
