#include "dllexports.h"

#include "atl/commodule.h"
#include "qecompatibilityflags.h"
#include "qereregistration.h"

#include <new>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_AtlModule.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return g_AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer(void) {
    try {
        WriteCompatibilityFlags();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return g_AtlModule.RegisterServer(TRUE);
}

STDAPI DllUnregisterServer(void) {
    try {
        RemoveCompatibilityFlags();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = g_AtlModule.UnregisterServer(TRUE);
    ReregisterRemainingServer();
    return hr;
}
