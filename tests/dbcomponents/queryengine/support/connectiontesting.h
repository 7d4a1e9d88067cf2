// Test support for connections on real driver modules: a session whose "DLL Search Path" names
// the folder of the test drivers (the program's own), the fake driver's control for the build
// the engine loads, logon properties set as a client sets them, and a sink that records the
// events a connection fires.
#ifndef ZX_TESTS_CONNECTIONTESTING_H
#define ZX_TESTS_CONNECTIONTESTING_H

#include "dbdllinstancemap.h"
#include "fakedriver.h"
#include "qeconnection.h"
#include "sessionproperties.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "comfake.h"
#include "iqeconnectionevents.h"
#include "iqeproperties.h"
#include "win/ocidl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zxtest {

inline std::u16string utf16Of(const std::string& text) {
    return NQLib500::SWCharString::fromUtf8(text).str();
}
inline std::string utf8Of(std::u16string_view text) {
    return NQLib500::SWCharString(text).toUtf8();
}

// A property value as text, for comparisons: its VARTYPE and content ("11:-1", "3:47",
// "8:\"[\"").
inline std::string variantText(const VARIANT& value) {
    std::string text = std::to_string(value.vt) + ":";
    switch (value.vt) {
    case VT_BOOL:
        return text + std::to_string(value.boolVal);
    case VT_I4:
        return text + std::to_string(value.lVal);
    case VT_UI4:
        return text + std::to_string(value.ulVal);
    case VT_BSTR:
        return text + "\"" +
               utf8Of(std::u16string_view(value.bstrVal ? value.bstrVal : u"",
                                          SysStringLen(value.bstrVal))) +
               "\"";
    default:
        return text;
    }
}

// The folder of the test drivers.
inline std::u16string testDriverFolder() {
    return NQLib500::SWCharString::fromUtf8(ZXFAKE_MODULE_DIR).str();
}

// The control of a build of the fake in the drivers' folder: the module the engine loads (the
// dynamic loader hands out one module per file, also through a link to it).
inline FakeDriver fakeDriver(const std::string& file = "zxdb_fake.so") {
    const std::string path = std::string(ZXFAKE_MODULE_DIR) + "/" + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, module) << dlerror();
    return FakeDriver(module);
}

// A new property of the session with the name and value (when it is not empty), added to the
// collection (and given to *made with a reference); its failure is returned.
inline HRESULT addProperty(IQEProperties* properties, IQESession* session, const char16_t* name,
                           const CComVariant& value = CComVariant(), IQEProperty** made = nullptr) {
    CComPtr<IQEProperty> property;
    HRESULT hr = session->CreateProperty(&property);
    if (FAILED(hr))
        return hr;
    CComBSTR text(name);
    hr = property->put_Name(text);
    if (SUCCEEDED(hr) && value.vt != VT_EMPTY)
        hr = property->put_Value(value);
    if (SUCCEEDED(hr))
        hr = properties->Add(property);
    if (SUCCEEDED(hr) && made)
        *made = property.Detach();
    return hr;
}

// Adds a string property to the connection's logon properties (or sets the one there).
inline HRESULT setLogonProperty(IQEConnection* connection, IQESession* session,
                                const char16_t* name, const CComVariant& value) {
    CComPtr<IQEProperties> properties;
    HRESULT hr = connection->get_LogonProperties(&properties);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperty> property;
    if (FAILED(properties->get_Item(CComVariant(name), &property)))
        return addProperty(properties, session, name, value);
    return property->put_Value(value);
}

// Advises the sink on the object's connection point of the events' interface (the object then
// holds the sink too).
inline void adviseSink(IUnknown* source, REFIID events, IUnknown* sink) {
    CComQIPtr<IConnectionPointContainer> container(source);
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    EXPECT_TRUE(container && SUCCEEDED(container->FindConnectionPoint(events, &point)));
    if (point) {
        EXPECT_EQ(S_OK, point->Advise(sink, &cookie));
    }
}

// One event a connection fired: its name and status (-1 for the events without one).
struct ConnectionEvent {
    std::string name;
    int status = -1;
    bool operator==(const ConnectionEvent&) const = default;
};

inline void PrintTo(const ConnectionEvent& event, std::ostream* out) {
    *out << event.name << "(" << event.status << ")";
}

// Records the events; while it is called it may run a hook on the connection.
class EventRecorder : public ComUnknownFake<_IQEConnectionEvents> {
public:
    HRESULT STDMETHODCALLTYPE WillConnect(IQEConnection* connection,
                                          VARIANT_BOOL* useDefault) override {
        record("WillConnect", -1, connection);
        if (useDefault)
            *useDefault = VARIANT_FALSE; // not used by the connection
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectComplete(IQEConnection* connection,
                                              QEEventStatusEnum status) override {
        record("ConnectComplete", status, connection);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WillDisconnect(IQEConnection* connection) override {
        record("WillDisconnect", -1, connection);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Disconnected(IQEConnection* connection,
                                           QEEventStatusEnum status) override {
        record("Disconnected", status, connection);
        return S_OK;
    }

    // A new recorder advised on the connection (which holds it too).
    static CComPtr<EventRecorder> adviseOn(IQEConnection* connection) {
        CComPtr<EventRecorder> recorder(new EventRecorder);
        recorder->expected = connection;
        adviseSink(connection, IID__IQEConnectionEvents, recorder);
        return recorder;
    }

    // The events so far, taken.
    std::vector<ConnectionEvent> take() { return std::exchange(events, {}); }

    std::vector<ConnectionEvent> events;
    // Run with the connection at each event.
    std::function<void(IQEConnection*)> hook;
    // The connections the events named that were not the expected one.
    IQEConnection* expected = nullptr;
    int strangers = 0;

private:
    void record(const char* name, int status, IQEConnection* connection) {
        events.push_back({name, status});
        if (expected && connection != expected)
            ++strangers;
        if (hook)
            hook(connection);
    }
};

// A session's connections on the drivers of the test drivers' folder; the keep-alive driver
// instances go at the end of each test, and the fake is reset before it.
class DriverConnectionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(S_OK, setSessionProperty(session_, u"DLL Search Path",
                                           CComVariant(testDriverFolder())));
        ASSERT_TRUE(fake_.valid());
        fake_.reset();
    }
    void TearDown() override {
        SessionTest::TearDown();
        session_ = nullptr;
        DeleteKeepAliveDbDlls();
    }

    // A closed connection of the session on the driver (none for an empty name).
    CComPtr<IQEConnection> connect(const char16_t* driver = u"zxdb_fake.dll") {
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, session_->CreateConnection(&connection));
        if (connection && driver && *driver) {
            CComBSTR name(driver);
            EXPECT_EQ(S_OK, connection->put_DatabaseDLL(name));
        }
        return connection;
    }
    static CQEConnection* objectOf(IQEConnection* connection) {
        return static_cast<CQEConnection*>(connection);
    }
    HRESULT setLogon(IQEConnection* connection, const char16_t* name, const CComVariant& value) {
        return setLogonProperty(connection, session_, name, value);
    }
    // Scripts the calls of the entry point from the nth on (times of them; 0: every later one)
    // to fail with the result and the chain, or to answer the number.
    void scriptResult(const char* entryPoint, uint32_t nth, uint32_t times, uint32_t result,
                      const std::vector<ZxFakeError>& chain = {}, uint32_t moreActions = 0) {
        ZxFakeRule rule = scriptedCalls(entryPoint, nth, times, ZxFake_Result | moreActions);
        rule.result = result;
        rule.nErrors = uint32_t(chain.size());
        rule.errors = chain.data();
        ASSERT_TRUE(fake_.addRule(rule));
    }
    void scriptAnswer(const char* entryPoint, uint32_t nth, uint32_t times, uint32_t answer) {
        ZxFakeRule rule = scriptedCalls(entryPoint, nth, times, ZxFake_Answer);
        rule.answer = answer;
        ASSERT_TRUE(fake_.addRule(rule));
    }

    FakeDriver fake_ = fakeDriver();

private:
    static ZxFakeRule scriptedCalls(const char* entryPoint, uint32_t nth, uint32_t times,
                                    uint32_t actions) {
        ZxFakeRule rule = FakeDriver::rule(entryPoint);
        rule.nth = nth;
        rule.times = times;
        rule.actions = actions;
        return rule;
    }
};

} // namespace zxtest

#endif
