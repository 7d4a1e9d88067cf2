// IQEExplorerNodes: the children of an explorer node, read-only; Item is by zero-based position.
#ifndef ZXQE_IQEEXPLORERNODES_H
#define ZXQE_IQEEXPLORERNODES_H

#include "iqeexplorernode.h"
#include "qeforward.h"

struct IQEExplorerNodes : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQEExplorerNode** ppNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEExplorerNodes() = default;
};

#endif
