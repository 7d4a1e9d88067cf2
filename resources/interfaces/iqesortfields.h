// IQESortFields: the sort fields of a query, in sort order; Item is by the Name of an entry's
// field, zero-based position or the entry itself.
#ifndef ZXQE_IQESORTFIELDS_H
#define ZXQE_IQESORTFIELDS_H

#include "iqesortfield.h"

struct IQESortFields : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQESortField** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    // A new sort field of the field and direction, appended.
    virtual HRESULT STDMETHODCALLTYPE Add(IQEField* pField, VARIANT_BOOL sortAscending) = 0;
    // By name, position, entry, or the field an entry sorts by.
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSortInfo(VARIANT index, IQEField** ppField,
                                                  VARIANT_BOOL* sortAscending) = 0;

protected:
    ~IQESortFields() = default;
};

#endif
