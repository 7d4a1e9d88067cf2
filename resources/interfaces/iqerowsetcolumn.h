// IQERowsetColumn: one field of a rowset, holding the field's value of the current record.
#ifndef ZXQE_IQEROWSETCOLUMN_H
#define ZXQE_IQEROWSETCOLUMN_H

#include "iqefield.h"
#include "iqerowset.h"

struct IQERowsetColumn : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Rowset(IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) = 0;
    // Read from the rowset when first asked for on the current record.
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UsingClientBindingInfo(VARIANT_BOOL* pUsing) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsCurrentValueNull(VARIANT_BOOL* pIsNull) = 0;

protected:
    ~IQERowsetColumn() = default;
};

#endif
