// The IDispatch part of a dual interface T. There is no type library on this platform, so
// late binding is not offered: no type information, and names and Invoke answer E_NOTIMPL.
// Clients call the interface's methods directly. The interface id, library id and version
// name the type information the interface would have.
#ifndef ZX_ATL_IDISPATCHIMPL_H
#define ZX_ATL_IDISPATCHIMPL_H

#include "win/oaidl.h"

template <class T, const IID* piid = &ZX_IID_OF(T), const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public T {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~IDispatchImpl() = default;
};

#endif
