// IQEExplorer: the database explorer of a session: a tree of the installed kinds of database,
// the session's open connections and, below each connection, its qualifiers and tables.
#ifndef ZXQE_IQEEXPLORER_H
#define ZXQE_IQEEXPLORER_H

#include "iqeexplorernode.h"
#include "iqefetchtableoptions.h"

struct IQEExplorer : IQEBase {
    // The node of the installed kinds of database.
    virtual HRESULT STDMETHODCALLTYPE get_RootNode(IQEExplorerNode** ppNode) = 0;
    // The node of the session's open connections.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentConnections(IQEExplorerNode** ppNode) = 0;
    // The node of the connection or table the VARIANT holds.
    virtual HRESULT STDMETHODCALLTYPE FindNode(VARIANT dbObject, IQEExplorerNode** ppNode) = 0;
    // Which tables the connection and qualifier nodes list.
    virtual HRESULT STDMETHODCALLTYPE get_FetchTableOptions(IQEFetchTableOptions** ppOptions) = 0;

protected:
    ~IQEExplorer() = default;
};

#endif
