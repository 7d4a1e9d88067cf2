// A connection's states on the fake driver: logging on (also asynchronously, polled by State),
// cancelling, closing and logging off, the events each step fires with their status, the
// HRESULTs and messages of the refusals, the option flags every logon call carries, and what
// the connection's destruction does.
#include "connectiontesting.h"
#include "qeconnections.h"

#include "iqeerrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::ConnectionEvent;
using zxtest::EventRecorder;

// The expected codes and texts are spelled out here, so a change to what the connection returns or
// raises shows up as a failing test. The tests below tie two of them to driver results: a logon
// result of 203 comes back as kOpenFailed and one of 200 as kLogonRefused.
constexpr HRESULT kOpenFailed = HRESULT(0x80049001u);
constexpr HRESULT kLogonRefused = HRESULT(0x80049000u);
constexpr HRESULT kNoDriver = HRESULT(0x80049005u);
constexpr HRESULT kClosedConnection = HRESULT(0x80049014u);
constexpr char16_t kClosedMessage[] = u"This operation is not valid for a closed connection.";
constexpr char16_t kNoDriverMessage[] = u"No database connector has been specified.";

// The two Will events are expected with -1, which marks an event without a QEEventStatus. The
// other events carry the outcome of their step, so one name can be expected with different
// statuses.
const ConnectionEvent kWillConnect{"WillConnect", -1};
const ConnectionEvent kConnected{"ConnectComplete", QEEventStatus_Ok};
const ConnectionEvent kConnectFailed{"ConnectComplete", QEEventStatus_Error};
const ConnectionEvent kConnectCanceled{"ConnectComplete", QEEventStatus_Canceled};
const ConnectionEvent kWillDisconnect{"WillDisconnect", -1};
const ConnectionEvent kDisconnected{"Disconnected", QEEventStatus_Ok};

// Google Test builds a new fixture for each TEST_F, so scripts and recorded calls do not pass from
// test to test. Tests that loop over cases stay within one fixture and therefore call
// fake_.reset() at the start of each round.
class ConnectionStatesTest : public zxtest::DriverConnectionTest {
protected:
    // A rule for the calls of DbLogonServer2 from the nth on.
    void scriptLogon(uint32_t nth, uint32_t times, uint32_t result,
                     const std::vector<ZxFakeError>& chain = {}, uint32_t actions = 0) {
        // Calls count from 1, and polls count as logon calls too. For example nth 1 with times 2
        // covers the call made by Open and the first poll, and the third call is the first to
        // succeed.
        scriptResult("DbLogonServer2", nth, times, result, chain, actions);
    }
    // The option flags of each logon call so far.
    std::vector<uint32_t> logonOptions() const {
        // Comparing the whole vector checks the number and order of the logon calls as well as
        // their flags.
        std::vector<uint32_t> options;
        for (const auto& call : fake_.callsTo("DbLogonServer2"))
            options.push_back(call.options);
        return options;
    }
    // This goes through get_State, which polls the driver while a logon is pending and so uses up
    // scripted results. Where a test must look without moving the logon on, it calls getState on
    // the object instead.
    static QEConnectionStateEnum stateOf(IQEConnection* connection, HRESULT expected = S_OK) {
        // No test here expects QEConnectionOpenDesignOnly, so a get_State that leaves its output
        // unwritten fails the caller's comparison.
        QEConnectionStateEnum state = QEConnectionOpenDesignOnly;
        EXPECT_EQ(expected, connection->get_State(&state));
        return state;
    }
    void expectNoViolations() const {
        EXPECT_EQ(0u, fake_.stats().violations) << ::testing::PrintToString(fake_.violations());
    }
};

TEST_F(ConnectionStatesTest, OpenLogsOnOnceAndCloseLogsOff) {
    struct Case {
        const char* name;
        QEOpenConnectionOptionEnum options;
        uint32_t flags;
    };
    const Case cases[] = {
        {"default", QEOpenConnection_Default, 0},
        {"design only", QEOpenConnection_DesignOnly, ZxFakeLogon_DesignOnly},
        {"initialize only", QEOpenConnection_InitializeOnly, ZxFakeLogon_InitializeOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below, such as one DbLogoffServer, hold for each case only because the reset
        // starts the driver's record afresh.
        fake_.reset();
        CComPtr<IQEConnection> connection = connect();
        // The recorder has to be attached before Open, or WillConnect would be missed.
        CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
        EXPECT_EQ(S_OK, connection->Open(c.options));
        // A design-only logon the driver accepts opens the connection fully.
        EXPECT_EQ(QEConnectionOpen, stateOf(connection));
        EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect, kConnected}), events->take());
        EXPECT_EQ(std::vector<uint32_t>{c.flags}, logonOptions());
        EXPECT_NE(nullptr, objectOf(connection)->getDllServerHandle());

        // Open again: S_FALSE, no error information, no driver call.
        const size_t calls = fake_.calls().size();
        // Drops error information left by earlier calls, so that the check after the two repeated
        // Opens speaks only of them.
        zxtest::takeRaised();
        EXPECT_EQ(S_FALSE, connection->Open(QEOpenConnection_Default));
        EXPECT_EQ(S_FALSE, connection->Open(QEOpenConnection_DesignOnly));
        EXPECT_FALSE(zxtest::takeRaised().present);
        EXPECT_EQ(calls, fake_.calls().size());
        EXPECT_TRUE(events->take().empty());

        EXPECT_EQ(S_OK, connection->Close());
        EXPECT_EQ(QEConnectionClosed, stateOf(connection));
        EXPECT_EQ((std::vector<ConnectionEvent>{kWillDisconnect, kDisconnected}), events->take());
        EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
        // The handle must be gone after Close, since a stale one could be logged off a second time
        // when the connection is destroyed.
        EXPECT_EQ(nullptr, objectOf(connection)->getDllServerHandle());
        EXPECT_EQ(S_OK, connection->Close()) << "closing a closed connection does nothing";
        EXPECT_TRUE(events->take().empty());
        EXPECT_EQ(0, events->strangers) << "every event names the connection";
        // Dropping the last reference destroys the connection. The count of one below shows that
        // destruction does not repeat the logoff that Close has done.
        connection = nullptr;
        EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size()) << "logged off once";
        expectNoViolations();
    }
}

TEST_F(ConnectionStatesTest, AnAsynchronousLogonIsCompletedByState) {
    // Three logon calls follow: Open makes the first and is told the logon is still running, the
    // first get_State gets the same answer, and the second get_State makes the third call, which
    // completes the logon.
    scriptLogon(1, 2, DbErr_StillRunning);
    CComPtr<IQEConnection> connection = connect();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    EXPECT_EQ(S_OK, connection->Open(QEOpenConnectionOptionEnum(QEOpenConnection_Asynchronous |
                                                                QEOpenConnection_DesignOnly)));
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect}), events->take()) << "no event yet";
    // Kept for the comparison further down, where both polls must pass this very handle back to
    // the driver.
    const DbConnectionHandle pending = objectOf(connection)->getDllServerHandle();
    EXPECT_NE(nullptr, pending) << "the driver's pending logon";
    // getState reads the stored state without a driver call. If it polled, it would use up the
    // second scripted result and the next check would already find the connection open.
    EXPECT_EQ(QEConnectionOpening, objectOf(connection)->getState());

    EXPECT_EQ(QEConnectionOpening, stateOf(connection));
    EXPECT_TRUE(events->take().empty());
    EXPECT_EQ(QEConnectionOpen, stateOf(connection));
    EXPECT_EQ((std::vector<ConnectionEvent>{kConnected}), events->take());
    // The options compared below confirm this: they list three logon calls, so this fourth state
    // query added none.
    EXPECT_EQ(QEConnectionOpen, stateOf(connection)) << "an open connection calls no driver";

    // The first call carries the caller's options; the polls only the asynchronous bit, with
    // the pending handle.
    EXPECT_EQ((std::vector<uint32_t>{ZxFakeLogon_Asynchronous | ZxFakeLogon_DesignOnly,
                                     ZxFakeLogon_Asynchronous, ZxFakeLogon_Asynchronous}),
              logonOptions());
    const auto logons = fake_.callsTo("DbLogonServer2");
    // The first call goes in without a handle, as the driver has not given one yet.
    EXPECT_EQ(0u, logons[0].handle);
    EXPECT_EQ(uint64_t(uintptr_t(pending)), logons[1].handle);
    EXPECT_EQ(uint64_t(uintptr_t(pending)), logons[2].handle);
    EXPECT_EQ(S_FALSE, connection->Open(QEOpenConnection_Default));
    expectNoViolations();
}

TEST_F(ConnectionStatesTest, AFailedPollClosesTheConnection) {
    const std::vector<ZxFakeError> chain = {{200, u"the server went away", 8}};
    // Two rules in sequence: call 1, made by Open, is left running, and call 2, the poll, fails
    // with 200 and the chain above.
    scriptLogon(1, 1, DbErr_StillRunning);
    scriptLogon(2, 1, 200, chain);
    CComPtr<IQEConnection> connection = connect();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Asynchronous));
    // The poll's failure is reported twice over: get_State returns the logon error, and it still
    // writes the state, which is already closed.
    EXPECT_EQ(QEConnectionClosed, stateOf(connection, kLogonRefused));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kLogonRefused, raised.code);
    EXPECT_EQ(u"the server went away", raised.message);
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect, kConnectFailed}), events->take());
    // The error is reported once. This second query succeeds and makes no driver call, so the
    // options below list only Open's call and the failed poll.
    EXPECT_EQ(QEConnectionClosed, stateOf(connection)) << "closed stays closed";
    EXPECT_EQ(nullptr, objectOf(connection)->getDllServerHandle());
    EXPECT_EQ((std::vector<uint32_t>{ZxFakeLogon_Asynchronous, ZxFakeLogon_Asynchronous}),
              logonOptions());
    // The pending handle was dropped when the poll failed, so destruction finds nothing to log
    // off.
    connection = nullptr;
    EXPECT_TRUE(fake_.callsTo("DbLogoffServer").empty());
    expectNoViolations();
}

TEST_F(ConnectionStatesTest, ALogonErrorIsRaisedWithTheDriversChain) {
    const std::vector<ZxFakeError> chain = {
        {203, u"logon refused", 1017}, {12, u"bad argument", 7}, {9999, u"something else", 0}};
    // Only the first logon call is scripted to fail, which leaves the second Open at the end of
    // the test free to succeed.
    scriptLogon(1, 1, 203, chain);
    CComPtr<IQEConnection> connection = connect();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    EXPECT_EQ(kOpenFailed, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect, kConnectFailed}), events->take());
    EXPECT_EQ(QEConnectionClosed, stateOf(connection));

    CComPtr<IQEErrors> errors;
    // The chain is read from the session, not from the connection that failed.
    ASSERT_EQ(S_OK, session_->get_Errors(&errors));
    LONG count = 0;
    ASSERT_EQ(S_OK, errors->get_Count(&count));
    // The count is asserted, not merely expected, because the loop uses it to index the three
    // expected entries.
    ASSERT_EQ(3, count);
    // Each driver code is translated on its own: 203 becomes kOpenFailed, 12 becomes E_INVALIDARG
    // and 9999, which gets no code of its own, becomes E_FAIL. The order, messages and native
    // numbers come through unchanged.
    const struct {
        HRESULT code;
        std::u16string message;
        LONG native;
    } expected[] = {{kOpenFailed, u"logon refused", 1017},
                    {E_INVALIDARG, u"bad argument", 7},
                    {E_FAIL, u"something else", 0}};
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEError> error;
        ASSERT_EQ(S_OK, errors->get_Item(i, &error));
        // S_OK and -1 match no expected entry, so a getter that writes nothing is noticed.
        HRESULT code = S_OK;
        LONG native = -1;
        BSTR message = nullptr;
        EXPECT_EQ(S_OK, error->get_ErrorCode(&code));
        EXPECT_EQ(S_OK, error->get_NativeError(&native));
        EXPECT_EQ(S_OK, error->get_ErrorMessage(&message));
        EXPECT_EQ(expected[i].code, code);
        EXPECT_EQ(expected[i].native, native);
        EXPECT_EQ(expected[i].message, zxtest::takeText(message));
    }
    // COM error information holds a single error, and it is the first of the chain that is raised.
    EXPECT_EQ(u"logon refused", zxtest::takeRaised().message);

    // The driver instance stays chosen: the next Open logs on.
    EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(QEConnectionOpen, stateOf(connection));
    expectNoViolations();
}

TEST_F(ConnectionStatesTest, AFailedLogonKeepsNoHandleTheDriverLeftBehind) {
    // The logon fails with 200, yet the action makes the driver write a handle into the output as
    // well.
    scriptLogon(1, 1, 200, {}, ZxFake_LeaveHandle);
    CComPtr<IQEConnection> connection = connect();
    EXPECT_EQ(kLogonRefused, connection->Open(QEOpenConnection_Default));
    // Guards the check that follows: had the driver written no handle, a null handle in the
    // connection would prove nothing.
    ASSERT_NE(0u, fake_.callsTo("DbLogonServer2")[0].handle2) << "the driver wrote a handle";
    EXPECT_EQ(nullptr, objectOf(connection)->getDllServerHandle());
    // The connection is already closed, so Close succeeds without reaching the driver.
    EXPECT_EQ(S_OK, connection->Close());
    connection = nullptr;
    EXPECT_TRUE(fake_.callsTo("DbLogoffServer").empty()) << "nothing logs off a failed logon";
    expectNoViolations();
}

TEST_F(ConnectionStatesTest, CancelAndCloseOfALogonStillRunning) {
    // cancels and logoffs are the driver calls expected before the connection is released. The
    // state after the step decides whether its release adds another logoff.
    struct Case {
        const char* name;
        bool canConnectAsync;
        bool closeInsteadOfCancel;
        HRESULT result;
        const char16_t* message;
        QEConnectionStateEnum after;
        std::vector<ConnectionEvent> events;
        size_t cancels;
        size_t logoffs;
    };
    // Cancelling needs the driver's Can Connect Async. With it, Cancel and Close end alike, in one
    // ConnectComplete with the canceled status and no disconnect events. Without it, Cancel is
    // refused and changes nothing, while Close falls back on an ordinary logoff with its two
    // events.
    const Case cases[] = {
        {"Cancel without Can Connect Async",
         false,
         false,
         E_NOTIMPL,
         u"This operation cannot be performed on this type of connection.",
         QEConnectionOpening,
         {},
         0,
         0},
        {"Cancel with Can Connect Async",
         true,
         false,
         S_OK,
         nullptr,
         QEConnectionClosed,
         {kConnectCanceled},
         1,
         0},
        // Close cancels first; when that fails it logs off the pending logon.
        {"Close without Can Connect Async",
         false,
         true,
         S_OK,
         nullptr,
         QEConnectionClosed,
         {kWillDisconnect, kDisconnected},
         0,
         1},
        {"Close with Can Connect Async",
         true,
         true,
         S_OK,
         nullptr,
         QEConnectionClosed,
         {kConnectCanceled},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.reset();
        // The cases alternate between false and true, so the third relies on the reset to clear
        // what the second has set.
        if (c.canConnectAsync)
            fake_.setInfo(DbInfo_CanConnectAsync, 1);
        scriptLogon(1, 0, DbErr_StillRunning);
        CComPtr<IQEConnection> connection = connect();
        CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Asynchronous));
        // Discards WillConnect, leaving only the events of the step under test.
        events->take();
        // Taken beforehand because the connection's own handle is null once it has closed.
        const DbConnectionHandle pending = objectOf(connection)->getDllServerHandle();
        // Clears older error information so that the message read below belongs to this step.
        zxtest::takeRaised();
        EXPECT_EQ(c.result, c.closeInsteadOfCancel ? connection->Close() : connection->Cancel());
        const zxtest::Raised raised = zxtest::takeRaised();
        if (c.message) {
            EXPECT_EQ(c.message, raised.message);
        }
        // Read without a poll, since stateOf would make another logon call for the case that is
        // still opening.
        EXPECT_EQ(c.after, objectOf(connection)->getState());
        EXPECT_EQ(c.events, events->take());
        const auto cancels = fake_.callsTo("DbCancelLogon");
        ASSERT_EQ(c.cancels, cancels.size());
        if (!cancels.empty()) {
            // The driver must be told to cancel the logon that is pending, by the handle it gave
            // out for it.
            EXPECT_EQ(uint64_t(uintptr_t(pending)), cancels[0].handle);
        }
        EXPECT_EQ(c.logoffs, fake_.callsTo("DbLogoffServer").size());
        if (c.after == QEConnectionClosed) {
            EXPECT_EQ(nullptr, objectOf(connection)->getDllServerHandle());
        }
        connection = nullptr;
        // Only the refused Cancel leaves the connection opening, so there the total goes from 0 to
        // 1. In the other cases the release adds nothing and the totals stay at 0, 1 and 0.
        EXPECT_EQ(c.logoffs + (c.after == QEConnectionClosed ? 0 : 1),
                  fake_.callsTo("DbLogoffServer").size())
            << "a connection still opening is closed when it goes";
        expectNoViolations();
    }
}

TEST_F(ConnectionStatesTest, CancelOfAClosedConnectionIsRefusedAndOfAnOpenOneCloses) {
    CComPtr<IQEConnection> connection = connect();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    // A closed connection has no logon to give up, so Cancel is an error here, whereas Close in
    // the same state succeeds and does nothing.
    EXPECT_EQ(kClosedConnection, connection->Cancel());
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kClosedConnection, raised.code);
    EXPECT_EQ(kClosedMessage, raised.message);
    EXPECT_TRUE(events->take().empty());

    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    events->take();
    // With the logon completed, Cancel acts as Close: the same two events and a logoff, and no
    // DbCancelLogon.
    EXPECT_EQ(S_OK, connection->Cancel());
    EXPECT_EQ(QEConnectionClosed, stateOf(connection));
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillDisconnect, kDisconnected}), events->take());
    EXPECT_TRUE(fake_.callsTo("DbCancelLogon").empty());
    EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
}

TEST_F(ConnectionStatesTest, ALogoffErrorIsRaisedAndTheConnectionIsClosed) {
    scriptResult("DbLogoffServer", 1, 0, 917, {{917, u"logoff failed", 3}});
    CComPtr<IQEConnection> connection = connect();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    events->take();
    // The driver's 917 reaches the caller as E_FAIL, but the close is carried through: the events
    // fire, Disconnected with the error status, and the state and handle are cleared.
    EXPECT_EQ(E_FAIL, connection->Close());
    EXPECT_EQ(u"logoff failed", zxtest::takeRaised().message);
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillDisconnect,
                                            ConnectionEvent{"Disconnected", QEEventStatus_Error}}),
              events->take());
    EXPECT_EQ(QEConnectionClosed, stateOf(connection));
    EXPECT_EQ(nullptr, objectOf(connection)->getDllServerHandle());
    // Since the handle was dropped in spite of the error, destruction does not try the logoff
    // again and the count stays at one.
    connection = nullptr;
    EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
}

TEST_F(ConnectionStatesTest, RefusedLogons) {
    // No driver and no logon properties.
    CComPtr<IQEConnection> bare = connect(nullptr);
    // The recorder is attached to show that this refusal comes after WillConnect and that no
    // ConnectComplete follows it.
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(bare);
    EXPECT_EQ(kNoDriver, bare->Open(QEOpenConnection_Default));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kNoDriver, raised.code);
    EXPECT_EQ(kNoDriverMessage, raised.message);
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect}), events->take());

    // Logon properties that name no driver.
    ASSERT_EQ(S_OK, setLogon(bare, u"Server", CComVariant(u"s1")));
    EXPECT_EQ(kNoDriver, bare->Open(QEOpenConnection_Default));
    EXPECT_EQ(kNoDriverMessage, zxtest::takeRaised().message);
    EXPECT_EQ(QEConnectionClosed, stateOf(bare));

    // A connection that may not log on.
    CComPtr<IQEConnection> withheld = connect();
    // This connection does have a driver, so the refusal can come only from the flag.
    objectOf(withheld)->setOpenAllowed(false);
    EXPECT_EQ(kOpenFailed, withheld->Open(QEOpenConnection_Default));
    raised = zxtest::takeRaised();
    EXPECT_EQ(kOpenFailed, raised.code);
    EXPECT_EQ(u"Failed to open the connection", raised.message);
    EXPECT_EQ(QEConnectionClosed, stateOf(withheld));
    // The refusals in this test are all decided before the driver is asked to log on.
    EXPECT_TRUE(fake_.callsTo("DbLogonServer2").empty());
}

TEST_F(ConnectionStatesTest, ReleasingAnOpenConnectionClosesItOnce) {
    struct Case {
        const char* name;
        bool sinkTakesAReference;
    };
    // Both sinks must see the same result: one pair of events, one logoff and a session that no
    // longer lists the connection.
    for (const Case& c : {Case{"plain sink", false}, Case{"sink taking a reference", true}}) {
        SCOPED_TRACE(c.name);
        fake_.reset();
        CComPtr<IQEConnection> connection = connect();
        CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        events->take();
        if (c.sinkTakesAReference) {
            // The hook runs from the events fired during destruction. Without a guard, the Release
            // below would bring the count back to zero and start the destruction again, which
            // would show as further events or a second logoff.
            events->hook = [](IQEConnection* dying) {
                // Taking and dropping a reference of a connection being destroyed starts no
                // second destruction.
                dying->AddRef();
                QEConnectionStateEnum state = QEConnectionOpen;
                dying->get_State(&state);
                dying->Release();
            };
        }
        // The recorder is still held here, so being advised must not keep the connection alive. It
        // also lets the events fired during destruction be read afterwards.
        connection = nullptr;
        EXPECT_EQ((std::vector<ConnectionEvent>{kWillDisconnect, kDisconnected}), events->take());
        EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
        // An entry left behind would point at a destroyed connection.
        EXPECT_TRUE(owner()->getConnections().empty()) << "the session forgot it";
        expectNoViolations();
    }
}

TEST_F(ConnectionStatesTest, TheNativeConnectionPointer) {
    CComPtr<IQEConnection> connection = connect();
    // Its address serves only as a non-null start value, so that a null result proves the getter
    // wrote its output. The pointer is never dereferenced.
    int sentinel = 0;
    IUnknown* native = reinterpret_cast<IUnknown*>(&sentinel);
    // A closed connection answers by itself: success, a null pointer and no driver call.
    EXPECT_EQ(S_OK, connection->get_NativeConnectionPtr(&native));
    EXPECT_EQ(nullptr, native) << "before logon: none";
    EXPECT_TRUE(fake_.callsTo("DbGetNativeConnectionPtr").empty());

    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // The first call set the pointer to null, so it is filled again to make the second check mean
    // something.
    native = reinterpret_cast<IUnknown*>(&sentinel);
    EXPECT_EQ(S_OK, connection->get_NativeConnectionPtr(&native)) << "a driver without one: 13";
    EXPECT_EQ(nullptr, native);
    EXPECT_EQ(1u, fake_.callsTo("DbGetNativeConnectionPtr").size());
    EXPECT_EQ(E_POINTER, connection->get_NativeConnectionPtr(nullptr));
}

TEST_F(ConnectionStatesTest, CloseClosesTheKeptDriverRowsets) {
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    CQEConnection* object = objectOf(connection);
    // Two driver rowsets a connection's rowsets keep for reuse.
    DbRowsetHandle rowsets[2] = {};
    // The queries go straight to the driver, so the connection knows nothing of these rowsets
    // until they are handed to it below.
    for (DbRowsetHandle& rowset : rowsets) {
        ASSERT_EQ(DbErr_NoError,
                  object->getDbDll()->executeQuery(
                      object->getDllServerHandle(), QueryType_CommandText, nullptr, nullptr,
                      u"anything", 0, 0, nullptr, &rowset, nullptr, nullptr));
    }
    // Added in reverse, b before a, so that closing in key order can be told apart from closing in
    // the order of adding.
    ASSERT_EQ(S_OK, object->keepDriverRowset(u"b", rowsets[1]));
    ASSERT_EQ(S_OK, object->keepDriverRowset(u"a", rowsets[0]));
    EXPECT_EQ(rowsets[0], object->findKeptDriverRowset(u"a"));
    EXPECT_EQ(nullptr, object->findKeptDriverRowset(u"c"));

    // A failure stops the walk and keeps the entries; Close goes on.
    scriptResult("DbCloseRowset", 1, 1, 917);
    // The walk stops at its first entry, a, and b is not tried. Both stay kept, so a later walk
    // can close them.
    EXPECT_EQ(E_FAIL, object->closeDriverRowsets());
    EXPECT_EQ(rowsets[0], object->findKeptDriverRowset(u"a"));

    EXPECT_EQ(S_OK, connection->Close());
    const auto closes = fake_.callsTo("DbCloseRowset");
    // The first of the three is the refused call for a. Close then walks again from the start,
    // closing a, which is rowsets[0], and b, which is rowsets[1].
    ASSERT_EQ(3u, closes.size()) << "the refused one, then both in key order";
    EXPECT_EQ(uint64_t(uintptr_t(rowsets[0])), closes[1].handle);
    EXPECT_EQ(uint64_t(uintptr_t(rowsets[1])), closes[2].handle);
    EXPECT_EQ(nullptr, object->findKeptDriverRowset(u"a"));
    // The kept rowsets do not stand in the way of the logoff, which still happens once.
    EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
    expectNoViolations();
}

// A connection of another kind with a logoff of its own.
class OwnLogoffConnection : public CQEConnection {
public:
    HRESULT logoff() override {
        // Counts the call and then leaves the real logoff to the base class.
        ++logoffs;
        return CQEConnection::logoff();
    }
    int logoffs = 0;
    // Static because the test reads it after the object is gone.
    static inline int released = 0;
    // Adds up the calls that reached the override before this body runs. A logoff made later, from
    // the base class destructor, would go to CQEConnection::logoff by the rules of virtual calls,
    // and the total would stay 0.
    ~OwnLogoffConnection() override { released += logoffs; }
};

TEST_F(ConnectionStatesTest, TheLastReleaseLogsOffThroughTheDerivedConnection) {
    CComObject<OwnLogoffConnection>* made = nullptr;
    ASSERT_EQ(S_OK, CComObject<OwnLogoffConnection>::CreateInstance(&made));
    // CreateInstance hands the object out with a reference count of zero, so this pointer takes
    // the first reference and its release is the last.
    CComPtr<IQEConnection> connection(made);
    ASSERT_EQ(S_OK, made->initialize(owner()));
    CComBSTR driver(u"zxdb_fake");
    ASSERT_EQ(S_OK, connection->put_DatabaseDLL(driver));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // Cleared just before the release because the total is shared by all objects of the class.
    OwnLogoffConnection::released = 0;
    connection = nullptr;
    EXPECT_EQ(1, OwnLogoffConnection::released) << "its own logoff, while it was whole";
    EXPECT_EQ(1u, fake_.callsTo("DbLogoffServer").size());
}

// A connection over child connections, as a connection of another kind keeps them.
class ParentConnection : public CQEConnection {
public:
    // Gives the connection its children directly. The test does this before Open, which then works
    // through them instead of logging on by itself.
    void setChildren(IQEConnections* children) { childConnections = children; }
};

TEST_F(ConnectionStatesTest, AConnectionWithChildrenOpensAndClosesThem) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    // One child is open beforehand, so the parent meets both a closed child and an open one.
    ASSERT_EQ(S_OK, second->Open(QEOpenConnection_Default));
    CComPtr<IQEConnections> children;
    ASSERT_EQ(S_OK, session_->CreateConnections(&children));
    ASSERT_EQ(S_OK, children->Add(first));
    ASSERT_EQ(S_OK, children->Add(second));

    CComObject<ParentConnection>* made = nullptr;
    ASSERT_EQ(S_OK, CComObject<ParentConnection>::CreateInstance(&made));
    CComPtr<IQEConnection> parent(made);
    ASSERT_EQ(S_OK, made->initialize(owner()));
    made->setChildren(children);
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(parent);

    EXPECT_EQ(S_OK, parent->Open(QEOpenConnection_Default));
    EXPECT_EQ(QEConnectionOpen, made->getState());
    EXPECT_EQ(QEConnectionOpen, objectOf(first)->getState());
    // The parent has no logon of its own and shows the handle of first, the only child it had to
    // open.
    EXPECT_EQ(objectOf(first)->getDllServerHandle(), made->getDllServerHandle())
        << "the handle of the last child it opened";
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillConnect}), events->take())
        << "no ConnectComplete on this road";
    // One logon for second before the parent existed and one for first through the parent. The
    // parent adds none and does not open second again.
    EXPECT_EQ(2u, fake_.callsTo("DbLogonServer2").size());

    EXPECT_EQ(S_OK, parent->Close());
    EXPECT_EQ((std::vector<ConnectionEvent>{kWillDisconnect, kDisconnected}), events->take());
    EXPECT_EQ(QEConnectionClosed, objectOf(first)->getState());
    // Close reaches every child, including second, which was open before the parent was.
    EXPECT_EQ(QEConnectionClosed, objectOf(second)->getState());
    EXPECT_EQ(nullptr, made->getDllServerHandle());
    // One logoff for each child. The parent's handle belongs to first, so the parent must let go
    // of it without logging it off again.
    EXPECT_EQ(2u, fake_.callsTo("DbLogoffServer").size());
}

} // namespace
