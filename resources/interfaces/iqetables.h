// IQETables: the tables of a connection, or a plain list of tables; Item is by name,
// zero-based position or the table itself.
#ifndef ZXQE_IQETABLES_H
#define ZXQE_IQETABLES_H

#include "iqetable.h"
#include "qeforward.h"

struct IQETables : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQETable* pTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    // A connection's tables are fetched again on next use.
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQETables() = default;
};

#endif
