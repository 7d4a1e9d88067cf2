// What the host sets on a session: the report-server session manager, the loader callback, and
// the DTE objects of the session properties, which the session keeps for the process and
// hands to drivers through their service callback.
#include "comfake.h"
#include "qesession.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "iqeconnection.h"
#include "iqeproperties.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_records.h"

#include <gtest/gtest.h>


namespace {

// Hosts give a session a manager, a callback and property objects, and these tests follow who
// holds a reference to each and for how long. Reference counts are the evidence: a baseline is
// taken before any session exists, then compared after each set, replace and release. Sessions
// live in an inner scope, so the checks after it see what their end released. The DTE objects take
// a longer path: a session property holds them first, creating a connection makes the process keep
// them, and the static driver callback then hands out their addresses.
ULONG refCountOf(IUnknown* unknown) {
    unknown->AddRef();
    // Release returns the count left once the AddRef above is undone, so the figure includes the
    // caller's own reference and nothing changes.
    return unknown->Release();
}

// A host's object: nothing but IUnknown.
class HostObject : public zxtest::ComUnknownFake<IUnknown> {};

// Only get_OrbitaneToken gives a real answer; the session is expected to need nothing else, and
// every other member returns E_NOTIMPL.
class FakeSessionManager : public zxtest::ComDispatchFake<IKZXOrbitaneSessionManager> {
public:
    explicit FakeSessionManager(const char16_t* token) : token_(token) {}

    HRESULT STDMETHODCALLTYPE put_OrbitaneSession(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OrbitaneSession(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_OrbitaneToken(BSTR) override { return E_NOTIMPL; }
    // Each call allocates a new string that the caller must free.
    HRESULT STDMETHODCALLTYPE get_OrbitaneToken(BSTR* pToken) override {
        *pToken = SysAllocString(token_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ClientMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_OrbitaneLogonInfo(BSTR, BSTR, BSTR, BSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_MetaDataSession(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MetaDataSession(IUnknown**) override { return E_NOTIMPL; }

private:
    // Not copied, so the text must outlive the object; the tests pass string literals.
    const char16_t* token_;
};

class FakeLoaderCallback : public zxtest::ComUnknownFake<IQESessionLoaderCallback> {
public:
    HRESULT STDMETHODCALLTYPE foundOVConnection(IQEConnection*) override { return S_OK; }
};

using SessionHostTest = zxtest::OwnSessionsTest;
TEST_F(SessionHostTest, TheSessionManagerIsKeptUntilTheSessionGoes) {
    CComPtr<IKZXOrbitaneSessionManager> first(new FakeSessionManager(u"token-1"));
    CComPtr<IKZXOrbitaneSessionManager> second(new FakeSessionManager(u"token-2"));
    // Taken as a baseline so that the checks don't depend on the count a fake starts with.
    const ULONG firstRefs = refCountOf(first);
    {
        CComPtr<IQESession2> session = newSession();
        CComPtr<IUnknown> got;
        EXPECT_EQ(S_OK, session->get_OrbitaneSessionManager(&got));
        EXPECT_EQ(nullptr, got.p) << "none set: S_OK and null";
        // Starts as a non-null junk value, so the null below proves that the call wrote its
        // output.
        BSTR token = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(S_OK, objectOf(session)->getOrbitaneToken(&token));
        EXPECT_EQ(nullptr, token);

        ASSERT_EQ(S_OK, session->put_OrbitaneSessionManager(first));
        EXPECT_EQ(firstRefs + 1, refCountOf(first));
        // Not a session manager, or none: E_POINTER, and the manager stays.
        CComPtr<IQEProperty> notAManager;
        // A property is a valid COM object without the manager's interface, so the put has to fail
        // on its type and not on a null.
        ASSERT_EQ(S_OK, session->CreateProperty(&notAManager));
        EXPECT_EQ(E_POINTER, session->put_OrbitaneSessionManager(static_cast<IUnknown*>(notAManager.p)));
        EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
        EXPECT_EQ(E_POINTER, session->put_OrbitaneSessionManager(nullptr));
        ASSERT_EQ(S_OK, session->get_OrbitaneSessionManager(&got));
        EXPECT_TRUE(got.IsEqualObject(first));
        // Drops the reference the getter handed out; otherwise the count of the first manager
        // would still be one too high after it is replaced.
        got = nullptr;
        CComBSTR kept;
        ASSERT_EQ(S_OK, objectOf(session)->getOrbitaneToken(&kept));
        EXPECT_EQ(u"token-1", kept.view());

        ASSERT_EQ(S_OK, session->put_OrbitaneSessionManager(second));
        EXPECT_EQ(firstRefs, refCountOf(first)) << "the previous manager is released";
        EXPECT_EQ(E_POINTER, session->get_OrbitaneSessionManager(nullptr));
    }
    // The first manager's baseline serves for the second too, as both are made alike and held by
    // one CComPtr.
    EXPECT_EQ(firstRefs, refCountOf(second)) << "released with the session";
}

TEST_F(SessionHostTest, TheLoaderCallbackIsKeptUntilTheSessionGoes) {
    CComPtr<IQESessionLoaderCallback> callback(new FakeLoaderCallback);
    CComPtr<IQESessionLoaderCallback> other(new FakeLoaderCallback);
    const ULONG refs = refCountOf(callback);
    {
        CComPtr<IQESession2> session = newSession();
        CQESession* object = objectOf(session);
        // A raw copy without a reference, there only to be overwritten with null by the getter.
        IQESessionLoaderCallback* got = callback;
        ASSERT_EQ(S_OK, object->getSessionLoaderCallback(&got));
        EXPECT_EQ(nullptr, got);
        EXPECT_EQ(E_FAIL, object->getSessionLoaderCallback(nullptr));

        ASSERT_EQ(S_OK, session->setSessionLoaderCallback(callback));
        ASSERT_EQ(S_OK, session->setSessionLoaderCallback(callback));
        EXPECT_EQ(refs + 1, refCountOf(callback)) << "the same callback again changes nothing";
        ASSERT_EQ(S_OK, object->getSessionLoaderCallback(&got));
        EXPECT_EQ(callback.p, got);
        // The getter returned a reference of its own and got is a raw pointer, so it must be
        // released by hand or the next count is off by one.
        got->Release();
        ASSERT_EQ(S_OK, session->setSessionLoaderCallback(other));
        EXPECT_EQ(refs, refCountOf(callback));
        ASSERT_EQ(S_OK, session->setSessionLoaderCallback(nullptr));
        EXPECT_EQ(refs, refCountOf(other));
        // Set once more so that the session still holds a callback when the scope ends and has
        // something to release.
        ASSERT_EQ(S_OK, session->setSessionLoaderCallback(callback));
    }
    EXPECT_EQ(refs, refCountOf(callback)) << "released with the session";
}

// A session property "DTE Object" or "DTE Project" a client adds.
void addHostProperty(IQESession* session, const char16_t* name, const CComVariant& value) {
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, session->get_Properties(&properties));
    CComPtr<IQEProperty> property;
    // An existing property of that name is reused and only its value changes. That is how the text
    // "not an object" is later replaced by a real object in the same property.
    if (FAILED(properties->get_Item(CComVariant(name), &property))) {
        ASSERT_EQ(S_OK, session->CreateProperty(&property));
        ASSERT_EQ(S_OK, property->put_Name(CComBSTR(name)));
        ASSERT_EQ(S_OK, properties->Add(property));
    }
    ASSERT_EQ(S_OK, property->put_Value(value));
}

// Asks without naming a session, since the callback is static and answers from what the process
// keeps. The value starts at 77, so an answer of 0 was really written.
uint64_t serviceAnswer(uint32_t code) {
    uint64_t value = 77;
    EXPECT_EQ(uint32_t(DbErr_NoError), CQESession::driverServiceCallback(code, &value));
    return value;
}

TEST_F(SessionHostTest, TheFirstDteObjectsAreKeptForTheProcess) {
    CComPtr<IUnknown> object(new HostObject);
    CComPtr<IUnknown> project(new HostObject);
    CComPtr<IUnknown> later(new HostObject);
    // One baseline serves for all three objects, which are made and held alike.
    const ULONG refs = refCountOf(object);
    {
        CComPtr<IQESession2> first = newSession();
        CComPtr<IQEConnection> connection;
        ASSERT_EQ(S_OK, first->CreateConnection(&connection)) << "no properties yet";
        EXPECT_EQ(0u, serviceAnswer(DbService_DteObject));

        addHostProperty(first, u"DTE Object", CComVariant(u"not an object"));
        // The pointer is emptied before it is used for output again. A new connection is needed
        // each time, because creating one is what makes the session's properties count.
        connection = nullptr;
        ASSERT_EQ(S_OK, first->CreateConnection(&connection));
        EXPECT_EQ(0u, serviceAnswer(DbService_DteObject)) << "a text is not kept";

        addHostProperty(first, u"DTE Object", CComVariant(object.p));
        addHostProperty(first, u"DTE Project", CComVariant(project.p));
        EXPECT_EQ(0u, serviceAnswer(DbService_DteObject)) << "kept when a connection is made";
        connection = nullptr;
        ASSERT_EQ(S_OK, first->CreateConnection(&connection));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object.p), serviceAnswer(DbService_DteObject));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(project.p), serviceAnswer(DbService_DteProject));
        // The two service answers above have added nothing to the count: the callback gives a
        // plain address without a reference.
        EXPECT_EQ(refs + 2, refCountOf(object)) << "the property's and the process's";

        CComPtr<IQESession2> second = newSession();
        addHostProperty(second, u"DTE Object", CComVariant(later.p));
        CComPtr<IQEConnection> other;
        ASSERT_EQ(S_OK, second->CreateConnection(&other));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object.p), serviceAnswer(DbService_DteObject))
            << "a later session's object does not replace it";
        // Only the second session's property holds this object; the process already has one and
        // took no reference.
        EXPECT_EQ(refs + 1, refCountOf(later));

        connection = nullptr;
        // Ends the first session and with it the property's reference, so the count falls from
        // refs + 2 to refs + 1, the one kept for the process.
        first = nullptr;
        EXPECT_EQ(refs + 1, refCountOf(object)) << "kept while a session lives";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object.p), serviceAnswer(DbService_DteObject));
        other = nullptr;
    }
    EXPECT_EQ(refs, refCountOf(object)) << "the last session's end releases it";
    EXPECT_EQ(refs, refCountOf(project));
    EXPECT_EQ(refs, refCountOf(later));
    // The answer returns to 0 with the release, so a driver asking now gets no address of an
    // object the process no longer holds.
    EXPECT_EQ(0u, serviceAnswer(DbService_DteObject));
    EXPECT_EQ(0u, serviceAnswer(DbService_DteProject));
}

} // namespace
