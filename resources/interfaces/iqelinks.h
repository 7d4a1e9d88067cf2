// IQELinks: the links of a query, in the order they were added; Item is by zero-based
// position.
#ifndef ZXQE_IQELINKS_H
#define ZXQE_IQELINKS_H

#include "iqelink.h"

struct IQELinks : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQELink** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQELink* pLink) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQELinks() = default;
};

#endif
