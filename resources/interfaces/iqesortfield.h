// IQESortField: one field a query sorts by, and the direction.
#ifndef ZXQE_IQESORTFIELD_H
#define ZXQE_IQESORTFIELD_H

#include "iqebase.h"

struct IQESortField : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Field(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Ascending(VARIANT_BOOL* pAscending) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Ascending(VARIANT_BOOL ascending) = 0;

protected:
    ~IQESortField() = default;
};

#endif
