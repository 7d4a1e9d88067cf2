// IQEServerFunction: one function a database offers for expressions.
#ifndef ZXQE_IQESERVERFUNCTION_H
#define ZXQE_IQESERVERFUNCTION_H

#include "iqebase.h"
#include "qetypelibenums.h"

// Describes the function without letting a caller change it, since there is no put method. Simple
// facts come back as values, while the arguments and the type mapping come back as collections to
// walk.
struct IQEServerFunction : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReturnType(QEValueTypeEnum* pReturnType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(IQEServerFunctionArguments** ppArguments) = 0;
    // QEServerFunctionAttributeEnum bits.
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TypeMappingInfo(IQETypeMappingItems** ppItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TypeMappingArgumentIndex(LONG* pIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CategoryName(BSTR* pName) = 0;

protected:
    // Protected, so a client cannot delete the object through this pointer and ends its use with
    // Release.
    ~IQEServerFunction() = default;
};

#endif
