// IQERowsets: the child rowsets of a rowset; Item is by a zero-based position or a rowset's name.
#ifndef ZXQE_IQEROWSETS_H
#define ZXQE_IQEROWSETS_H

#include "iqerowset.h"

struct IQERowsets : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;

protected:
    ~IQERowsets() = default;
};

#endif
