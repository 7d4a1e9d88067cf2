// IQEIndex: one index of a table: its name, its kind and its key columns in order.
#ifndef ZXQE_IQEINDEX_H
#define ZXQE_IQEINDEX_H

#include "iqebase.h"

struct IQEIndex : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    // The table's fields of the key columns, in index order.
    virtual HRESULT STDMETHODCALLTYPE get_Fields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsPrimaryKey(VARIANT_BOOL* pIsPrimaryKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasUniqueValues(VARIANT_BOOL* pHasUniqueValues) = 0;
    // Takes over what differs in the source; changed tells whether anything did.
    virtual HRESULT STDMETHODCALLTYPE Update(IQEIndex* source, VARIANT_BOOL* pChanged) = 0;

protected:
    ~IQEIndex() = default;
};

#endif
