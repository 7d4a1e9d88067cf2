// IQEExplorerNode: one node of the database explorer tree (the root, the current connections,
// a database type, a connection, a qualifier or a table).
#ifndef ZXQE_IQEEXPLORERNODE_H
#define ZXQE_IQEEXPLORERNODE_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQEExplorerNode : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(QEExplorerNodeTypeEnum* pType) = 0;
    // The driver module of the node's driver instance.
    virtual HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pDatabaseDLL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) = 0;
    // Builds the children when needed; showDefaultOnly matters only to the root.
    virtual HRESULT STDMETHODCALLTYPE get_ChildNodes(VARIANT_BOOL showDefaultOnly,
                                                     IQEExplorerNodes** ppChildNodes) = 0;
    // The next ChildNodes builds the children again.
    virtual HRESULT STDMETHODCALLTYPE RefreshChildNodes() = 0;

protected:
    ~IQEExplorerNode() = default;
};

#endif
