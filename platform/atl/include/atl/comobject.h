// The ordinary form of a COM object of class Base: it counts in the module's lock count for
// its whole life and is deleted by its last Release.
#ifndef ZX_ATL_COMOBJECT_H
#define ZX_ATL_COMOBJECT_H

#include "atl/commodule.h"
#include "atl/comobjectrootbase.h"
#include "atl/finalconstruct.h"
#include "atl/objectlifetime.h"

template <class Base>
class CComObject : public Base {
public:
    using BaseClass = Base;

    // The argument is the creators' (an outer unknown, which this form does not take).
    explicit CComObject(void* = nullptr) noexcept { g_AtlModule.Lock(); }
    ~CComObject() override {
        zx::atl::beginDestruction(this);
        g_AtlModule.Unlock();
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return zx::atl::releaseAndDelete(this); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return this->ComMapQueryInterface(riid, ppv);
    }
    IUnknown* GetControllingUnknown() override { return this->GetUnknown(); }

    // A new object that has run its final construction, with no reference held for the caller;
    // a failing final construction destroys it and is returned.
    static HRESULT CreateInstance(CComObject<Base>** pp) {
        if (!pp)
            return E_POINTER;
        return zx::atl::createObject(nullptr, *pp);
    }
};

#endif
