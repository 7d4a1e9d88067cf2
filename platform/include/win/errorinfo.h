/* Error-information interfaces. ISupportErrorInfo tells a caller whether an interface of an
   object sets per-thread error information. */
#ifndef ZX_WIN_ERRORINFO_H
#define ZX_WIN_ERRORINFO_H

#include "win/unknwn.h"

#ifdef __cplusplus

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
ZX_DECLARE_IID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BBA1B")

#endif

#endif
