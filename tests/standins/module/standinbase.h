// What every stand-in shares: a reference count, QueryInterface over the interfaces it lists,
// the IDispatch members that late binding would use (not offered), and the script of
// IZxStandIn: named values, scripted results and call counts, under a lock (the engine may call
// from a driver's thread).
#ifndef ZX_TESTS_STANDINS_STANDINBASE_H
#define ZX_TESTS_STANDINS_STANDINBASE_H

#include "standins.h"

#include "atl/comvariant.h"
#include "win/casefold.h"

#include <atomic>
#include <type_traits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zxstandin {

struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return zx::compareFolded(a, b) < 0;
    }
};

// The script of one stand-in.
class Script {
public:
    // The scripted result of the member (S_OK when none), counting the call.
    HRESULT enter(const char16_t* member);
    void setResult(const char16_t* member, HRESULT result);
    void setValue(const std::u16string& name, const VARIANT& value);
    // False when there is none.
    bool getValue(const std::u16string& name, VARIANT& value) const;
    LONG callCount(const char16_t* member) const;
    // The names of the values, in the order first set.
    std::vector<std::u16string> names() const;

private:
    mutable std::mutex lock_;
    std::map<std::u16string, HRESULT, NoCaseLess> results_;
    std::map<std::u16string, LONG, NoCaseLess> calls_;
    std::map<std::u16string, CComVariant, NoCaseLess> values_;
    std::vector<std::u16string> order_;
};

// Begins a member: a failure scripted for it ends the member; any other result is returned after
// its work.
#define ZX_STANDIN_ENTER(member)                                                                   \
    const HRESULT scripted = script_.enter(member);                                                \
    if (FAILED(scripted))                                                                          \
    return scripted

template <class... Interfaces>
class StandIn : public Interfaces..., public IZxStandIn {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IZxStandIn)
            *ppv = static_cast<IZxStandIn*>(this);
        else
            ((riid == ZX_IID_OF(Interfaces) ? void(*ppv = static_cast<Interfaces*>(this)) : void()),
             ...);
        if constexpr (sizeof...(Interfaces) > 0) {
            if (!*ppv && riid == IID_IDispatch)
                *ppv = firstDispatch<Interfaces...>();
        }
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetResult(const char16_t* member, HRESULT result) override {
        script_.setResult(member, result);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(const char16_t* name, const VARIANT* value) override {
        if (!name || !value)
            return E_POINTER;
        script_.setValue(name, *value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(const char16_t* name, VARIANT* value) override {
        if (!name || !value)
            return E_POINTER;
        return script_.getValue(name, *value) ? S_OK : DISP_E_BADINDEX;
    }
    LONG STDMETHODCALLTYPE CallCount(const char16_t* member) override {
        return script_.callCount(member);
    }

protected:
    StandIn() = default;
    virtual ~StandIn() = default;

    // The members that give or keep one value: the value's text (a new BSTR, null for none), its
    // object asked for the interface (null for none), or the value kept.
    HRESULT giveText(const char16_t* member, const char16_t* name, BSTR* out) {
        if (!out)
            return E_POINTER;
        ZX_STANDIN_ENTER(member);
        *out = text(name);
        return scripted;
    }
    template <class I>
    HRESULT giveObject(const char16_t* member, const char16_t* name, I** out) {
        if (!out)
            return E_POINTER;
        ZX_STANDIN_ENTER(member);
        *out = nullptr;
        if (IUnknown* held = object(name)) {
            held->QueryInterface(ZX_IID_OF(I), reinterpret_cast<void**>(out));
            held->Release();
        }
        return scripted;
    }
    HRESULT keepValue(const char16_t* member, const char16_t* name, const CComVariant& value) {
        ZX_STANDIN_ENTER(member);
        keep(name, value);
        return scripted;
    }

    // A member's value as a VARIANT; false when there is none.
    bool value(const char16_t* name, VARIANT& out) const { return script_.getValue(name, out); }
    void keep(const char16_t* name, const VARIANT& value) { script_.setValue(name, value); }
    // The text of a value (a new BSTR; null when there is none or it is no text).
    BSTR text(const char16_t* name) const {
        CComVariant held;
        if (!script_.getValue(name, held) || held.vt != VT_BSTR)
            return nullptr;
        return SysAllocStringLen(held.bstrVal, SysStringLen(held.bstrVal));
    }
    // An object value with a reference; null when there is none.
    IUnknown* object(const char16_t* name) const {
        CComVariant held;
        if (!script_.getValue(name, held) || (held.vt != VT_UNKNOWN && held.vt != VT_DISPATCH) ||
            !held.punkVal)
            return nullptr;
        held.punkVal->AddRef();
        return held.punkVal;
    }

    Script script_;

private:
    template <class First, class... Rest>
    void* firstDispatch() {
        if constexpr (std::is_base_of_v<IDispatch, First>)
            return static_cast<IDispatch*>(static_cast<First*>(this));
        else if constexpr (sizeof...(Rest) > 0)
            return firstDispatch<Rest...>();
        else
            return nullptr;
    }

    std::atomic<ULONG> refs_{0};
};

// The IDispatch members of a stand-in whose interfaces derive from it.
#define ZX_STANDIN_NO_LATE_BINDING                                                                 \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {                             \
        if (count)                                                                                 \
            *count = 0;                                                                            \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {    \
        return E_NOTIMPL;                                                                          \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,          \
                                     EXCEPINFO*, UINT*) override {                                 \
        return E_NOTIMPL;                                                                          \
    }

// Creators by class, for the module's class factory.
IUnknown* CreateSessionManager();
IUnknown* CreateOrbitaneSession(bool withSdk);
IUnknown* CreateUserInfo();
IUnknown* CreateConnectionInfo();
IUnknown* CreatePropertyBag();
IUnknown* CreateQueryDefinition();
IUnknown* CreateQueryDefinitionSerializer();

} // namespace zxstandin

#endif
