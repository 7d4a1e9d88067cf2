// IQEServerFunctions: the functions of one category, read-only, overloads sharing a name;
// Item is by name, zero-based position or the function itself.
#ifndef ZXQE_IQESERVERFUNCTIONS_H
#define ZXQE_IQESERVERFUNCTIONS_H

#include "iqeserverfunction.h"

struct IQEServerFunctions : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEServerFunction** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEServerFunctions() = default;
};

#endif
