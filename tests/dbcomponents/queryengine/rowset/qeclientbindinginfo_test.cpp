// A client's binding of a buffer to a field, made through the session: its defaults, what it
// keeps, the case-sensitive match of its field name, its refusals, and how the engine tells its
// own bindings from other objects with the same interface.
#include "enginemodule.h"
#include "qeclientbindinginfo.h"
#include "qesession.h"
#include "raisedtesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "comfake.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// An object of the client's own that answers the binding interface.
class ForeignBinding : public zxtest::ComFake<IQEClientBindingInfo> {
public:
    // The setters succeed without keeping anything and the getters fail, so this object is a
    // binding by its interface alone and has none of the state the engine's class keeps.
    HRESULT STDMETHODCALLTYPE put_BufLocation(BYTE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BufSize(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BufSize(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_fieldName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_fieldName(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BufType(QEValueTypeEnum*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BufType(QEValueTypeEnum) override { return S_OK; }
};

class ClientBindingInfoTest : public ::testing::Test {
protected:
    // The assertions are fatal because each test calls through session_ at once; without a session
    // it would go through a null pointer.
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
    }
    // A pending raised error is taken first so that it can't reach the next test. The session must
    // be released before the lock count is read, as it is itself a counted object; the bindings,
    // being locals of the test body, are gone by then.
    void TearDown() override {
        zxtest::takeRaised();
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }
    // The name's string is freed on return, so a binding that still answers with it later must
    // hold its own copy. The buffer is not copied: the binding keeps the caller's address, and the
    // caller's array has to outlive its use. A null name and a null buffer of size 0 are accepted
    // too.
    CComPtr<IQEClientBindingInfo> make(BYTE* buffer, LONG size, const char16_t* name) {
        CComBSTR fieldName(name);
        CComPtr<IQEClientBindingInfo> binding;
        EXPECT_EQ(S_OK, session_->CreateClientBindingInfo(buffer, size, fieldName, &binding));
        return binding;
    }

    // Declared before session_ and so destroyed after it: the module outlasts the objects made in
    // it.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
};

TEST_F(ClientBindingInfoTest, TheSessionMakesABindingOfTheBuffer) {
    BYTE buffer[16] = {};
    CComPtr<IQEClientBindingInfo> binding = make(buffer, 16, u"Amount");
    ASSERT_TRUE(binding);
    LONG size = 0;
    EXPECT_EQ(S_OK, binding->get_BufSize(&size));
    EXPECT_EQ(16, size);
    // Starts at a value other than the expected one, so a getter that returned S_OK without
    // writing would be caught.
    QEValueTypeEnum type = QEInt8sValue;
    EXPECT_EQ(S_OK, binding->get_BufType(&type));
    EXPECT_EQ(QEUnknownValue, type) << "unknown until the client sets it";
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, binding->get_fieldName(&name));
    EXPECT_EQ(u"Amount", zxtest::takeText(name));
    CComPtr<IQESession> owner;
    EXPECT_EQ(S_OK, binding->get_Session(&owner));
    // Compares object identity rather than pointers, since the owner comes back as IQESession
    // while the fixture holds IQESession2.
    EXPECT_TRUE(owner.IsEqualObject(session_.p));

    // The address is read back through the engine's own class, which FromObject reaches from the
    // interface pointer.
    CQEClientBindingInfo* own = CQEClientBindingInfo::FromObject(binding);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(buffer, own->getBufLocation());
}

// The binding is made with another buffer, another size and no name, so the values read back can
// come only from the puts.
TEST_F(ClientBindingInfoTest, WhatIsPutIsKept) {
    BYTE first[4] = {};
    BYTE second[8] = {};
    CComPtr<IQEClientBindingInfo> binding = make(first, 4, nullptr);
    EXPECT_EQ(S_OK, binding->put_BufLocation(second));
    EXPECT_EQ(S_OK, binding->put_BufSize(8));
    EXPECT_EQ(S_OK, binding->put_BufType(QEValueTypeEnum(77))) << "stored unchecked";
    CComBSTR name(u"Orders Amount");
    EXPECT_EQ(S_OK, binding->put_fieldName(name));

    BSTR text = nullptr;
    EXPECT_EQ(S_OK, binding->get_fieldName(&text));
    EXPECT_EQ(u"Orders Amount", zxtest::takeText(text));
    LONG size = 0;
    EXPECT_EQ(S_OK, binding->get_BufSize(&size));
    EXPECT_EQ(8, size);
    QEValueTypeEnum type = QEUnknownValue;
    EXPECT_EQ(S_OK, binding->get_BufType(&type));
    EXPECT_EQ(77, type);
    CQEClientBindingInfo* own = CQEClientBindingInfo::FromObject(binding);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(second, own->getBufLocation());
    EXPECT_EQ(8, own->getBufSize());

    // Putting null also has to replace the earlier name: "Orders Amount" must not linger.
    EXPECT_EQ(S_OK, binding->put_fieldName(nullptr));
    EXPECT_EQ(S_OK, binding->get_fieldName(&text));
    EXPECT_EQ(u"", zxtest::takeText(text)) << "a null name is the empty name";
}

// The comparison is exact, so a trailing space is as much a mismatch as another case.
TEST_F(ClientBindingInfoTest, TheFieldNameMatchesInItsOwnCase) {
    CComPtr<IQEClientBindingInfo> binding = make(nullptr, 0, u"Amount");
    CQEClientBindingInfo* own = CQEClientBindingInfo::FromObject(binding);
    ASSERT_NE(nullptr, own);
    EXPECT_TRUE(own->namesField(u"Amount"));
    EXPECT_FALSE(own->namesField(u"AMOUNT"));
    EXPECT_FALSE(own->namesField(u"amount"));
    EXPECT_FALSE(own->namesField(u"Amount "));
}

// A refusal must both return E_POINTER and leave a raised error with the same code. Taking the
// error after each operation clears it, so the next case can't pass on the one before.
TEST_F(ClientBindingInfoTest, NullOutPointersAreRaised) {
    CComPtr<IQEClientBindingInfo> binding = make(nullptr, 0, u"Amount");
    CComBSTR name(u"Amount");
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> refused = {
        {"BufSize", [&] { return binding->get_BufSize(nullptr); }},
        {"fieldName", [&] { return binding->get_fieldName(nullptr); }},
        {"BufType", [&] { return binding->get_BufType(nullptr); }},
        {"CreateClientBindingInfo",
         [&] { return session_->CreateClientBindingInfo(nullptr, 0, name, nullptr); }},
    };
    for (const auto& [what, operation] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(E_POINTER, operation());
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(E_POINTER, raised.code);
    }
    // COM clients ask this before they read the raised error: S_OK for the binding's interface,
    // S_FALSE for one it doesn't raise errors for.
    CComQIPtr<ISupportErrorInfo> support(binding);
    ASSERT_TRUE(support);
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IQEClientBindingInfo));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQERowset));
}

// FromObject has to recognise the engine's class itself, as casting a foreign object to it would
// read members that aren't there. Null and an object without the binding interface, here the
// session, give null as well.
TEST_F(ClientBindingInfoTest, AnObjectOfTheClientsOwnIsNotTakenForOne) {
    CComPtr<ForeignBinding> foreign(new ForeignBinding);
    EXPECT_EQ(nullptr, CQEClientBindingInfo::FromObject(foreign));
    EXPECT_EQ(nullptr, CQEClientBindingInfo::FromObject(nullptr));
    CComPtr<IQESession> notABinding;
    ASSERT_EQ(S_OK,
              session_->QueryInterface(IID_IQESession, reinterpret_cast<void**>(&notABinding)));
    EXPECT_EQ(nullptr, CQEClientBindingInfo::FromObject(notABinding));
}

} // namespace
