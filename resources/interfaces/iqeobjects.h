// IQEObjects: the objects a session loader read, in load order; Item is by zero-based
// position.
#ifndef ZXQE_IQEOBJECTS_H
#define ZXQE_IQEOBJECTS_H

#include "iqebase.h"

struct IQEObjects : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQEBase** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;

protected:
    ~IQEObjects() = default;
};

#endif
