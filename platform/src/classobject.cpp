// Class objects and new objects of in-process servers found through the registry (see
// win/comactivation.h).
#include "win/comactivation.h"

#include "inprocservertable.h"
#include "registrytext.h"
#include "win/registry.h"

#include <new>

namespace {

constexpr DWORD kViewContexts = CLSCTX_ACTIVATE_32_BIT_SERVER | CLSCTX_ACTIVATE_64_BIT_SERVER;

// Looks up the server's path under CLSID\{...}\InprocServer32, has the server table give its entry
// point, and asks that for the class object.
HRESULT getClassObject(REFCLSID rclsid, DWORD clsContext, REFIID riid, LPVOID* ppv) {
    // The two registry views exclude each other, so asking for both is an error.
    if ((clsContext & kViewContexts) == kViewContexts)
        return E_INVALIDARG;
    if (!(clsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    // 38 characters of GUID text (32 digits, 4 hyphens, 2 braces) and the terminator.
    WCHAR classText[39];
    StringFromGUID2(&rclsid, classText, 39);
    std::u16string key = u"CLSID\\";
    key += classText;
    key += u"\\InprocServer32";
    // Without a 32-bit request the 64-bit view is read.
    const REGSAM view =
        (clsContext & CLSCTX_ACTIVATE_32_BIT_SERVER) ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const auto path = zx::readRegistryText(HKEY_CLASSES_ROOT, key, {}, view);
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    HRESULT failure = S_OK;
    const LPFNGETCLASSOBJECT entry = zx::InprocServerTable::instance().entryOf(*path, failure);
    if (!entry)
        return failure;
    const HRESULT hr = entry(rclsid, riid, ppv);
    // A server may leave something in *ppv when it fails; callers are promised null.
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

} // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsContext, void* serverInfo, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (serverInfo)
        return E_INVALIDARG;
    // Building the key can throw, and no exception may cross the COM boundary.
    try {
        return getClassObject(rclsid, clsContext, riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD clsContext, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, clsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // The factory is needed for one call only, so its reference is dropped whether or not that
    // call succeeded.
    factory->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}
