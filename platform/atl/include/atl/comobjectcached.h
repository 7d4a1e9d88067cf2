// The form of an object that the module keeps one reference on (a cached class factory): the
// module's own reference does not lock the module, every further one does. So the module can
// unload while only its cache holds the factory, and not while a client holds it.
#ifndef ZX_ATL_COMOBJECTCACHED_H
#define ZX_ATL_COMOBJECTCACHED_H

#include "atl/commodule.h"
#include "atl/objectlifetime.h"

template <class Base>
class CComObjectCached : public Base {
public:
    explicit CComObjectCached(void* = nullptr) noexcept {}
    ~CComObjectCached() override { zx::atl::beginDestruction(this); }

    ULONG STDMETHODCALLTYPE AddRef() override {
        ULONG count = this->InternalAddRef();
        if (count == 2)
            g_AtlModule.Lock();
        return count;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = zx::atl::releaseAndDelete(this);
        if (count == 1)
            g_AtlModule.Unlock();
        return count;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return this->ComMapQueryInterface(riid, ppv);
    }
    IUnknown* GetControllingUnknown() override { return this->GetUnknown(); }
};

#endif
