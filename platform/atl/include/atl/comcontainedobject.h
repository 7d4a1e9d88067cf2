// Class Base as the inner part of an aggregated object: its IUnknown methods go to the outer
// (controlling) unknown, so every interface it hands out shares the outer object's identity
// and reference count.
#ifndef ZX_ATL_COMCONTAINEDOBJECT_H
#define ZX_ATL_COMCONTAINEDOBJECT_H

#include "win/unknwn.h"

template <class Base>
class CComContainedObject : public Base {
public:
    explicit CComContainedObject(void* pv) noexcept {
        this->m_pOuterUnknown = static_cast<IUnknown*>(pv);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->OuterAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return this->OuterRelease(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return this->OuterQueryInterface(riid, ppv);
    }
    IUnknown* GetControllingUnknown() override { return this->m_pOuterUnknown; }
};

#endif
