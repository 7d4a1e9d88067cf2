// IQETypeMappingItems: the entries of a type mapping, read-only; Item is by native type name,
// zero-based position or the entry itself.
#ifndef ZXQE_IQETYPEMAPPINGITEMS_H
#define ZXQE_IQETYPEMAPPINGITEMS_H

#include "iqetypemappingitem.h"

struct IQETypeMappingItems : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQETypeMappingItem** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;

protected:
    ~IQETypeMappingItems() = default;
};

#endif
