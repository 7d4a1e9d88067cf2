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
#include "atl/registrar.h"
#include "win/environment.h"
#include "win/module.h"

#include <atomic>
#include <new>
#include <string>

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

    // Registers every class of the map (only the one with class id *pCLSID when given) through
    // its registration routine, in map order; the first failure ends the walk and is returned.
    // Then the type library, when asked for.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        HRESULT hr = updateClasses(TRUE, pCLSID);
        if (SUCCEEDED(hr) && bRegTypeLib)
            hr = RegisterTypeLib();
        return hr;
    }
    // The same in the unregister direction.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr) {
        HRESULT hr = updateClasses(FALSE, pCLSID);
        if (SUCCEEDED(hr) && bUnRegTypeLib)
            hr = UnRegisterTypeLib();
        return hr;
    }

    // There is no type-library file on this platform (interfaces are not described for late
    // binding), so the type library's registration writes and removes nothing.
    HRESULT RegisterTypeLib() noexcept { return S_OK; }
    HRESULT UnRegisterTypeLib() noexcept { return S_OK; }

    // Runs a registry script (atl/registrar.h) in the given direction, with the replacements of
    // pMapEntries (ended by an entry without key) and the module's full path as Module and
    // Module_Raw.
    HRESULT UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister,
                                     const AtlRegMapEntry* pMapEntries = nullptr) {
        std::u16string path;
        if (HRESULT hr = modulePath(path); FAILED(hr))
            return hr;
        CRegObject registrar;
        HRESULT hr = registrar.AddReplacement(u"Module", path.c_str());
        if (SUCCEEDED(hr))
            hr = registrar.AddReplacement(u"Module_Raw", path.c_str());
        for (const AtlRegMapEntry* e = pMapEntries; SUCCEEDED(hr) && e && e->szKey; ++e)
            hr = registrar.AddReplacement(e->szKey, e->szData);
        if (FAILED(hr))
            return hr;
        return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    }

    CComCriticalSection m_csObjMap;

private:
    HRESULT updateClasses(BOOL bRegister, const CLSID* pCLSID) {
        for (AtlObjMapEntry* e = m_pObjMap; e && e->pclsid; ++e) {
            if ((pCLSID && *e->pclsid != *pCLSID) || !e->pfnUpdateRegistry)
                continue;
            if (HRESULT hr = e->pfnUpdateRegistry(bRegister); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // The module file's full path, however long it is.
    HRESULT modulePath(std::u16string& path) const {
        try {
            path.assign(MAX_PATH, u'\0');
            for (;;) {
                const DWORD length = GetModuleFileNameW(m_hInst, path.data(), DWORD(path.size()));
                if (length == 0) {
                    const DWORD error = GetLastError();
                    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
                }
                if (length < path.size()) {
                    path.resize(length);
                    return S_OK;
                }
                path.assign(path.size() * 2, u'\0');
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    AtlObjMapEntry* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    const GUID* m_pLibId = nullptr;
    std::atomic<LONG> m_nLockCnt{0};
};

// The module object of the shared object (or program) that includes this header.
__attribute__((visibility("hidden"))) inline constinit CComModule g_AtlModule;

#endif
