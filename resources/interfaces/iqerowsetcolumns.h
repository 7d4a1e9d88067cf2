// IQERowsetColumns: the columns of a rowset, read-only; Item is by the field's full name, its
// plain name, a zero-based position, the column itself or its field.
#ifndef ZXQE_IQEROWSETCOLUMNS_H
#define ZXQE_IQEROWSETCOLUMNS_H

#include "iqerowsetcolumn.h"

struct IQERowsetColumns : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQERowsetColumn** ppColumn) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQERowsetColumns() = default;
};

#endif
