// IQEIndexes: the indexes of a table, read-only; Item is by name, zero-based position or
// the index itself.
#ifndef ZXQE_IQEINDEXES_H
#define ZXQE_IQEINDEXES_H

#include "iqebase.h"
#include "iqeindex.h"
#include "qeforward.h"

struct IQEIndexes : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQEIndex** ppIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEIndexes() = default;
};

#endif
