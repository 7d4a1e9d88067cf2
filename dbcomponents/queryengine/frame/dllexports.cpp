#include "dllexports.h"

#include "atl/commodule.h"
#include "atl/registrytransaction.h"
#include "qecompatibilityflags.h"
#include "qereregistration.h"

#include <new>
#include <string>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_AtlModule.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return g_AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

namespace {

// The result of a registration whose changes the transaction is to write now.
HRESULT committed(CRegistryTransaction& transaction, HRESULT hr) {
    const LSTATUS status = transaction.Commit();
    return FAILED(hr) || status == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(status);
}

} // namespace

STDAPI DllRegisterServer(void) {
    CRegistryTransaction transaction;
    if (const LSTATUS status = transaction.Begin(HKEY_LOCAL_MACHINE); status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    try {
        WriteCompatibilityFlags();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return committed(transaction, g_AtlModule.RegisterServer(TRUE));
}

STDAPI DllUnregisterServer(void) {
    std::u16string remaining;
    HRESULT hr = S_OK;
    {
        CRegistryTransaction transaction;
        if (const LSTATUS status = transaction.Begin(HKEY_LOCAL_MACHINE); status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
        try {
            RemoveCompatibilityFlags();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        hr = g_AtlModule.UnregisterServer(TRUE);
        // Looked for in the registry as this unregistration leaves it, before other
        // registrations may change it.
        remaining = RemainingServerPath();
        const HRESULT written = committed(transaction, hr);
        if (written != hr)
            return written; // nothing was changed, and nothing is to be renewed
    }
    ReregisterServer(remaining);
    return hr;
}
