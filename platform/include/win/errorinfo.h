/* COM error information: the error object interfaces and the calling thread's error-information
   slot. SetErrorInfo stores a reference in the slot (null empties it); GetErrorInfo hands that
   reference to the caller and empties the slot, answering S_FALSE and null when it was empty. A
   thread's slot is released when the thread ends. */
#ifndef ZX_WIN_ERRORINFO_H
#define ZX_WIN_ERRORINFO_H

#include "win/unknwn.h"

#ifdef __cplusplus

struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};
ZX_DECLARE_IID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119")

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPCOLESTR szSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCOLESTR szDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPCOLESTR szHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};
ZX_DECLARE_IID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119")

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
ZX_DECLARE_IID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119")

#else
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
typedef struct ISupportErrorInfo ISupportErrorInfo;
#endif

ZX_EXTERN_C_BEGIN

/* E_INVALIDARG when reserved is not 0. */
ZX_PLATFORM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
/* E_INVALIDARG when reserved is not 0 or the out pointer is null. */
ZX_PLATFORM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
/* A new error object (one reference) that answers both ICreateErrorInfo and IErrorInfo; its
   texts start empty, its GUID all zero and its help context 0. */
ZX_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);

ZX_EXTERN_C_END

#endif
