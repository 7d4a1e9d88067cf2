// IQEProperties: a list of properties; Item is by name (or localized name), zero-based
// position or the property itself.
#ifndef ZXQE_IQEPROPERTIES_H
#define ZXQE_IQEPROPERTIES_H

#include "iqeproperty.h"
#include "qeforward.h"

struct IQEProperties : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQEProperty* pProperty) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAll() = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEProperty** ppProperty) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    // Name and value pairs joined by ";;".
    virtual HRESULT STDMETHODCALLTYPE ToString(BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE FromString(BSTR text) = 0;
    // Replaces the properties by the children of the named one.
    virtual HRESULT STDMETHODCALLTYPE Flatten(BSTR parentPropName) = 0;

protected:
    ~IQEProperties() = default;
};

#endif
