// IQEServerFunctionCategories: the categories of the functions a database offers for expressions,
// read-only; Item is by name, zero-based position or the category itself.
#ifndef ZXQE_IQESERVERFUNCTIONCATEGORIES_H
#define ZXQE_IQESERVERFUNCTIONCATEGORIES_H

#include "iqebase.h"
#include "iqeserverfunctioncategory.h"
#include "qeforward.h"

struct IQEServerFunctionCategories : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index,
                                               IQEServerFunctionCategory** ppCategory) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEServerFunctionCategories() = default;
};

#endif
