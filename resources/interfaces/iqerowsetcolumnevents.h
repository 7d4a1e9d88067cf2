// _IQERowsetColumnEvents: a column hands each value it gives out to its sinks first, which may
// change it. An outgoing vtable interface.
#ifndef ZXQE_IQEROWSETCOLUMNEVENTS_H
#define ZXQE_IQEROWSETCOLUMNEVENTS_H

#include "iqefield.h"

struct _IQERowsetColumnEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE FetchValue(IQEField* pField, VARIANT* pValue) = 0;

protected:
    ~_IQERowsetColumnEvents() = default;
};

#endif
