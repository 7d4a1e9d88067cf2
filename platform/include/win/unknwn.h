/* The root COM interfaces: IUnknown and IClassFactory. */
#ifndef ZX_WIN_UNKNWN_H
#define ZX_WIN_UNKNWN_H

#include "win/guid.h"
#include "win/hresult.h"

#ifdef __cplusplus

/* Abstract interfaces through which objects are identified, reference-counted and created. Their
   calls are pure virtual, so the declaration order fixes the vtable slots that callers and
   implementers share. */
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    /* Protected and non-virtual: outside code cannot delete through an interface pointer, and no
       vtable slot is added. */
    ~IUnknown() = default;
};
ZX_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046")

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
ZX_DECLARE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046")

#else
typedef struct IUnknown IUnknown;
#endif

#endif
