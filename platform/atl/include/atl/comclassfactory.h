// The standard class factory: creates instances through the instance creator it was made
// with, and locks the module for LockServer.
#ifndef ZX_ATL_COMCLASSFACTORY_H
#define ZX_ATL_COMCLASSFACTORY_H

#include "atl/comcreator.h"
#include "atl/cominterfacemap.h"
#include "atl/commodule.h"
#include "atl/comobjectrootex.h"

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    // An outer unknown may only ask for IUnknown (COM's aggregation rule).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (!m_pfnCreateInstance)
            return E_UNEXPECTED;
        if (pUnkOuter && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock)
            g_AtlModule.Lock();
        else
            g_AtlModule.Unlock();
        return S_OK;
    }

    // The creator's argument is the instance creator.
    void SetVoid(void* pv) noexcept { m_pfnCreateInstance = reinterpret_cast<AtlCreatorFunc*>(pv); }

    AtlCreatorFunc* m_pfnCreateInstance = nullptr;
};

#endif
