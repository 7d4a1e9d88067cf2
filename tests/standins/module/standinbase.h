// What every stand-in shares: a reference count, QueryInterface over the interfaces it lists,
// the IDispatch members that late binding would use (not offered), and the script of
// IZxStandIn: named values, scripted results and call counts, under a lock (the engine may call
// from a driver's thread).
//
// Each stand-in has a kind (its class's name). Every call is also written to the module's call
// log as "Kind.member" (with details, for the members that give them), and a result or a value
// that the object's own script lacks is looked up in the module's script under "Kind.member" or
// "Kind.name": that is how a test scripts objects that the engine creates by class id.
#ifndef ZX_TESTS_STANDINS_STANDINBASE_H
#define ZX_TESTS_STANDINS_STANDINBASE_H

#include "standins.h"

#include "atl/comptr.h"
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

// The script of one stand-in, or of the module (kind empty).
class Script {
public:
    explicit Script(std::u16string kind = {}) : kind_(std::move(kind)) {}

    // The scripted result of the member (S_OK when none), counting and logging the call; the
    // detail, when given, goes into the log in parentheses.
    HRESULT enter(const char16_t* member, const std::u16string& detail = {});
    void setResult(const char16_t* member, HRESULT result);
    void setValue(const std::u16string& name, const VARIANT& value);
    // False when there is none.
    bool getValue(const std::u16string& name, VARIANT& value) const;
    LONG callCount(const char16_t* member) const;
    // The names of the values, in the order first set.
    std::vector<std::u16string> names() const;
    const std::u16string& kind() const { return kind_; }
    // The module's call log, one line per call; cleared by clearLog.
    void log(const std::u16string& line);
    std::u16string logText() const;
    // Everything forgotten: results, values, counts and the log.
    void reset();

private:
    // The module's entry of a member or value of this kind; empty for the module itself.
    std::u16string moduleName(const std::u16string& name) const {
        return kind_.empty() ? std::u16string() : kind_ + u"." + name;
    }
    bool ownResult(const std::u16string& member, HRESULT& result) const;
    bool ownValue(const std::u16string& name, VARIANT& value) const;

    std::u16string kind_;
    std::vector<std::u16string> log_;
    mutable std::mutex lock_;
    std::map<std::u16string, HRESULT, NoCaseLess> results_;
    std::map<std::u16string, LONG, NoCaseLess> calls_;
    std::map<std::u16string, CComVariant, NoCaseLess> values_;
    std::vector<std::u16string> order_;
};

// Begins a member: a failure scripted for it ends the member; any other result is returned after
// its work.
#define ZX_STANDIN_ENTER(member, ...)                                                              \
    const HRESULT scripted = script_.enter(member __VA_OPT__(, ) __VA_ARGS__);                    \
    if (FAILED(scripted))                                                                          \
    return scripted

// The module's own script: its log and its class-wide results and values.
Script& moduleScript();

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
    explicit StandIn(std::u16string kind = {}) : script_(std::move(kind)) {}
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
    HRESULT giveObject(const char16_t* member, const char16_t* name, I** out,
                       const std::u16string& detail = {}) {
        if (!out)
            return E_POINTER;
        ZX_STANDIN_ENTER(member, detail);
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

// The objects of a collection stand-in, under a lock of their own.
template <class Item>
class Items {
public:
    LONG count() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return LONG(items_.size());
    }
    // DISP_E_BADINDEX past the end; a gap (see put) gives null.
    template <class Out>
    HRESULT item(LONG index, Out** out) const {
        if (!out)
            return E_POINTER;
        const std::lock_guard<std::mutex> guard(lock_);
        if (index < 0 || size_t(index) >= items_.size())
            return DISP_E_BADINDEX;
        *out = nullptr;
        if (items_[size_t(index)])
            return items_[size_t(index)]->QueryInterface(ZX_IID_OF(Out),
                                                         reinterpret_cast<void**>(out));
        return S_OK;
    }
    void add(Item* item) {
        const std::lock_guard<std::mutex> guard(lock_);
        items_.emplace_back(item);
    }
    // At the index, the list grown with gaps up to it (-1: at the end).
    void put(LONG index, Item* item) {
        const std::lock_guard<std::mutex> guard(lock_);
        if (index < 0)
            index = LONG(items_.size());
        if (size_t(index) >= items_.size())
            items_.resize(size_t(index) + 1);
        items_[size_t(index)] = item;
    }
    void clear() {
        std::vector<CComPtr<Item>> gone;
        const std::lock_guard<std::mutex> guard(lock_);
        gone.swap(items_);
    }
    std::vector<CComPtr<Item>> all() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return items_;
    }

private:
    mutable std::mutex lock_;
    std::vector<CComPtr<Item>> items_;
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
IUnknown* CreateModuleControl();
IUnknown* CreateServerSessionMgr();
IUnknown* CreateLogonOptions();
IUnknown* CreateInteractiveLogon();
IUnknown* CreateLogonTokenMgr();
IUnknown* CreateMetaDataService();
IUnknown* CreateMetaDataSession();
IUnknown* CreateOmnivarView();
IUnknown* CreatePlainObject(const char16_t* kind);
IUnknown* CreateDataDefTable();
IUnknown* CreateDataDefProcedure();
IUnknown* CreateDataDefCommandTable();
IUnknown* CreateDataDefField();
IUnknown* CreateDataDefParameterField();
IUnknown* CreateDiscreteValue();
IUnknown* CreateDataDefFields();
IUnknown* CreateDataDefDatabaseField();
IUnknown* CreateDataDefMultiTableField();
IUnknown* CreateDataDefTableList();
IUnknown* CreateDataDefTableJoins();
IUnknown* CreateDataDefTableJoin();
IUnknown* CreateDataDefJoinLinks();
IUnknown* CreateDataDefJoinLink();
IUnknown* CreateDataDefStringList();
IUnknown* CreateDataDefTableMap();
IUnknown* CreateDataDefFilter();

} // namespace zxstandin

#endif
