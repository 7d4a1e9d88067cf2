// IQEServerFunctionArguments: the arguments of a server function, read-only; Item is by name,
// zero-based position or the argument itself.
#ifndef ZXQE_IQESERVERFUNCTIONARGUMENTS_H
#define ZXQE_IQESERVERFUNCTIONARGUMENTS_H

#include "iqeserverfunctionargument.h"

struct IQEServerFunctionArguments : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index,
                                               IQEServerFunctionArgument** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;

protected:
    ~IQEServerFunctionArguments() = default;
};

#endif
