// IQEParameters: a list of parameters; Item is by name, zero-based position or the parameter
// itself.
#ifndef ZXQE_IQEPARAMETERS_H
#define ZXQE_IQEPARAMETERS_H

#include "iqeparameter.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQEParameters : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEParameter** ppParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;
    // Makes a parameter from the values and appends it.
    virtual HRESULT STDMETHODCALLTYPE
    MakeParameterWithId(IQETable* table, BSTR pId, BSTR pName, BSTR pDesc,
                        QEParameterDirectionEnum direction, QEValueTypeEnum pDataType, LONG size,
                        LONG attributes_, VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
                        VARIANT_BOOL ranges, VARIANT defValue, IQEParameter** ppParam) = 0;

protected:
    ~IQEParameters() = default;
};

#endif
