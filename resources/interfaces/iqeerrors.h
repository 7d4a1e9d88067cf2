// IQEErrors: the error collection of one failure, read-only; the same object is the thread's COM
// error information.
#ifndef ZXQE_IQEERRORS_H
#define ZXQE_IQEERRORS_H

#include "iqeerror.h"
#include "qeforward.h"

struct IQEErrors : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    // By zero-based position.
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQEError** ppError) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    // The collection as a read-only rowset of the given connection's session.
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEErrors() = default;
};

#endif
