// IQETypeMappingItem: one entry of a server function's type mapping: a native type name and
// the engine value type it stands for.
#ifndef ZXQE_IQETYPEMAPPINGITEM_H
#define ZXQE_IQETYPEMAPPINGITEM_H

#include "iqebase.h"
#include "qetypelibenums.h"

struct IQETypeMappingItem : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_NativeTypeName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MappedType(QEValueTypeEnum* pMappedType) = 0;

protected:
    ~IQETypeMappingItem() = default;
};

#endif
