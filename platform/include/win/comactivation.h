/* Creating objects of in-process servers by class id and by ProgID, through the registry as COM
   does: HKEY_CLASSES_ROOT "CLSID\{class id}\InprocServer32" names the server module (its
   default value, REG_SZ or REG_EXPAND_SZ, not expanded), which is loaded with LoadLibraryW
   (win/module.h) and asked for the class object through its exported DllGetClassObject. A server
   module, once loaded here, stays loaded for the life of the process (there is no
   CoFreeUnusedLibraries); each module is asked for DllGetClassObject once.

   The registry view is the 64-bit one unless the context asks for CLSCTX_ACTIVATE_32_BIT_SERVER
   (both flags: E_INVALIDARG). Only in-process servers exist: a context without
   CLSCTX_INPROC_SERVER finds no server. The calling thread's apartment is not checked: the
   servers here are free-threaded. */
#ifndef ZX_WIN_COMACTIVATION_H
#define ZX_WIN_COMACTIVATION_H

#include "win/unknwn.h"

#ifdef __cplusplus

typedef enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ACTIVATE_32_BIT_SERVER = 0x40000,
    CLSCTX_ACTIVATE_64_BIT_SERVER = 0x80000
} CLSCTX;

#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef IUnknown* LPUNKNOWN;

/* The entry points that an in-process server module exports by these names, for a host that
   loads the module itself: "DllGetClassObject" (the class object of a class, asked for riid) and
   "DllCanUnloadNow" (S_OK when none of the module's objects is alive). */
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT (*LPFNCANUNLOADNOW)(void);

extern "C" {

/* The class object of a class, asked for riid. serverInfo must be null (no remote servers).
   REGDB_E_CLASSNOTREG when the class has no registered in-process server (also for a context
   without CLSCTX_INPROC_SERVER), CO_E_DLLNOTFOUND when its module does not load,
   CO_E_ERRORINDLL when the module has no DllGetClassObject; otherwise what DllGetClassObject
   answers. The out pointer is null on every failure. */
ZX_PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsContext, void* serverInfo,
                                         REFIID riid, LPVOID* ppv);
/* A new object of the class: CoGetClassObject for IClassFactory, then its CreateInstance with the
   outer unknown and riid. Fails as CoGetClassObject does, or with CreateInstance's result. */
ZX_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD clsContext,
                                         REFIID riid, LPVOID* ppv);
/* The class id that HKEY_CLASSES_ROOT "<ProgID>\CLSID" names (64-bit view). A version-independent
   ProgID names its current version in "<ProgID>\CurVer": when that version is registered with a
   class id, its class id is taken; otherwise the key's own CLSID. A chain of CurVer keys is
   followed at most 8 deep. CO_E_CLASSSTRING when the ProgID (or its class id) is not
   registered, E_INVALIDARG for a null argument; *clsid is all zero on failure. */
ZX_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

} // extern "C"

#endif

#endif
