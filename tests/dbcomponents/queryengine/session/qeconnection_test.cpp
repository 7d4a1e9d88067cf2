// The connection as far as the session and the catalog need it: joining and leaving the
// session's connection list, being found by its COM identity, its set of table objects, and
// the state and settings it keeps itself.
#include "enginemodule.h"
#include "iqeconnections.h"
#include "iqefields.h"
#include "iqeparameters.h"
#include "iqetables.h"
#include "mockcatalog.h"
#include "qeconnection.h"
#include "qesession.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "win/ocidl.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test gets a fresh session in an attached module. The tests work through the COM interfaces
// and use the class pointers for what those interfaces do not show.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    // The order matters: a raised error is taken first, then the session goes, and only then can
    // the lock count be 0. The connections of a test are its local variables, so they are released
    // before this runs; one leaked reference makes the count fail.
    void TearDown() override {
        zxtest::takeRaised();
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    CComPtr<IQEConnection> connect() {
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, session_->CreateConnection(&connection));
        return connection;
    }
    // Valid only for connections that a CQESession created. A MockConnection must not be passed,
    // as the cast checks nothing.
    static CQEConnection* objectOf(IQEConnection* connection) {
        return static_cast<CQEConnection*>(connection);
    }

    // Declared before session_, so it is built first and destroyed last, and the objects live
    // inside an attached module.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // The same object as session_, without a reference of its own; it is cleared together with
    // session_.
    CQESession* owner_ = nullptr;
};

TEST_F(ConnectionTest, ConnectionsJoinTheListInOrderAndLeaveItWhenTheyGo) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    EXPECT_EQ((std::vector<CQEConnection*>{objectOf(first), objectOf(second)}),
              owner_->getConnections());
    // This is the last reference. The list holds none itself, otherwise the connection would stay
    // in it.
    first = nullptr;
    EXPECT_EQ(std::vector<CQEConnection*>{objectOf(second)}, owner_->getConnections());
    EXPECT_EQ(E_POINTER, session_->CreateConnection(nullptr));
}

TEST_F(ConnectionTest, TheSessionListsItsLiveConnectionsInANewCollectionEachTime) {
    auto count = [&] { return zxtest::connectionCountOf(session_); };
    EXPECT_EQ(0, count());
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    EXPECT_NE(first.p, second.p);
    EXPECT_EQ(2, count());
    CComPtr<IQEConnections> listed;
    ASSERT_EQ(S_OK, session_->get_Connections(&listed));
    CComPtr<IQEConnection> item;
    // The index counts from 0, so 1 is the second connection.
    ASSERT_EQ(S_OK, listed->get_Item(1, &item));
    EXPECT_EQ(second.p, item.p) << "in list order";
    ASSERT_EQ(S_OK, listed->RemoveAll());
    EXPECT_EQ(2, count()) << "the session's list is not the collection";
    // After RemoveAll the collection holds nothing and item refers to the second connection, so
    // clearing first releases the first one for good and one connection is left.
    listed = nullptr;
    item = nullptr;
    first = nullptr;
    EXPECT_EQ(1, count());

    // CreateConnections gives an empty collection even though the second connection is still
    // alive. The count starts at -1 to show that 0 was written.
    CComPtr<IQEConnections> empty;
    ASSERT_EQ(S_OK, session_->CreateConnections(&empty));
    LONG n = -1;
    EXPECT_EQ(S_OK, empty->get_Count(&n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(E_POINTER, session_->get_Connections(nullptr));
    EXPECT_EQ(E_POINTER, session_->CreateConnections(nullptr));
}

TEST_F(ConnectionTest, TheSessionFindsItsConnectionByAnyOfItsFaces) {
    CComPtr<IQEConnection> connection = connect();
    EXPECT_EQ(objectOf(connection), owner_->findConnection(connection));
    CComPtr<IQEBase> base;
    // The pointer is really an IQEBase. The cast is harmless because every COM interface starts
    // with the IUnknown methods, which are enough to compare identities.
    ASSERT_EQ(S_OK, connection->QueryInterface(IID_IQEBase, reinterpret_cast<void**>(&base)));
    EXPECT_EQ(objectOf(connection),
              owner_->findConnection(reinterpret_cast<IQEConnection*>(base.p)))
        << "found by COM identity, whatever the pointer";
    EXPECT_EQ(nullptr, owner_->findConnection(nullptr));
    // A live connection that did not come from this session is not in its list.
    CComPtr<zxtest::MockConnection> stranger(new testing::NiceMock<zxtest::MockConnection>);
    EXPECT_EQ(nullptr, owner_->findConnection(stranger));

    CComPtr<IQESession2> other;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&other));
    CComPtr<IQEConnection> elsewhere;
    ASSERT_EQ(S_OK, other->CreateConnection(&elsewhere));
    EXPECT_EQ(nullptr, owner_->findConnection(elsewhere)) << "another session's connection";
}

TEST_F(ConnectionTest, AConnectionKeepsItsSessionAlive) {
    CComPtr<IQEConnection> connection = connect();
    // Both pointers of the test are dropped, so the reference held by the connection is what keeps
    // the session for get_Session.
    owner_ = nullptr;
    session_ = nullptr;
    CComPtr<IQESession> session;
    ASSERT_EQ(S_OK, connection->get_Session(&session));
    EXPECT_NE(nullptr, session.p);
}

TEST_F(ConnectionTest, TheTableSetRefusesNoTable) {
    CComPtr<IQEConnection> connection = connect();
    // The refusal comes both as the return value and as raised error information with the same
    // code, and the set stays empty.
    EXPECT_EQ(E_INVALIDARG, objectOf(connection)->addTable(nullptr));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(E_INVALIDARG, raised.code);
    EXPECT_EQ(0u, objectOf(connection)->getTableCount());
}

TEST_F(ConnectionTest, ANewConnectionIsClosedInTheProcessFolder) {
    CComPtr<IQEConnection> connection = connect();
    // Starts with the opposite value, so the check fails if get_State writes nothing.
    QEConnectionStateEnum state = QEConnectionOpen;
    EXPECT_EQ(S_OK, connection->get_State(&state));
    EXPECT_EQ(QEConnectionClosed, state);
    EXPECT_EQ(S_OK, connection->Close()) << "closing a closed connection does nothing";

    BSTR folder = nullptr;
    ASSERT_EQ(S_OK, connection->get_CurrentDirectory(&folder));
    EXPECT_EQ(std::filesystem::current_path().u16string(), zxtest::takeText(folder));
    BSTR data = SysAllocString(u"/data");
    EXPECT_EQ(S_OK, connection->put_CurrentDirectory(data));
    // The string is freed before the folder is read back, so the connection must have its own
    // copy.
    SysFreeString(data);
    ASSERT_EQ(S_OK, connection->get_CurrentDirectory(&folder));
    EXPECT_EQ(u"/data", zxtest::takeText(folder));

    EXPECT_EQ(E_POINTER, connection->get_State(nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);

    // The old text shows that the reader replaces what it is given, and that without a connection
    // it clears the text instead of leaving it.
    NQLib500::SWCharString read(u"left over");
    GetConnectionCurrentDirectory(read, connection);
    EXPECT_EQ(u"/data", read.str());
    GetConnectionCurrentDirectory(read, nullptr);
    EXPECT_EQ(u"", read.str());
}

TEST_F(ConnectionTest, HiddenIsTrueOnlyForVariantTrue) {
    CComPtr<IQEConnection> connection = connect();
    VARIANT_BOOL hidden = VARIANT_TRUE;
    EXPECT_EQ(S_OK, connection->get_Hidden(&hidden));
    EXPECT_EQ(VARIANT_FALSE, hidden);
    // VARIANT_TRUE is -1. A plain 1 is accepted with S_OK but stored as false.
    EXPECT_EQ(S_OK, connection->put_Hidden(1));
    EXPECT_EQ(S_OK, connection->get_Hidden(&hidden));
    EXPECT_EQ(VARIANT_FALSE, hidden);
    EXPECT_EQ(S_OK, connection->put_Hidden(VARIANT_TRUE));
    EXPECT_EQ(S_OK, connection->get_Hidden(&hidden));
    EXPECT_EQ(VARIANT_TRUE, hidden);
}

TEST_F(ConnectionTest, WithoutChildrenOrHiddenFields) {
    CComPtr<IQEConnection> connection = connect();
    // The pointers start as non-null, so the checks prove that the getters write null along with
    // S_OK. The address is never used as an object.
    int sentinel = 0;
    IQEConnections* children = reinterpret_cast<IQEConnections*>(&sentinel);
    EXPECT_EQ(S_OK, connection->get_ChildConnections(&children));
    EXPECT_EQ(nullptr, children);
    IQEFields* fields = reinterpret_cast<IQEFields*>(&sentinel);
    EXPECT_EQ(S_OK, connection->get_HiddenFields(nullptr, &fields));
    EXPECT_EQ(nullptr, fields);
}

TEST_F(ConnectionTest, TheConnectionOffersItsEvents) {
    CComPtr<IQEConnection> connection = connect();
    CComQIPtr<IConnectionPointContainer> container(connection.p);
    ASSERT_NE(nullptr, container.p);
    CComPtr<IConnectionPoint> point;
    // The container must know the event interface by its ID, or no listener could be attached to
    // the connection.
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__IQEConnectionEvents, &point));
    EXPECT_NE(nullptr, point.p);
}

TEST_F(ConnectionTest, TheParametersOfAClosedConnectionAreEmpty) {
    CComPtr<IQEConnection> connection = connect();
    CComPtr<IQEParameters> parameters;
    EXPECT_EQ(S_OK, connection->get_ConnectionParameters(&parameters));
    LONG count = -1;
    // A closed connection gives a collection with no items, not a null pointer, so callers can ask
    // for the count without a check.
    ASSERT_TRUE(parameters);
    EXPECT_EQ(S_OK, parameters->get_Count(&count));
    EXPECT_EQ(0, count);
}

} // namespace
