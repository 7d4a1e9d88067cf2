// IQEConnections: a list of connections, in the order they were added; Item is by zero-based
// position.
#ifndef ZXQE_IQECONNECTIONS_H
#define ZXQE_IQECONNECTIONS_H

#include "iqeconnection.h"
#include "qeforward.h"

struct IQEConnections : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQEConnection** ppConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IQEConnection* pConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAll() = 0;

protected:
    ~IQEConnections() = default;
};

#endif
