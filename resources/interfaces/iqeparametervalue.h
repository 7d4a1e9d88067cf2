// IQEParameterValue: the value given for one parameter.
#ifndef ZXQE_IQEPARAMETERVALUE_H
#define ZXQE_IQEPARAMETERVALUE_H

#include "iqebase.h"
#include "qeforward.h"

struct IQEParameterValue : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Parameter(IQEParameter** ppParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Parameter(IQEParameter* pParameter) = 0;
    // A scalar, an array of values or a range value.
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;

protected:
    ~IQEParameterValue() = default;
};

#endif
