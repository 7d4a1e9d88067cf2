// CQEExplorer: a database explorer of a session. It owns its nodes (each is its connected
// child) and creates the Root and CurrentConnections nodes and its fetch-table options on first
// use. It holds its session; the session lists it (without a reference) and tells it when a
// connection of the session opens or closes, and an explorer that goes away leaves the
// session's list through the session's dependency hook.
#ifndef ZXQE_CATALOG_QEEXPLORER_H
#define ZXQE_CATALOG_QEEXPLORER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeexplorer.h"
#include "qebasewithdependenciesimpl.h"
#include "qeconnectedobject.h"
#include "zxdb_shared/zxdb_types.h"

class CQEConnection;
class CQEExplorerNode;
class CQEFetchTableOptions;

class CQEExplorer : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CQEExplorer, &CLSID_QEExplorer>,
                    public ISupportErrorInfoImpl<&IID_IQEExplorer>,
                    public QEConnectedObject,
                    public QEBaseWithDependenciesImpl<IQEExplorer> {
public:
    BEGIN_COM_MAP(CQEExplorer)
    COM_INTERFACE_ENTRY(IQEExplorer)
    COM_INTERFACE_ENTRY2(IQEBase, IQEExplorer)
    COM_INTERFACE_ENTRY2(IDispatch, IQEExplorer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new explorer of the session (held with a reference), with one reference for the
    // caller. E_OUTOFMEMORY (raised) when it cannot be allocated.
    static HRESULT Create(CQEExplorer** ppExplorer, CQESession* session) noexcept;

    // A connection of the session opened, or closed: the Root and CurrentConnections nodes,
    // when they exist, rebuild what depends on it on their next use.
    void onConnectionOpened(CQEConnection* connection);
    void onConnectionClosed(CQEConnection* connection);
    // Writes the fetch-table options (made first when there are none) into a request record
    // its initialiser prepared; without options the record keeps the initialiser's values.
    void getTableListOptions(DbTableListOptions* record);
    // The CurrentConnections node, made on first use; no reference is added.
    HRESULT ensureCurrentConnections(CQEExplorerNode*& node);
    // A node being deleted is forgotten.
    void forgetNode(CQEExplorerNode* node) noexcept;

    // Lets the options go and leaves the session's list.
    void prepareForDeletion() override;

    HRESULT STDMETHODCALLTYPE get_RootNode(IQEExplorerNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE get_CurrentConnections(IQEExplorerNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE FindNode(VARIANT dbObject, IQEExplorerNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE get_FetchTableOptions(IQEFetchTableOptions** ppOptions) override;

protected:
    CQEExplorer() noexcept = default;
    ~CQEExplorer() override;

private:
    HRESULT raise(HRESULT hr) const noexcept;
    // The Root or CurrentConnections node of the slot, made on first use with the message's
    // name.
    HRESULT ensureNode(CQEExplorerNode*& slot, QEExplorerNodeTypeEnum nodeType, uint32_t messageId);
    HRESULT ensureOptions() noexcept;
    void onConnectionChanged(CQEConnection* connection);

    CQEExplorerNode* rootNode = nullptr;
    CQEExplorerNode* currentConnectionsNode = nullptr;
    CQEFetchTableOptions* fetchTableOptions = nullptr;
};

#endif
