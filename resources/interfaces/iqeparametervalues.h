// IQEParameterValues: the values given for parameters; Item is by the parameter's name,
// zero-based position or the value entry itself.
#ifndef ZXQE_IQEPARAMETERVALUES_H
#define ZXQE_IQEPARAMETERVALUES_H

#include "iqeparametervalue.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQEParameterValues : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEParameterValue** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    // The parameter of the entry at a zero-based position.
    virtual HRESULT STDMETHODCALLTYPE GetNthParameter(LONG index, IQEParameter** ppParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQEParameter* pParameter, VARIANT newValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT pParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;
    // The value given for a parameter (the parameter itself, or an index as Item takes it).
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT index, VARIANT* pValue) = 0;

protected:
    ~IQEParameterValues() = default;
};

#endif
