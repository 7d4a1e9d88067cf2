// IQEFields: a list of fields; Item is by name, zero-based position or the field itself.
#ifndef ZXQE_IQEFIELDS_H
#define ZXQE_IQEFIELDS_H

#include "iqefield.h"
#include "qeforward.h"

struct IQEFields : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQEField* pField) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEFields() = default;
};

#endif
