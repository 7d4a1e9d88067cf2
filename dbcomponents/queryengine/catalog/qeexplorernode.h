// CQEExplorerNode: one node of a database explorer's tree: the Root (a DatabaseType node per
// kind of installed database), the CurrentConnections (a Connection node per open connection),
// and below a connection its Qualifier and Table nodes. Every node is a connected child of the
// explorer, not of the node above it; a node's child collection holds its children without
// references, and the explorer's registrations keep them alive: a DatabaseType node shares the
// CurrentConnections node's Connection nodes, each registered once more. Children are built on
// first request and kept until a refresh; a Connection or Qualifier node asks the driver for
// its qualifiers and tables only then.
#ifndef ZXQE_CATALOG_QEEXPLORERNODE_H
#define ZXQE_CATALOG_QEEXPLORERNODE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "dbrecord.h"
#include "dbrefptr.h"
#include "iqeconnection.h"
#include "iqeexplorernode.h"
#include "iqetable.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"

#include <vector>

class CQEConnection;
class CQEExplorer;
class CQEExplorerNodes;
class DbDll;
struct quallevel;

class CQEExplorerNode : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CQEExplorerNode, &CLSID_QEExplorerNode>,
                        public ISupportErrorInfoImpl<&IID_IQEExplorerNode>,
                        public QEConnectedObject,
                        public QEBaseImpl<IQEExplorerNode> {
public:
    BEGIN_COM_MAP(CQEExplorerNode)
    COM_INTERFACE_ENTRY(IQEExplorerNode)
    COM_INTERFACE_ENTRY2(IQEBase, IQEExplorerNode)
    COM_INTERFACE_ENTRY2(IDispatch, IQEExplorerNode)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // What a node is made of; a Connection node's qualifier path is empty.
    struct Content {
        QEExplorerNodeTypeEnum type = QEExplorerNode_Root;
        NQLib500::SWCharString name;
        NQLib500::SWCharString description;
        DbDll* driverInstance = nullptr;
        CQEConnection* connection = nullptr;
        std::vector<NQLib500::SWCharString> qualifierPath;
        IQETable* table = nullptr;
    };

    // A new node of the explorer, registered as the explorer's child; no reference is held for
    // the caller. E_OUTOFMEMORY (raised) when it cannot be allocated; E_POINTER (raised)
    // without an explorer, or without a driver instance for a DatabaseType node or one below.
    static HRESULT Create(CQEExplorerNode** ppNode, CQEExplorer* explorer, Content content);

    // A connection of the session opened or closed: the Root refreshes the DatabaseType node
    // of the connection's driver, the CurrentConnections node refreshes itself.
    void onConnectionChanged(CQEConnection* connection);

    QEExplorerNodeTypeEnum getType() const noexcept { return type; }
    CQEConnection* getConnectionObject() const noexcept { return connection; }
    IQETable* getTableObject() const noexcept { return table; }
    // The children, building them when needed (as ChildNodes does); no reference is added.
    HRESULT ensureChildren(bool showDefaultOnly, CQEExplorerNodes*& children);

    // Gives back what the node holds; a node deleted while its explorer lives also gives back
    // its children's registrations with the explorer, as a refresh does.
    void prepareForDeletion() override;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE get_Type(QEExplorerNodeTypeEnum* pType) override;
    HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pDatabaseDLL) override;
    HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) override;
    HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_ChildNodes(VARIANT_BOOL showDefaultOnly,
                                             IQEExplorerNodes** ppChildNodes) override;
    HRESULT STDMETHODCALLTYPE RefreshChildNodes() override;

protected:
    CQEExplorerNode() noexcept = default;
    ~CQEExplorerNode() override;

private:
    HRESULT initialize(CQEExplorer* owner, Content& content);
    HRESULT raise(HRESULT hr) const noexcept;

    // The builders by node type, each filling the child collection.
    HRESULT buildChildren(bool showDefaultOnly);
    HRESULT buildDatabaseTypes(bool showDefaultOnly);
    HRESULT buildCurrentConnections();
    HRESULT buildSharedConnections();
    HRESULT buildFromConnection();
    // Places every record at the level its qualifier names lead to, making the missing levels.
    static void buildQualifierTree(quallevel& root, DbRecordList<DbTableInfo>& records);
    // The Qualifier nodes of the level's child levels, then the Table nodes of its tables.
    HRESULT buildChildrenFromLevel(quallevel& level,
                                   const std::vector<NQLib500::SWCharString>& path);
    // A new node of the content appended to the children.
    HRESULT appendChild(Content content, CQEExplorerNode** made = nullptr);
    // Takes the children out of the collection, gives back their registrations with the
    // explorer and lets the collection go.
    void dropChildren() noexcept;

    CQEExplorer* explorer = nullptr;
    QEExplorerNodeTypeEnum type = QEExplorerNode_Root;
    NQLib500::SWCharString name;
    NQLib500::SWCharString description;
    DbRefPtr<DbDll> driverInstance;
    CQEConnection* connection = nullptr;
    CComPtr<IQEConnection> connectionReference;
    std::vector<NQLib500::SWCharString> qualifierPath;
    CComPtr<IQETable> table;
    CQEExplorerNodes* childNodes = nullptr;
    bool childrenBuilt = false;
};

#endif
