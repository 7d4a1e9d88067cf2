// IQEExpressionField: a field whose value the database server computes from an expression
// text over the tables of one connection.
#ifndef ZXQE_IQEEXPRESSIONFIELD_H
#define ZXQE_IQEEXPRESSIONFIELD_H

#include "iqefield.h"

struct IQEExpressionField : IQEField {
    virtual HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) = 0;
    // The tables the expression refers to.
    virtual HRESULT STDMETHODCALLTYPE get_Tables(IQETables** ppTables) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpressionText(BSTR* pExpressionText) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsParsed(VARIANT_BOOL* pIsParsed) = 0;
    // Asks the driver for the type, size, attributes and precision of the expression.
    virtual HRESULT STDMETHODCALLTYPE Parse() = 0;

protected:
    ~IQEExpressionField() = default;
};

#endif
