// The session's factories as a client meets them: every creator refuses a null out pointer
// without making anything, and each object comes in its initial state; only connections (and
// explorers) are remembered by the session.
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeclientbindinginfo.h"
#include "iqeconnections.h"
#include "iqeexplorer.h"
#include "iqefields.h"
#include "iqejoinnode.h"
#include "iqelink.h"
#include "iqelinknode.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqeproperty.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "iqerangevalue.h"
#include "iqesessionloader.h"
#include "iqesessionsaver.h"
#include "iqesummaryfield.h"
#include "iqetopninfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using zxtest::Raised;
using zxtest::takeRaised;
using zxtest::takeText;

class SessionFactoriesTest : public zxtest::SessionTest {
protected:
    LONG connectionCount() { return zxtest::connectionCountOf(session_); }
};

// One creator: called with no out pointer, or with one whose object is then checked.
struct Creator {
    const char* name;
    // With withOut false the creator gets a null out pointer; with true the call makes an object,
    // checks it and releases it before returning.
    std::function<HRESULT(IQESession2*, bool withOut)> call;
};

// Adapts a creator whose only parameter is the out pointer. The interface type is named at the
// call so that a lambda converts to the check; without a check only creation and release are
// tested.
template <class I>
std::function<HRESULT(IQESession2*, bool)>
creator(HRESULT (STDMETHODCALLTYPE IQESession::*create)(I**),
        std::function<void(I*)> check = nullptr) {
    return [create, check](IQESession2* session, bool withOut) {
        if (!withOut)
            return (session->*create)(nullptr);
        // The out pointer starts at an address no object has. A creator that forgets to write it
        // is told apart from one that writes null, which a null start would hide.
        I* made = reinterpret_cast<I*>(uintptr_t(0x10)); // never released
        const HRESULT hr = (session->*create)(&made);
        EXPECT_NE(reinterpret_cast<I*>(uintptr_t(0x10)), made) << "the out pointer is written";
        if (SUCCEEDED(hr)) {
            EXPECT_NE(nullptr, made);
            if (made && check)
                check(made);
        }
        // Both tests are needed: a failed creator may leave null, and calling Release through the
        // marker address would crash.
        if (made && made != reinterpret_cast<I*>(uintptr_t(0x10)))
            made->Release();
        return hr;
    };
}

template <class I>
VARIANT_BOOL flagOf(I* object, HRESULT (STDMETHODCALLTYPE I::*getter)(VARIANT_BOOL*)) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returns S_OK without
    // writing is noticed.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(S_OK, (object->*getter)(&flag));
    return flag;
}

template <class I>
VARTYPE typeOfValue(I* object, HRESULT (STDMETHODCALLTYPE I::*getter)(VARIANT*)) {
    // Starts as an integer, so VT_EMPTY in the result can only come from the getter. An integer
    // owns no memory, so overwriting it loses nothing.
    CComVariant value(17);
    EXPECT_EQ(S_OK, (object->*getter)(&value));
    return value.vt;
}

// Static storage, so the buffer outlives the binding objects that are given its address.
BYTE clientBuffer[16];

TEST_F(SessionFactoriesTest, EachCreatorRefusesANullOutPointerAndGivesItsObjectInItsFirstState) {
    // One entry per creator, run by the loop at the end. The checks preset their variables, mostly
    // to a value other than the expected one, so that a getter which writes nothing fails the
    // test.
    const Creator creators[] = {
        {"CreateConnection",
         creator<IQEConnection>(&IQESession::CreateConnection,
                                [](IQEConnection* connection) {
                                    // Preset to open, the opposite of what a new connection must
                                    // answer.
                                    QEConnectionStateEnum state = QEConnectionOpen;
                                    EXPECT_EQ(S_OK, connection->get_State(&state));
                                    EXPECT_EQ(QEConnectionClosed, state);
                                })},
        {"CreateConnections", creator<IQEConnections>(&IQESession::CreateConnections,
                                                      [](IQEConnections* connections) {
                                                          // -1 is no possible count, so the zero expected
                                                          // below must have been written.
                                                          LONG count = -1;
                                                          EXPECT_EQ(S_OK,
                                                                    connections->get_Count(&count));
                                                          EXPECT_EQ(0, count);
                                                      })},
        {"CreateProperty",
         creator<IQEProperty>(&IQESession::CreateProperty,
                              [](IQEProperty* property) {
                                  BSTR name = nullptr;
                                  EXPECT_EQ(S_OK, property->get_Name(&name));
                                  EXPECT_EQ(u"", takeText(name));
                                  // Preset to a real type, because a new property has to answer
                                  // that its type is unknown.
                                  QEValueTypeEnum type = QEStringValue;
                                  EXPECT_EQ(S_OK, property->get_DataType(&type));
                                  EXPECT_EQ(QEUnknownValue, type);
                                  EXPECT_EQ(VT_EMPTY,
                                            typeOfValue(property, &IQEProperty::get_Value));
                                  LONG attributes = -1;
                                  EXPECT_EQ(S_OK, property->get_Attributes(&attributes));
                                  EXPECT_EQ(0, attributes);
                              })},
        {"CreateRangeValue",
         creator<IQERangeValue>(
             &IQESession::CreateRangeValue,
             [](IQERangeValue* value) {
                 // A new range is empty at both ends, and both ends count as inclusive until told
                 // otherwise.
                 EXPECT_EQ(VT_EMPTY, typeOfValue(value, &IQERangeValue::get_StartValue));
                 EXPECT_EQ(VT_EMPTY, typeOfValue(value, &IQERangeValue::get_EndValue));
                 EXPECT_EQ(VARIANT_TRUE, flagOf(value, &IQERangeValue::get_StartInclusive));
                 EXPECT_EQ(VARIANT_TRUE, flagOf(value, &IQERangeValue::get_EndInclusive));
             })},
        {"CreateSummaryField",
         creator<IQESummaryField>(&IQESession::CreateSummaryField,
                                  [](IQESummaryField* field) {
                                      QESummaryOpTypeEnum operation = QESummaryOpTypeEnum(0);
                                      EXPECT_EQ(S_OK, field->get_SummaryOperation(&operation));
                                      EXPECT_EQ(QESummaryOp_Sum, operation);
                                      CComPtr<IQEField> summarized;
                                      // The result code is left open on purpose: what matters is
                                      // that no field comes back. An error the getter may have
                                      // raised is taken below, so that it is not mistaken for one
                                      // from a later call.
                                      field->get_SummarizedField(&summarized);
                                      EXPECT_EQ(nullptr, summarized.p);
                                      takeRaised();
                                  })},
        {"CreateQueryInfo",
         creator<IQEQueryInfo>(&IQESession::CreateQueryInfo,
                               [](IQEQueryInfo* query) {
                                   // A new query already has its collection of required fields,
                                   // with nothing in it; a caller gets an empty collection and not
                                   // null.
                                   CComPtr<IQEFields> required;
                                   EXPECT_EQ(S_OK, query->get_RequiredFields(&required));
                                   LONG count = -1;
                                   EXPECT_EQ(S_OK, required->get_Count(&count));
                                   EXPECT_EQ(0, count);
                               })},
        {"CreateRangeInfoNode",
         creator<IQERangeInfoNode>(&IQESession::CreateRangeInfoNode,
                                   [](IQERangeInfoNode* node) {
                                       QERangeNodeTypeEnum type = QERangeNodeTypeEnum(0);
                                       EXPECT_EQ(S_OK, node->get_NodeType(&type));
                                       EXPECT_EQ(QERange_FieldRangeNode, type);
                                       CComPtr<IQEField> field;
                                       // As with the summary field, only the null pointer is
                                       // checked and a possible raised error is cleared.
                                       node->get_Field(&field);
                                       EXPECT_EQ(nullptr, field.p);
                                       takeRaised();
                                       QERangeOperatorEnum op = QERangeOperatorEnum(0);
                                       EXPECT_EQ(S_OK, node->get_Operator(&op));
                                       EXPECT_EQ(1, int(op));
                                       EXPECT_EQ(VT_EMPTY,
                                                 typeOfValue(node, &IQERangeInfoNode::get_Value));
                                   })},
        {"CreateJoinNode", creator<IQEJoinNode>(&IQESession::CreateJoinNode)},
        {"CreateLinkNode", creator<IQELinkNode>(&IQESession::CreateLinkNode)},
        {"CreateLink", creator<IQELink>(&IQESession::CreateLink)},
        {"CreateSessionSaver", creator<IQESessionSaver>(&IQESession::CreateSessionSaver)},
        {"CreateSessionLoader", creator<IQESessionLoader>(&IQESession::CreateSessionLoader)},
        {"CreateParameterValue", creator<IQEParameterValue>(&IQESession::CreateParameterValue)},
        {"CreateParameterValues", creator<IQEParameterValues>(&IQESession::CreateParameterValues)},
        {"CreateParameters", creator<IQEParameters>(&IQESession::CreateParameters)},
        {"CreateTopNInfo", creator<IQETopNInfo>(&IQESession::CreateTopNInfo)},
        {"CreateClientBindingInfo",
         [](IQESession2* session, bool withOut) {
             // This creator takes a buffer, its size and a field name besides the out pointer, so
             // the template above does not fit and the entry brings its own function.
             const CComBSTR name(u"Amount");
             if (!withOut)
                 return session->CreateClientBindingInfo(clientBuffer, 16, name, nullptr);
             // The smart pointer starts null and releases the binding on return, as the template
             // does by hand, so the lock count in the loop balances here too.
             CComPtr<IQEClientBindingInfo> binding;
             const HRESULT hr = session->CreateClientBindingInfo(clientBuffer, 16, name, &binding);
             if (binding) {
                 LONG size = 0;
                 // The size must come back as given: 16, the length of clientBuffer.
                 EXPECT_EQ(S_OK, binding->get_BufSize(&size));
                 EXPECT_EQ(16, size);
                 BSTR field = nullptr;
                 EXPECT_EQ(S_OK, binding->get_fieldName(&field));
                 EXPECT_EQ(u"Amount", takeText(field));
             }
             return hr;
         }},
        {"get_Connections", creator<IQEConnections>(&IQESession::get_Connections)},
        {"get_DatabaseExplorer", creator<IQEExplorer>(&IQESession::get_DatabaseExplorer)},
    };
    for (const Creator& c : creators) {
        // The checks are shared by all entries; the trace adds the creator's name to a failure
        // message.
        SCOPED_TRACE(c.name);
        // The session keeps the errors of its last failure: one failure first, so that the
        // counts below hold them already.
        EXPECT_EQ(E_POINTER, c.call(session_, false));
        takeRaised();
        // Taken after the warm-up failure. Taken before it, the count would miss the error objects
        // the session keeps, and the comparison below would fail although the creator made
        // nothing.
        const int32_t locks = g_AtlModule.GetLockCount();
        const LONG connections = connectionCount();
        EXPECT_EQ(E_POINTER, c.call(session_, false));
        // The refusal must reach the client in both ways, as the result code and as the thread's
        // raised error, with the same code.
        const zxtest::Raised raised = takeRaised();
        EXPECT_EQ(E_POINTER, raised.code);
        EXPECT_EQ(locks, g_AtlModule.GetLockCount()) << "nothing was made";
        EXPECT_EQ(connections, connectionCount()) << "the connection list is unchanged";
        // The object is made, checked and released inside this call, so an extra reference kept by
        // the session or by the object itself would show in the lock count on the next line.
        EXPECT_EQ(S_OK, c.call(session_, true));
        EXPECT_EQ(locks, g_AtlModule.GetLockCount()) << "the caller had the only reference";
        // Zero holds for all the entries: the other creators add no connection, and the one made
        // by CreateConnection has left with its last reference.
        EXPECT_EQ(0, connectionCount()) << "a released connection leaves the list";
    }
}

// Without the report server's MetaDataService installed no semantic-view connection is made or
// listed.
TEST_F(SessionFactoriesTest, TheOmnivarConnectionNeedsTheReportServer) {
    // The same marker address as in creator(): the failing call must overwrite it with null, or a
    // client would go on to use a pointer to nothing.
    IQEConnection* made = reinterpret_cast<IQEConnection*>(uintptr_t(0x10));
    const HRESULT hr = session_->CreateOmnivarConnection(CComBSTR(u"view-1"), &made);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, made);
    const Raised raised = takeRaised();
    // The raised error carries the returned code, and its message names the service that was
    // needed, so the reader of the message learns the cause.
    EXPECT_EQ(hr, raised.code);
    EXPECT_NE(std::u16string::npos, raised.message.find(u"MetaDataService"));
    // With a null out pointer the answer is E_POINTER and not the failure about the service.
    EXPECT_EQ(E_POINTER, session_->CreateOmnivarConnection(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    // A saved rowset is loaded under the same rule (its data is the persisted rowset's tests').
    EXPECT_EQ(E_POINTER, session_->LoadRowset(CComVariant(), QESaveFormatEnum(0), nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    // Neither the failed creation nor the refused calls left a connection in the session's list.
    EXPECT_EQ(0, connectionCount());
}

} // namespace
