// The session's walk over its connections, the connection of a table, and its explorers, which
// it tells of each connection's opening and closing.
#include "mockcatalog.h"
#include "qeconnection.h"
#include "qeexplorer.h"
#include "qesession.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/comobject.h"
#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;

// A connection of the session whose State answers as it is told.
class StatedConnection : public CQEConnection {
public:
    // On a set failure the out parameter stays unwritten, so a caller must look at the result
    // before the state.
    HRESULT STDMETHODCALLTYPE get_State(QEConnectionStateEnum* pState) override {
        if (FAILED(failure))
            return failure;
        *pState = answer;
        return S_OK;
    }

    QEConnectionStateEnum answer = QEConnectionClosed;
    HRESULT failure = S_OK;
};

class SessionConnectionsTest : public zxtest::SessionTest {
protected:
    // A connection joined to the session's list, as the session's factory joins its own.
    CComPtr<IQEConnection> join(QEConnectionStateEnum state, HRESULT failure = S_OK) {
        CComObject<StatedConnection>* made = nullptr;
        EXPECT_EQ(S_OK, CComObject<StatedConnection>::CreateInstance(&made));
        // The new object has no reference until this line. Taking one before initialize and
        // addConnection means that a temporary reference taken and released inside them cannot
        // destroy it.
        CComPtr<IQEConnection> held(made);
        // The connection gets its session first and joins the list last, with its State answers
        // already set.
        EXPECT_EQ(S_OK, made->initialize(owner()));
        made->answer = state;
        made->failure = failure;
        EXPECT_EQ(S_OK, owner()->addConnection(made));
        return held;
    }
    // An unchecked downcast: it holds only for connections that the engine or join() made, not for
    // any other implementation of the interface.
    static CQEConnection* objectOf(IQEConnection* connection) {
        return static_cast<CQEConnection*>(connection);
    }

};

// Records the walk and answers what it is told for each connection.
struct Walk {
    std::vector<CQEConnection*> seen;
    // A connection without an entry here is answered with S_OK.
    std::map<CQEConnection*, HRESULT> answers;
    // Released when the walk reaches the key.
    std::map<CQEConnection*, CComPtr<IQEConnection>*> releases;

    // The static function reaches its Walk through the context pointer. It records the connection
    // first, then performs a planned release, and last looks up the answer by address, so that
    // lookup does not touch the connection.
    static HRESULT visit(CQEConnection* connection, void* context) {
        Walk& walk = *static_cast<Walk*>(context);
        walk.seen.push_back(connection);
        if (auto release = walk.releases.find(connection); release != walk.releases.end())
            *release->second = nullptr;
        auto answer = walk.answers.find(connection);
        return answer == walk.answers.end() ? S_OK : answer->second;
    }
};

TEST_F(SessionConnectionsTest, TheWalkTakesTheConnectionsInListOrder) {
    // The list keeps the order of joining. The one from the session's own factory comes first and
    // starts closed; the four stated ones follow.
    CComPtr<IQEConnection> made;
    ASSERT_EQ(S_OK, session_->CreateConnection(&made));
    CComPtr<IQEConnection> open = join(QEConnectionOpen);
    CComPtr<IQEConnection> failing = join(QEConnectionOpen, E_UNEXPECTED);
    CComPtr<IQEConnection> design = join(QEConnectionOpenDesignOnly);
    CComPtr<IQEConnection> closed = join(QEConnectionClosed);
    CQEConnection* const all[] = {objectOf(made), objectOf(open), objectOf(failing),
                                  objectOf(design), objectOf(closed)};

    // Without the open-only filter all five are visited, including the one whose State fails.
    Walk every;
    ASSERT_EQ(S_OK, owner()->enumConnections(&Walk::visit, &every, false, false));
    EXPECT_EQ(std::vector<CQEConnection*>(std::begin(all), std::end(all)), every.seen);

    // The third argument asks for open connections only. Of the five, made and closed are closed
    // and failing gives no state, which leaves open and design: a design-only opening counts as
    // open.
    Walk onlyOpen;
    ASSERT_EQ(S_OK, owner()->enumConnections(&Walk::visit, &onlyOpen, true, false));
    EXPECT_EQ((std::vector<CQEConnection*>{objectOf(open), objectOf(design)}), onlyOpen.seen)
        << "closed ones and one whose State fails are passed over";

    // S_FALSE from the callback ends the walk early without being an error: two connections are
    // seen and the caller gets S_OK.
    Walk stopped;
    stopped.answers[objectOf(open)] = S_FALSE;
    ASSERT_EQ(S_OK, owner()->enumConnections(&Walk::visit, &stopped, false, true));
    EXPECT_EQ((std::vector<CQEConnection*>{objectOf(made), objectOf(open)}), stopped.seen);

    // The second connection answers E_ABORT. Without stopOnError the walk goes on to all five and
    // returns S_OK; with it, the walk ends after two and returns E_ABORT.
    Walk failed;
    failed.answers[objectOf(open)] = E_ABORT;
    ASSERT_EQ(S_OK, owner()->enumConnections(&Walk::visit, &failed, false, false));
    EXPECT_EQ(5u, failed.seen.size()) << "a failure is passed over without stopOnError";
    // Only the record is cleared; the planned E_ABORT stays for the second walk.
    failed.seen.clear();
    EXPECT_EQ(E_ABORT, owner()->enumConnections(&Walk::visit, &failed, false, true));
    EXPECT_EQ(2u, failed.seen.size());

    // A null callback is refused with a raised error as well as a result code. Taking the raised
    // error also removes it from the thread.
    EXPECT_EQ(E_POINTER, owner()->enumConnections(nullptr, nullptr, false, false));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

// The visit to first drops the last reference to second, which leaves the list before its turn. A
// walk over a plain copy of the pointers would call back with a destroyed object; here third must
// come next and two connections remain.
TEST_F(SessionConnectionsTest, AConnectionEndedDuringTheWalkIsPassedOver) {
    CComPtr<IQEConnection> first = join(QEConnectionOpen);
    CComPtr<IQEConnection> second = join(QEConnectionOpen);
    CComPtr<IQEConnection> third = join(QEConnectionOpen);
    Walk walk;
    // CComPtr overloads the & operator to give the address of its inner pointer, so addressof is
    // needed to get the address of the smart pointer itself.
    walk.releases[objectOf(first)] = std::addressof(second);
    ASSERT_EQ(S_OK, owner()->enumConnections(&Walk::visit, &walk, false, false));
    EXPECT_EQ((std::vector<CQEConnection*>{objectOf(first), objectOf(third)}), walk.seen);
    EXPECT_EQ(2u, owner()->getConnections().size());
}

TEST_F(SessionConnectionsTest, ATablesConnectionIsFoundAmongTheSessions) {
    CComPtr<IQEConnection> own;
    ASSERT_EQ(S_OK, session_->CreateConnection(&own));
    CComPtr<IQESession2> otherSession;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&otherSession));
    CComPtr<IQEConnection> foreign;
    ASSERT_EQ(S_OK, otherSession->CreateConnection(&foreign));

    // Makes a table that answers with the given connection. The lambda keeps a bare pointer, which
    // is enough because the test's own variables hold the connections throughout.
    const auto tableOf = [](IQEConnection* connection) {
        CComPtr<zxtest::MockTable> table(new NiceMock<zxtest::MockTable>);
        ON_CALL(*table, get_Connection(_)).WillByDefault([connection](IQEConnection** out) {
            *out = connection;
            // An interface returned through an out parameter carries a reference for the caller. A
            // null connection is answered with S_OK and null, a table that has none.
            if (connection)
                connection->AddRef();
            return S_OK;
        });
        return table;
    };
    EXPECT_EQ(objectOf(own), owner()->findConnectionOfTable(tableOf(own)));
    // A live connection of another session gives null, as do a table without a connection and a
    // null table: the lookup finds only what is in this session's list.
    EXPECT_EQ(nullptr, owner()->findConnectionOfTable(tableOf(foreign)));
    EXPECT_EQ(nullptr, owner()->findConnectionOfTable(tableOf(nullptr)));
    EXPECT_EQ(nullptr, owner()->findConnectionOfTable(nullptr));
}

// Explorers join the session's explorer set as they are made and leave it as they go; the
// connections stay. (What the explorers do when told of a connection is the explorer's tests'.)
TEST_F(SessionConnectionsTest, ExplorersJoinAndLeaveTheSessionsSet) {
    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQEExplorer> kept;
    ASSERT_EQ(S_OK, session_->get_DatabaseExplorer(&kept));
    {
        CComPtr<IQEExplorer> gone;
        ASSERT_EQ(S_OK, session_->get_DatabaseExplorer(&gone));
        EXPECT_NE(kept.p, gone.p) << "a new explorer on every call";
        EXPECT_EQ(2u, owner()->getExplorers().size());
        // The notice goes out while two explorers are in the set; the closing notice below finds
        // only one.
        owner()->notifyConnectionOpened(objectOf(connection));
    }
    EXPECT_EQ(1u, owner()->getExplorers().size()) << "a destroyed explorer leaves";
    EXPECT_EQ(1u, owner()->getConnections().size()) << "the connections stay";
    owner()->notifyConnectionClosed(objectOf(connection));
    EXPECT_EQ(E_POINTER, owner()->addExplorer(nullptr));
    EXPECT_EQ(E_POINTER, session_->get_DatabaseExplorer(nullptr));
    // Clears the errors raised by the two refused null pointers above.
    zxtest::takeRaised();

    // A connection that goes leaves the list, not the explorer set.
    connection = nullptr;
    EXPECT_TRUE(owner()->getConnections().empty());
    EXPECT_EQ(1u, owner()->getExplorers().size());
    // The test's reference was the last one, so the set holds its explorers without keeping them
    // alive.
    kept = nullptr;
    EXPECT_TRUE(owner()->getExplorers().empty());
}

} // namespace
