// IQEError: one entry of an error collection: the HRESULT, the message and the driver's own
// code.
#ifndef ZXQE_IQEERROR_H
#define ZXQE_IQEERROR_H

#include "iqebase.h"

struct IQEError : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* pErrorCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorMessage(BSTR* pErrorMessage) = 0;
    // 0 when the driver gave none.
    virtual HRESULT STDMETHODCALLTYPE get_NativeError(LONG* pNativeError) = 0;

protected:
    ~IQEError() = default;
};

#endif
