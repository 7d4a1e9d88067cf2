// IQEServerFunctionCategory: a named group of the functions a database offers for
// expressions.
#ifndef ZXQE_IQESERVERFUNCTIONCATEGORY_H
#define ZXQE_IQESERVERFUNCTIONCATEGORY_H

#include "iqebase.h"

struct IQEServerFunctionCategory : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ServerFunctions(IQEServerFunctions** ppFunctions) = 0;

protected:
    ~IQEServerFunctionCategory() = default;
};

#endif
