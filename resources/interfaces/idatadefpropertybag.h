// IDataDefPropertyBag: a property bag of the report model's data-definition objects: named
// items of a string, boolean, integer, VARIANT or object value, and the list of their names. A
// getter of a name the bag does not hold fails with DISP_E_BADINDEX and leaves its out argument
// as it was; a putter replaces an item of the same name (names compare without regard to case).
#ifndef ZXQE_IDATADEFPROPERTYBAG_H
#define ZXQE_IDATADEFPROPERTYBAG_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IDataDefPropertyBag : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetStringValue(BSTR name, BSTR* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutStringValue(BSTR name, BSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBooleanValue(BSTR name, VARIANT_BOOL* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutBooleanValue(BSTR name, VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIntegerValue(BSTR name, LONG* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutIntegerValue(BSTR name, LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVariantValue(BSTR name, VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutVariantValue(BSTR name, VARIANT value) = 0;
    // An object item: a nested bag is one (queried for this interface by its reader).
    virtual HRESULT STDMETHODCALLTYPE GetObjectValue(BSTR name, IUnknown** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutObjectValue(BSTR name, IUnknown* value) = 0;
    // The names of the items, in the order they were first put.
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* pName) = 0;

protected:
    ~IDataDefPropertyBag() = default;
};

#endif
