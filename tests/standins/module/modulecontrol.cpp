// The module's control: IZxStandIn over the module's script (standins.h, CLSID_ZxStandInModule).
#include "standinbase.h"

namespace zxstandin {

namespace {

// Holds no data itself: its calls act on the one module script, which the class factories also
// use.
class ModuleControl final : public IZxStandIn {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IZxStandIn)
            return E_NOINTERFACE;
        *ppv = static_cast<IZxStandIn*>(this);
        return S_OK;
    }
    // It lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Constant counts, because the object is a static and must not be deleted by a Release.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SetResult(const char16_t* member, HRESULT result) override {
        if (!member)
            return E_POINTER;
        moduleScript().setResult(member, result);
        return S_OK;
    }
    // "Reset" is a command and not a stored value: it resets the script and ignores the variant,
    // which must still be non-null.
    HRESULT STDMETHODCALLTYPE SetValue(const char16_t* name, const VARIANT* value) override {
        if (!name || !value)
            return E_POINTER;
        if (std::u16string_view(name) == u"Reset")
            moduleScript().reset();
        else
            moduleScript().setValue(name, *value);
        return S_OK;
    }
    // "CallLog" is built afresh from the log at each call. The caller's variant is overwritten
    // without being cleared, so it should come in empty, and the caller frees the string. Any
    // other name with no value gives DISP_E_BADINDEX.
    HRESULT STDMETHODCALLTYPE GetValue(const char16_t* name, VARIANT* value) override {
        if (!name || !value)
            return E_POINTER;
        if (std::u16string_view(name) == u"CallLog") {
            const std::u16string text = moduleScript().logText();
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
            return S_OK;
        }
        return moduleScript().getValue(name, *value) ? S_OK : DISP_E_BADINDEX;
    }
    // There is no way to return an error here, so a null name counts as 0 calls.
    LONG STDMETHODCALLTYPE CallCount(const char16_t* member) override {
        return member ? moduleScript().callCount(member) : 0;
    }
};

} // namespace

IUnknown* CreateModuleControl() {
    // Made on the first call and shared from then on, so every creation of the "Module" class
    // yields this same object.
    static ModuleControl control;
    return &control;
}

} // namespace zxstandin
