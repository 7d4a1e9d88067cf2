// The semantic-view connection as a client sees it before its view load is built: creation by
// the session (and its failure without the report server's MetaDataService), its identity, the
// open through a loaded view and prepared child connections on the fake driver (set up by the
// seam below as the view load and the preparation leave them), Close, the metadata session, the
// matching of two connections of one view, and the saved record around the connection's.
#include "isomnivarconnection.h"
#include "qeomnivarconnection.h"
#include "standinfixture.h"

#include "ikzxomnivar.h"
#include "ikzxorbitanesessionmanager.h"
#include "iqeerror.h"
#include "iqeerrors.h"
#include "iqeparameters.h"
#include "kzxorbitanesessionmanager.h"
#include "raisedtesting.h"
#include "../session/sessionsavetesting.h"
#include "qemessage.h"

#include "atl/combstr.h"

#include <vector>

namespace {

// GetMetaDataSession() gives kNoViewId for an empty view id. It gives kNoMetaDataSession both when
// the session has no session manager and when the manager's request for the metadata session
// fails.
constexpr HRESULT kNoViewId = HRESULT(0x80049305);
constexpr HRESULT kNoMetaDataSession = HRESULT(0x80047003);
// These three come from Open(): kDisconnected without a view id, kLoadFailed when a view with an
// id cannot be loaded, and kChildLogonFailed when a used child that is not exposed fails to log
// on.
constexpr HRESULT kDisconnected = HRESULT(0x80049209);
constexpr HRESULT kLoadFailed = HRESULT(0x80049204);
constexpr HRESULT kChildLogonFailed = HRESULT(0x80049001);

// Loads the text by its id, so the tests compare with the engine's own message table and not with
// a copy of the wording. Property names such as 284 and 286 come from the same table.
std::u16string message(uint32_t id) {
    return NQLib500::SWCharString(LoadQEMessage(id, nullptr)).str();
}

// Connections are made through the session as a client makes them. markViewLoaded() and then
// markPrepared() put one into the state that Open() needs, using the object's setters, and the
// tests then work mostly through IQEConnection. The order matters: without a loaded view, Open()
// fails before it gets to any child.
class OmnivarConnectionTest : public zxtest::StandInTest {
protected:
    // A null id leaves the BSTR null, so the session receives a null string and not an empty one;
    // pass u"" for the latter.
    CComPtr<IQEConnection> omnivar(const char16_t* id = u"view-1") {
        CComPtr<IQEConnection> connection;
        CComBSTR text;
        if (id)
            text = id;
        EXPECT_EQ(S_OK, session_->CreateOmnivarConnection(text, &connection));
        return connection;
    }
    // The casts are unchecked, so the argument must come from omnivar(). A plain connection from
    // connect() implements the same interface but is not this class, and using the result would be
    // undefined.
    static CQEOmnivarConnection* omnivarOf(IQEConnection* connection) {
        return static_cast<CQEOmnivarConnection*>(static_cast<CQEConnection*>(connection));
    }
    // The tests compare this with a count taken earlier, so connections the session already holds
    // do not matter.
    LONG connectionCount() {
        CComPtr<IQEConnections> all;
        LONG count = -1;
        EXPECT_EQ(S_OK, session_->get_Connections(&all));
        EXPECT_EQ(S_OK, all->get_Count(&count));
        return count;
    }

    // What the view load leaves: a view with its parameters, open for design only.
    void markViewLoaded(IQEConnection* connection) {
        CQEOmnivarConnection* object = omnivarOf(connection);
        object->setView(zxtest::createStandIn(CLSID_ZxStandInOmnivarView));
        object->setViewParametersLoaded(true);
        // The state is set directly, without an Open(), so a following Open() starts from a view
        // that is already loaded.
        object->setConnectionState(QEConnectionOpenDesignOnly);
    }
    // What the preparation leaves: closed child connections on the fake driver, the exposed
    // ones also among the connection's ChildConnections.
    std::vector<CComPtr<IQEConnection>> markPrepared(IQEConnection* connection, int used,
                                                     int exposed = 0) {
        CQEOmnivarConnection* object = omnivarOf(connection);
        std::vector<CComPtr<IQEConnection>> children;
        // All children go into the used collection, and the last ones, as many as exposed says,
        // into the exposed collection as well. With used 1 and exposed 1, child 0 is used only and
        // child 1 is in both. The returned vector has the same order.
        for (int i = 0; i < used + exposed; ++i) {
            children.push_back(connect());
            EXPECT_EQ(S_OK, object->getUsedChildConnections()->Add(children.back()));
            if (i >= used) {
                EXPECT_EQ(S_OK, object->getExposedChildConnections()->Add(children.back()));
            }
        }
        object->setPrepared(true);
        return children;
    }
    static QEConnectionStateEnum stateOf(IQEConnection* connection) {
        // Starts from a state that no test expects, so a value that was not written shows up as a
        // mismatch.
        QEConnectionStateEnum state = QEConnectionOpening;
        EXPECT_EQ(S_OK, connection->get_State(&state));
        return state;
    }
    // A property that is missing gives an empty variant and no failure of its own, so callers
    // check the variant's type before they read it.
    static CComVariant logonValue(IQEConnection* connection, const std::u16string& name) {
        CComPtr<IQEProperties> logon;
        CComPtr<IQEProperty> property;
        CComVariant value;
        EXPECT_EQ(S_OK, connection->get_LogonProperties(&logon));
        if (SUCCEEDED(logon->get_Item(CComVariant(name.c_str()), &property)))
            property->get_Value(&value);
        return value;
    }
    // The time stamp is a logon property named by message 286, which MatchesConnection() compares.
    // A DATE counts days, so 45002.5 is half a day after 45002.0. The property's type is set to
    // datetime to fit the VT_DATE value.
    void setTimeStamp(IQEConnection* connection, DATE stamp) {
        CComPtr<IQEProperties> logon;
        ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
        CComPtr<IQEProperty> property;
        ASSERT_EQ(S_OK, zxtest::addProperty(logon, session_, message(286).c_str(),
                                            CComVariant(stamp, VT_DATE), &property));
        ASSERT_EQ(S_OK, property->put_DataType(QEDatetimeValue));
    }
    // Starts from VARIANT_TRUE, so a reported mismatch must have been written by the call.
    static VARIANT_BOOL matches(IQEConnection* connection, IQEConnection* other) {
        VARIANT_BOOL matched = VARIANT_TRUE;
        EXPECT_EQ(S_OK, connection->MatchesConnection(other, QEMatchConnection_Default, &matched));
        return matched;
    }
    // Gives the session a manager that already holds a report-server session, so these tests need
    // no logon information.
    void useSessionManager() {
        CComPtr<IKZXOrbitaneSessionManager> manager;
        ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
        ASSERT_EQ(S_OK, manager->put_OrbitaneSession(
                            zxtest::createStandIn(CLSID_ZxStandInOrbitaneSession)));
        ASSERT_EQ(S_OK, session_->put_OrbitaneSessionManager(manager));
    }
};

TEST_F(OmnivarConnectionTest, IsMadeClosedWithItsIdAsALogonProperty) {
    const LONG before = connectionCount();
    CComPtr<IQEConnection> connection = omnivar(u"view-1");
    ASSERT_TRUE(connection);
    EXPECT_EQ(before + 1, connectionCount());
    EXPECT_EQ(QEConnectionClosed, stateOf(connection));
    EXPECT_EQ(1, classWideCalls(u"MetaDataService.Create"));
    const CComVariant id = logonValue(connection, message(284));
    // The type is asserted first because bstrVal is a member of the variant's union and means
    // something just for VT_BSTR.
    ASSERT_EQ(VT_BSTR, id.vt);
    EXPECT_EQ(u"view-1", std::u16string(id.bstrVal));
    EXPECT_EQ(u"view-1", omnivarOf(connection)->getQuorixID().str());

    CComBSTR dll;
    CComBSTR type;
    CComBSTR server;
    EXPECT_EQ(S_OK, connection->get_DatabaseDLL(&dll));
    EXPECT_EQ(S_OK, connection->get_DatabaseType(&type));
    EXPECT_EQ(S_OK, connection->get_ServerName(&server));
    EXPECT_EQ(u"zxdb_omnivar.dll", std::u16string(dll.m_str));
    EXPECT_EQ(u"Omnivar", std::u16string(type.m_str));
    // While no view is loaded, the server name is a fixed text from the message table.
    EXPECT_EQ(message(292), std::u16string(server.m_str));

    // Without a view there is no native object, and the connection is not told a view's.
    CComPtr<IUnknown> native;
    EXPECT_EQ(S_OK, connection->get_NativeConnectionPtr(&native));
    EXPECT_FALSE(native);
    // The function tells a connection by its loaded view, not by its class: this one answers false
    // here and true once a view is set, as the design-only test shows. Null and a plain connection
    // also give false.
    EXPECT_FALSE(IsOmnivarConnection(connection));
    EXPECT_FALSE(IsOmnivarConnection(nullptr));
    EXPECT_FALSE(IsOmnivarConnection(connect()));
    CComPtr<IQEProperties> logonUI;
    EXPECT_EQ(E_FAIL, connection->get_LogonUIProperties(&logonUI));
    EXPECT_FALSE(logonUI);
}

TEST_F(OmnivarConnectionTest, ANullIdIsAnEmptyOne) {
    CComPtr<IQEConnection> connection = omnivar(nullptr);
    ASSERT_TRUE(connection);
    const CComVariant id = logonValue(connection, message(284));
    ASSERT_EQ(VT_BSTR, id.vt);
    // SysStringLen() gives 0 for a null BSTR as well as for an empty one, so the check accepts
    // either form of empty string.
    EXPECT_EQ(0u, SysStringLen(id.bstrVal));
    // Being disconnected follows from the empty id; with an id the connection does not count as
    // disconnected, even though no report server was reached.
    EXPECT_TRUE(omnivarOf(connection)->IsDisconnected());
    const CComPtr<IQEConnection> withId = omnivar(u"view-2");
    EXPECT_FALSE(omnivarOf(withId)->IsDisconnected());
}

// The service's own failure code is returned together with message 1021. The unchanged count shows
// that the session's collection holds no half-made connection.
TEST_F(OmnivarConnectionTest, WithoutTheMetaDataServiceNothingIsMade) {
    const LONG before = connectionCount();
    failClassWide(u"MetaDataService.Create", REGDB_E_CLASSNOTREG);
    CComPtr<IQEConnection> connection;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, session_->CreateOmnivarConnection(CComBSTR(u"view-1"),
                                                                     &connection));
    EXPECT_FALSE(connection);
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(message(1021), raised.message);
    EXPECT_EQ(before, connectionCount());
    // The service would still fail here, yet the result is E_POINTER, so the null output pointer
    // is reported ahead of the service failure.
    EXPECT_EQ(E_POINTER, session_->CreateOmnivarConnection(CComBSTR(u"view-1"), nullptr));
}

TEST_F(OmnivarConnectionTest, AViewThatDoesNotLoadKeepsTheState) {
    struct Row {
        const char16_t* id;
        HRESULT expected;
        // 0 means that the failure is expected to carry no message text.
        uint32_t messageId;
    };
    // No id: disconnected from the repository; an id without a report server: not loaded.
    for (const Row& row : {Row{u"", kDisconnected, 1012}, Row{u"view-1", kLoadFailed, 0}}) {
        CComPtr<IQEConnection> connection = omnivar(row.id);
        // Asking for the design alone needs the view just as a full open does, so both options
        // fail alike. The second runs on the same connection, which the first must have left
        // closed.
        for (QEOpenConnectionOptionEnum options :
             {QEOpenConnection_Default, QEOpenConnection_DesignOnly}) {
            EXPECT_EQ(row.expected, connection->Open(options));
            const zxtest::Raised raised = zxtest::takeRaised();
            EXPECT_EQ(row.messageId ? message(row.messageId) : std::u16string(), raised.message);
            EXPECT_EQ(QEConnectionClosed, stateOf(connection));
        }
    }
}

TEST_F(OmnivarConnectionTest, DesignOnlyOnALoadedViewOpensNothing) {
    CComPtr<IQEConnection> connection = omnivar();
    markViewLoaded(connection);
    // S_FALSE reports that the connection is in the requested state already; the state was set by
    // markViewLoaded().
    EXPECT_EQ(S_FALSE, connection->Open(QEOpenConnection_DesignOnly));
    CComPtr<IQEConnections> used(omnivarOf(connection)->getUsedChildConnections());
    // OpenUsedChildren() succeeds with an empty collection and leaves the connection at design
    // only, since that option does not ask for child connections.
    EXPECT_EQ(S_OK, connection->OpenUsedChildren(used, QEOpenConnection_DesignOnly));
    EXPECT_EQ(QEConnectionOpenDesignOnly, stateOf(connection));
    // The data connections are not prepared: nothing asked for them.
    EXPECT_FALSE(omnivarOf(connection)->isPrepared());

    EXPECT_TRUE(IsOmnivarConnection(connection));
    CComPtr<IUnknown> native;
    EXPECT_EQ(S_OK, connection->get_NativeConnectionPtr(&native));
    EXPECT_TRUE(IsSameObject(native, omnivarOf(connection)->getView()));
    // Both start as not available, so the answers below must have been written by the call.
    QEDataSourceAvailabilityEnum dll = QEDataSourceNotAvailable;
    QEDataSourceAvailabilityEnum server = QEDataSourceNotAvailable;
    EXPECT_EQ(S_OK, connection->CheckDataSourceAvailability(&dll, &server));
    EXPECT_EQ(QEDataSourceAvailable, dll);
    EXPECT_EQ(QEDataSourceAvailable, server);
}

// Walks through a full cycle: a loaded view with two prepared children, Open(), a repeated Open(),
// then Close(). Opening raises the connection from design only to open, and closing takes it back
// to design only, not to closed.
TEST_F(OmnivarConnectionTest, OpenOpensTheUsedChildrenAndCloseClosesThem) {
    CComPtr<IQEConnection> connection = omnivar();
    markViewLoaded(connection);
    const auto children = markPrepared(connection, 1, 1);
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(QEConnectionOpen, stateOf(connection));
    for (const auto& child : children)
        EXPECT_EQ(QEConnectionOpen, stateOf(child));
    // One logon for each of the two children. The exposed child is in both collections and is
    // still logged on once.
    EXPECT_EQ(2u, fake_.callsTo("DbLogonServer2").size());
    // Open already: nothing more.
    EXPECT_EQ(S_FALSE, connection->Open(QEOpenConnection_Default));
    zxtest::takeRaised();

    CComPtr<IQEConnections> exposed;
    ASSERT_EQ(S_OK, connection->get_ChildConnections(&exposed));
    LONG count = 0;
    ASSERT_EQ(S_OK, exposed->get_Count(&count));
    // Clients see the exposed child; the other stays internal, although Open() opened it as well.
    EXPECT_EQ(1, count);

    ASSERT_EQ(S_OK, connection->Close());
    EXPECT_EQ(QEConnectionOpenDesignOnly, stateOf(connection));
    for (const auto& child : children)
        EXPECT_EQ(QEConnectionClosed, stateOf(child));
    // The view stays loaded: design only answers at once.
    CComPtr<IQEConnections> used(omnivarOf(connection)->getUsedChildConnections());
    EXPECT_EQ(S_OK, connection->OpenUsedChildren(used, QEOpenConnection_DesignOnly));
    // Still 2 after the design-only request, so that request did not log the closed children on
    // again.
    EXPECT_EQ(2u, fake_.callsTo("DbLogonServer2").size());
}

TEST_F(OmnivarConnectionTest, ChildrenOpenAlreadyAreNotOpenedAgain) {
    struct Row {
        int used;
    };
    // With no children at all, Open() still reaches the open state; with two that are already
    // open, it reaches it without touching the driver.
    for (const Row& row : {Row{0}, Row{2}}) {
        fake_.reset();
        CComPtr<IQEConnection> connection = omnivar();
        markViewLoaded(connection);
        const auto children = markPrepared(connection, row.used);
        for (const auto& child : children)
            ASSERT_EQ(S_OK, child->Open(QEOpenConnection_Default));
        // Taken after the children were opened by hand, so the comparison below covers just the
        // logons made by the connection's own Open().
        const size_t logons = fake_.callsTo("DbLogonServer2").size();
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        EXPECT_EQ(QEConnectionOpen, stateOf(connection));
        EXPECT_EQ(logons, fake_.callsTo("DbLogonServer2").size());
    }
}

// What the caller gets depends on who can see the child. The failure of an exposed child comes
// back unchanged, while that of an internal one is replaced by kChildLogonFailed with message
// 1030.
TEST_F(OmnivarConnectionTest, AChildThatFailsToLogOn) {
    struct Row {
        int used;
        int exposed;
        HRESULT expected; // 0: the child's own failure
        uint32_t messageId;
    };
    for (const Row& row : {Row{0, 1, 0, 0}, Row{1, 0, kChildLogonFailed, 1030}}) {
        fake_.reset();
        CComPtr<IQEConnection> connection = omnivar();
        markViewLoaded(connection);
        const auto children = markPrepared(connection, row.used, row.exposed);
        scriptResult("DbLogonServer2", 1, 0, 200);
        // Opens the child directly first, to learn the code that its failure gives. The scripted
        // driver result must still hold for the connection's attempt afterwards.
        const HRESULT own = children[0]->Open(QEOpenConnection_Default);
        ASSERT_TRUE(FAILED(own));
        // Removes the child's error, so that the error object read below comes from the
        // connection's Open().
        zxtest::takeRaised();
        const HRESULT hr = connection->Open(QEOpenConnection_Default);
        EXPECT_EQ(row.expected ? row.expected : own, hr);
        if (row.messageId) {
            CComPtr<IErrorInfo> info;
            // GetErrorInfo() also clears the thread's error object, so it is fetched once, and the
            // error list and the description are both read from the same object.
            ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
            CComQIPtr<IQEErrors> errors(info.p);
            ASSERT_TRUE(errors);
            CComPtr<IQEError> first;
            ASSERT_EQ(S_OK, errors->get_Item(0, &first));
            LONG native = 0;
            EXPECT_EQ(S_OK, first->get_NativeError(&native));
            // The replaced failure carries this fixed native error, to go with the fixed code and
            // message.
            EXPECT_EQ(0x7FFFFFFF, native);
            CComBSTR text;
            info->GetDescription(&text);
            EXPECT_EQ(message(row.messageId), std::u16string(text.m_str));
        }
        zxtest::takeRaised();
        // A failed Open() does not unload the view: the connection falls back to design only.
        EXPECT_EQ(QEConnectionOpenDesignOnly, stateOf(connection));
    }
}

TEST_F(OmnivarConnectionTest, TheMetaDataSession) {
    CComPtr<IKZXMetaDataSession> got;
    const CComPtr<IQEConnection> noId = omnivar(u"");
    // This connection lacks both an id and a session manager, and the answer is kNoViewId, so the
    // id is checked first.
    EXPECT_EQ(kNoViewId, omnivarOf(noId)->GetMetaDataSession(got));
    const CComPtr<IQEConnection> held = omnivar(u"view-1");
    CQEOmnivarConnection* connection = omnivarOf(held);
    EXPECT_EQ(kNoMetaDataSession, connection->GetMetaDataSession(got));
    useSessionManager();
    // A failing metadata service gives the same code as a missing manager; its own E_FAIL does not
    // come through.
    failClassWide(u"MetaDataService.GetMetaDataSession", E_FAIL);
    EXPECT_EQ(kNoMetaDataSession, connection->GetMetaDataSession(got));
    EXPECT_FALSE(got);
    // The reset lifts the failure, and the manager set above then gives the session, so the
    // earlier failure was not remembered.
    zxtest::resetStandIns();
    ASSERT_EQ(S_OK, connection->GetMetaDataSession(got));
    EXPECT_TRUE(got);
    zxtest::takeRaised();

    // The runtime object of the view is asked for once.
    EXPECT_EQ(E_POINTER, connection->getViewRuntime(nullptr));
    // The runtime object belongs to a view, so one is set before it is asked for. The null output
    // pointer above is refused without a view.
    connection->setView(zxtest::createStandIn(CLSID_ZxStandInOmnivarView));
    CComPtr<IUnknown> runtime;
    ASSERT_EQ(S_OK, connection->getViewRuntime(&runtime));
    CComPtr<IUnknown> again;
    ASSERT_EQ(S_OK, connection->getViewRuntime(&again));
    EXPECT_TRUE(runtime && IsSameObject(runtime, again));
    // Two requests and one call to the metadata session: the connection keeps the runtime object
    // and hands out the same one again.
    EXPECT_EQ(1, classWideCalls(u"MetaDataSession.GetViewRuntime"));
}

TEST_F(OmnivarConnectionTest, MatchingByTimeStamp) {
    struct Row {
        DATE own;
        DATE other;
        bool matched;
    };
    // This connection's view may be as new as the other's, or newer.
    for (const Row& row : {Row{45000.0, 45001.0, false}, Row{45001.0, 45001.0, true},
                           Row{45002.5, 45001.0, true}}) {
        CComPtr<IQEConnection> connection = omnivar(u"view-1");
        CComPtr<IQEConnection> other = omnivar(u"view-1");
        setTimeStamp(connection, row.own);
        setTimeStamp(other, row.other);
        CComPtr<IQEParameters> parameters;
        ASSERT_EQ(S_OK, connection->get_ConnectionParameters(&parameters));
        EXPECT_EQ(row.matched ? VARIANT_TRUE : VARIANT_FALSE, matches(connection, other))
            << row.own << " " << row.other;
    }
}

// Starts from a pair that matches, with equal id and time stamp, and then changes one condition at
// a time: the id, the kind of connection, the state, the parameters.
TEST_F(OmnivarConnectionTest, MatchingByIdStateAndParameters) {
    CComPtr<IQEConnection> connection = omnivar(u"view-1");
    setTimeStamp(connection, 45000.0);
    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, connection->get_ConnectionParameters(&parameters));

    CComPtr<IQEConnection> sameView = omnivar(u"view-1");
    setTimeStamp(sameView, 45000.0);
    EXPECT_EQ(VARIANT_TRUE, matches(connection, sameView));
    EXPECT_EQ(VARIANT_FALSE, matches(connection, omnivar(u"view-2")));
    EXPECT_EQ(VARIANT_FALSE, matches(connection, connect()));
    // Two connections without an id share no view.
    CComPtr<IQEConnection> noId = omnivar(u"");
    CComPtr<IQEConnection> otherNoId = omnivar(u"");
    EXPECT_EQ(VARIANT_FALSE, matches(noId, otherNoId));
    VARIANT_BOOL matched = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, connection->MatchesConnection(nullptr, QEMatchConnection_Default,
                                                       &matched));
    // The result is set to false even though the call fails, so the starting value of true does
    // not reach the caller.
    EXPECT_EQ(VARIANT_FALSE, matched);

    // An open other cannot stand for a closed connection.
    markViewLoaded(sameView);
    omnivarOf(sameView)->setConnectionState(QEConnectionOpen);
    EXPECT_EQ(VARIANT_FALSE, matches(connection, sameView));
    // One open for design only cannot stand for a closed one, but for one open for design.
    omnivarOf(sameView)->setConnectionState(QEConnectionOpenDesignOnly);
    EXPECT_EQ(VARIANT_FALSE, matches(connection, sameView));
    // With both sides at design only the pair matches again, so it was the difference in state
    // that prevented it.
    omnivarOf(connection)->setConnectionState(QEConnectionOpenDesignOnly);
    EXPECT_EQ(VARIANT_TRUE, matches(connection, sameView));
    // Back to closed, so that the parameter checks below are not decided by the state.
    omnivarOf(connection)->setConnectionState(QEConnectionClosed);

    // A connection parameter the other has and this one lacks.
    CComPtr<IQEConnection> withParameter = omnivar(u"view-1");
    // Same id and same time stamp as the first connection, which leaves the added parameter as the
    // one difference.
    setTimeStamp(withParameter, 45000.0);
    CComPtr<IQEParameter> made;
    ASSERT_EQ(S_OK, withParameter->MakeConnectionParameter(
                        CComBSTR(u"Region"), CComBSTR(u""), QEInputParameter, QEStringValue, 10,
                        0, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, CComVariant(), &made));
    CComPtr<IQEParameters> theirs;
    ASSERT_EQ(S_OK, withParameter->get_ConnectionParameters(&theirs));
    LONG count = 0;
    ASSERT_EQ(S_OK, theirs->get_Count(&count));
    // Makes sure the parameter really arrived, since otherwise the mismatch below would have
    // another cause.
    ASSERT_EQ(1, count);
    EXPECT_EQ(VARIANT_FALSE, matches(connection, withParameter));
    // A change recorded by a resynchronisation makes the parameters not count.
    omnivarOf(connection)->setConnectionParameterChanges(QEChange_Added);
    EXPECT_EQ(VARIANT_TRUE, matches(connection, withParameter));
}

// The record "OmnivarConnection" holds the connection's record and the mapping collection,
// also before the first open made the mapping.
TEST_F(OmnivarConnectionTest, TheSavedRecordIsAroundTheConnections) {
    CComPtr<IQEConnection> connection = omnivar();
    // Saved before any open, when the parent-child mapping has not been made yet.
    const zxtest::SavedBytes before =
        zxtest::saveObjects(session_, zxtest::objectArray({connection.p}), QESaveFormat_Xml,
                            QESave_Default, zxtest::Destination::Stream);
    markViewLoaded(connection);
    // With no children to log on, Open() succeeds without the driver and still creates the
    // mapping, which the assertion after it confirms.
    markPrepared(connection, 0);
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    ASSERT_TRUE(omnivarOf(connection)->getParentChildQUIDMapping());
    const zxtest::SavedBytes after =
        zxtest::saveObjects(session_, zxtest::objectArray({connection.p}), QESaveFormat_Xml,
                            QESave_Default, zxtest::Destination::Stream);
    // Both saves must hold the same elements. For the first this means that the mapping is written
    // even though the connection has none yet.
    for (const zxtest::SavedBytes* bytes : {&before, &after}) {
        EXPECT_TRUE(zxtest::holdsText(*bytes, u"<OmnivarConnection"));
        EXPECT_TRUE(zxtest::holdsText(*bytes, u"<Connection"));
        EXPECT_TRUE(zxtest::holdsText(*bytes, u"ParentChildQUIDMapping"));
        EXPECT_TRUE(zxtest::holdsText(*bytes, u"view-1"));
        EXPECT_TRUE(zxtest::holdsText(*bytes, u"Omnivar"));
    }
}

TEST_F(OmnivarConnectionTest, LaterPartsAnswerNotImplemented) {
    CComPtr<IQEConnection> connection = omnivar();
    CComPtr<IQEConnections> used;
    EXPECT_EQ(E_NOTIMPL, connection->get_ConnectionsUsed(nullptr, &used));
    CComPtr<IQEFields> fields;
    EXPECT_EQ(E_NOTIMPL, connection->get_HiddenFields(nullptr, &fields));
    CComPtr<IQEConnections> children;
    // The variant that does not load gives its collection without a view, where
    // get_ConnectionsUsed() and get_HiddenFields() answer E_NOTIMPL.
    EXPECT_EQ(S_OK, connection->get_ChildConnectionsNoLoad(&children));
    EXPECT_TRUE(children);
}

} // namespace
