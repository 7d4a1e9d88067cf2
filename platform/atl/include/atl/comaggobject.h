// The aggregatable form of a COM object of class contained. This object is the inner,
// non-delegating IUnknown that the outer object holds: it answers IUnknown itself and passes
// every other request to the contained object's interface table, whose interfaces delegate
// to the outer unknown. It counts in the module's lock count for its whole life.
#ifndef ZX_ATL_COMAGGOBJECT_H
#define ZX_ATL_COMAGGOBJECT_H

#include "atl/comcontainedobject.h"
#include "atl/commodule.h"
#include "atl/comobjectrootex.h"
#include "atl/finalconstruct.h"
#include "atl/objectlifetime.h"

template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::ThreadModel::ThreadModelNoCS> {
public:
    explicit CComAggObject(void* pv) noexcept : m_contained(pv) { g_AtlModule.Lock(); }
    ~CComAggObject() override {
        zx::atl::beginDestruction(this);
        g_AtlModule.Unlock();
    }

    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return zx::atl::releaseAndDelete(this); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.ComMapQueryInterface(riid, ppv);
    }
    IUnknown* GetControllingUnknown() override { return m_contained.GetControllingUnknown(); }

    // A new object aggregated by outer (which must not be null), with its final construction
    // run and no reference held for the caller.
    static HRESULT CreateInstance(IUnknown* outer, CComAggObject<contained>** pp) {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!outer)
            return E_INVALIDARG;
        return zx::atl::createObject(outer, *pp);
    }

    CComContainedObject<contained> m_contained;
};

#endif
