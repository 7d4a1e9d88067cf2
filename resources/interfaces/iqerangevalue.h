// IQERangeValue: a range of values between a start and an end, each bound inclusive or not; an
// empty or null bound leaves that side open.
#ifndef ZXQE_IQERANGEVALUE_H
#define ZXQE_IQERANGEVALUE_H

#include "iqebase.h"

struct IQERangeValue : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_StartValue(VARIANT* pStartValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StartValue(VARIANT startValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StartInclusive(VARIANT_BOOL* pStartInclusive) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StartInclusive(VARIANT_BOOL startInclusive) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EndValue(VARIANT* pEndValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EndValue(VARIANT endValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EndInclusive(VARIANT_BOOL* pEndInclusive) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EndInclusive(VARIANT_BOOL endInclusive) = 0;
    virtual HRESULT STDMETHODCALLTYPE ToString(BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE FromString(BSTR text) = 0;

protected:
    ~IQERangeValue() = default;
};

#endif
