// The module object of a COM server module: its object map, instance handle and type library
// id, the module lock count, and the critical section that serialises the creation of class
// factories. Each shared object that includes the frame has its own module object
// (g_AtlModule, hidden from other modules); it is constant-initialised, so the module's entry
// routine can use it before any static constructor has run.
#ifndef ZX_ATL_COMMODULE_H
#define ZX_ATL_COMMODULE_H

#include "atl/atlobjectmap.h"
#include "atl/comcriticalsection.h"
#include "atl/comcritseclock.h"

#include <atomic>

class CComModule {
public:
    constexpr CComModule() noexcept = default;
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;

    // Takes the object map (ended by an entry without class id) and runs every entry's
    // object-main hook with true.
    HRESULT Init(AtlObjMapEntry* pObjMap, HINSTANCE hInstance, const GUID* pLibId = nullptr) {
        m_pObjMap = pObjMap;
        m_hInst = hInstance;
        m_pLibId = pLibId;
        HRESULT hr = m_csObjMap.Init();
        if (FAILED(hr))
            return hr;
        for (AtlObjMapEntry* e = m_pObjMap; e && e->pclsid; ++e)
            if (e->pfnObjectMain)
                e->pfnObjectMain(true);
        return S_OK;
    }

    // For each entry in map order: releases and forgets the cached class factory, then runs
    // the object-main hook with false. Then deletes the module's critical section. Runs when
    // no other thread uses the module; a second call does nothing.
    void Term() {
        for (AtlObjMapEntry* e = m_pObjMap; e && e->pclsid; ++e) {
            if (IUnknown* cf = e->pCF.exchange(nullptr, std::memory_order_acq_rel))
                cf->Release();
            if (e->pfnObjectMain)
                e->pfnObjectMain(false);
        }
        m_pObjMap = nullptr;
        m_csObjMap.Term();
    }

    LONG Lock() noexcept { return m_nLockCnt.fetch_add(1) + 1; }
    LONG Unlock() noexcept { return m_nLockCnt.fetch_sub(1) - 1; }
    LONG GetLockCount() const noexcept { return m_nLockCnt.load(); }

    HINSTANCE GetModuleInstance() const noexcept { return m_hInst; }
    const GUID* GetTypeLibId() const noexcept { return m_pLibId; }
    AtlObjMapEntry* GetObjectMap() const noexcept { return m_pObjMap; }

    // The class object of a class of the map: the first entry with the class id is used; its
    // class factory is created once (checked again under the module critical section) and
    // then read without a lock. The creator's failure and the factory's QueryInterface result
    // are passed on; an unknown class id gives CLASS_E_CLASSNOTAVAILABLE. The out pointer is
    // null on every failure.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        HRESULT hr = S_OK;
        for (AtlObjMapEntry* e = m_pObjMap; e && e->pclsid; ++e) {
            if (*e->pclsid != rclsid)
                continue;
            IUnknown* cf = e->pCF.load(std::memory_order_acquire);
            if (!cf) {
                CComCritSecLock<CComCriticalSection> lock(m_csObjMap);
                cf = e->pCF.load(std::memory_order_relaxed);
                if (!cf) {
                    hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance),
                                              IID_IUnknown, reinterpret_cast<void**>(&cf));
                    if (FAILED(hr))
                        cf = nullptr;
                    else if (cf)
                        e->pCF.store(cf, std::memory_order_release);
                }
            }
            if (cf)
                hr = cf->QueryInterface(riid, ppv);
            break;
        }
        if (SUCCEEDED(hr) && !*ppv)
            hr = CLASS_E_CLASSNOTAVAILABLE;
        return hr;
    }

    CComCriticalSection m_csObjMap;

private:
    AtlObjMapEntry* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    const GUID* m_pLibId = nullptr;
    std::atomic<LONG> m_nLockCnt{0};
};

// The module object of the shared object (or program) that includes this header.
__attribute__((visibility("hidden"))) inline constinit CComModule g_AtlModule;

#endif
