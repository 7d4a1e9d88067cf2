#include "dllexports.h"

#include "atl/commodule.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_AtlModule.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return g_AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}
