// IQERangeInfoNodes: the child nodes of an And or Or node, in order; Item is by zero-based
// position.
#ifndef ZXQE_IQERANGEINFONODES_H
#define ZXQE_IQERANGEINFONODES_H

#include "iqerangeinfonode.h"

struct IQERangeInfoNodes : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQERangeInfoNode** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQERangeInfoNode* pNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;

protected:
    ~IQERangeInfoNodes() = default;
};

#endif
