// IQETopNInfos: the TopN settings of a query, in order; Item is by zero-based position.
#ifndef ZXQE_IQETOPNINFOS_H
#define ZXQE_IQETOPNINFOS_H

#include "iqetopninfo.h"

struct IQETopNInfos : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQETopNInfo** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQETopNInfo* pTopNInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQETopNInfos() = default;
};

#endif
