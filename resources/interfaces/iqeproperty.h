// IQEProperty: a named, typed value with attributes, possibly with child properties.
#ifndef ZXQE_IQEPROPERTY_H
#define ZXQE_IQEPROPERTY_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

// Keeps a value together with its declared type and its texts. The value and the data type have
// separate setters, so changing the kind of value takes two calls. Children come as an
// IQEProperties list whose items are properties again, which makes a tree.
struct IQEProperty : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocalizedName(BSTR* pLocalizedName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LocalizedName(BSTR localizedName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DataType(QEValueTypeEnum dataType) = 0;
    // QEPropertyAttributeEnum bits.
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) = 0;
    // Takes the whole set of bits. To add one, read the old set and combine them: 1 with 4 gives
    // 5, while putting 4 alone drops the 1.
    virtual HRESULT STDMETHODCALLTYPE put_Attributes(LONG attributes) = 0;
    // There is no setter for the list; children are added or removed through the list it returns.
    virtual HRESULT STDMETHODCALLTYPE get_ChildProperties(IQEProperties** ppChildProperties) = 0;

protected:
    ~IQEProperty() = default;
};

#endif
