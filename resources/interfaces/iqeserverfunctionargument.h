// IQEServerFunctionArgument: one argument of a server function.
#ifndef ZXQE_IQESERVERFUNCTIONARGUMENT_H
#define ZXQE_IQESERVERFUNCTIONARGUMENT_H

#include "iqebase.h"
#include "qetypelibenums.h"

// Gives the name and the engine value type of the argument; both are read-only, as the interface
// declares no put method.
struct IQEServerFunctionArgument : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) = 0;

protected:
    ~IQEServerFunctionArgument() = default;
};

#endif
