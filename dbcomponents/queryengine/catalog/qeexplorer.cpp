/*
 * Gives a session a tree of database nodes whose two top nodes and fetch options are made on first
 * request and then kept. FindNode walks the tree below the current-connections node, building
 * levels as it goes, until it meets the wanted connection or table. When a connection opens or
 * closes, the top nodes that exist are told and drop the children it affects. The two node slots
 * hold no reference of their own, so a node that goes away must clear its slot through forgetNode.
 */
#include "qeexplorer.h"

#include "comidentity.h"
#include "qecollectioncreate.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qeexplorernode.h"
#include "qeexplorernodes.h"
#include "qefetchtableoptions.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "iqeconnection.h"
#include "iqetable.h"

#include <new>

namespace {

constexpr const char* kSourceFile = "QEExplorer";
constexpr uint32_t kRootNodeMessage = 188;
constexpr uint32_t kCurrentConnectionsMessage = 189;

// Below the node, depth first in collection order, the first Connection node of the
// connection (forTable false) or Table node of the table (forTable true). A subtree whose
// children cannot be built is passed over.
CQEExplorerNode* findBelow(CQEExplorerNode* node, IUnknown* target, bool forTable) {
    // Asking for the children builds them when they are missing, so a table search can query the
    // driver for each connection it passes.
    CQEExplorerNodes* children = nullptr;
    if (FAILED(node->ensureChildren(true, children)) || !children)
        return nullptr;
    for (size_t i = 0; i < children->size(); ++i) {
        auto* child = static_cast<CQEExplorerNode*>(children->at(i));
        switch (child->getType()) {
        case QEExplorerNode_Connection:
            if (!forTable) {
                if (IsSameObject(static_cast<IQEConnection*>(child->getConnectionObject()), target))
                    return child;
                // A connection search does not enter connections or qualifiers, which saves
                // building their table lists.
                continue;
            }
            break;
        case QEExplorerNode_Qualifier:
            if (!forTable)
                continue;
            break;
        case QEExplorerNode_Table:
            if (forTable && IsSameObject(child->getTableObject(), target))
                return child;
            continue;
        default:
            break;
        }
        // Reached by qualifiers and by connections in a table search, and by node types without a
        // case of their own.
        if (CQEExplorerNode* found = findBelow(child, target, forTable))
            return found;
    }
    return nullptr;
}

} // namespace

HRESULT CQEExplorer::Create(CQEExplorer** ppExplorer, CQESession* session) noexcept {
    return CreateQECollection(ppExplorer, session, kSourceFile, [session](CQEExplorer& made) {
        return made.setQESession(session, true);
    });
}

CQEExplorer::~CQEExplorer() {
    // prepareForDeletion makes the same call, so it can run twice for one explorer.
    releaseDependentObjects();
}

void CQEExplorer::prepareForDeletion() {
    // The nodes, its children, are prepared already and have forgotten themselves.
    releaseDependentObjects();
    // The member is emptied before the release, so a second pass finds null and cannot release the
    // options twice.
    if (CQEFetchTableOptions* options = std::exchange(fetchTableOptions, nullptr))
        static_cast<IQEFetchTableOptions*>(options)->Release();
}

HRESULT CQEExplorer::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, qeSession);
}

// Fills the slot at most once. A failed Create leaves the slot null, so the next request tries
// again. The message text is loaded first because the node takes its name from it.
HRESULT CQEExplorer::ensureNode(CQEExplorerNode*& slot, QEExplorerNodeTypeEnum nodeType,
                                uint32_t messageId) {
    if (slot)
        return S_OK;
    CQEExplorerNode::Content content;
    content.type = nodeType;
    try {
        loadQEMessage(content.name, messageId, true);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return CQEExplorerNode::Create(&slot, this, std::move(content));
}

HRESULT CQEExplorer::ensureCurrentConnections(CQEExplorerNode*& node) {
    const HRESULT hr = ensureNode(currentConnectionsNode, QEExplorerNode_CurrentConnections,
                                  kCurrentConnectionsMessage);
    // Copied on failure too; the slot is null then, and so is the caller's pointer.
    node = currentConnectionsNode;
    return hr;
}

void CQEExplorer::forgetNode(CQEExplorerNode* node) noexcept {
    // A node calls this while it is being deleted. Without it the slot would keep pointing at
    // freed memory, and the next get_RootNode would hand that out. For a node in neither slot
    // nothing changes.
    if (rootNode == node)
        rootNode = nullptr;
    if (currentConnectionsNode == node)
        currentConnectionsNode = nullptr;
}

HRESULT CQEExplorer::get_RootNode(IQEExplorerNode** ppNode) {
    if (!ppNode)
        return raise(E_POINTER);
    *ppNode = nullptr;
    const HRESULT hr = ensureNode(rootNode, QEExplorerNode_Root, kRootNodeMessage);
    if (FAILED(hr))
        return hr;
    *ppNode = rootNode;
    (*ppNode)->AddRef();
    return S_OK;
}

HRESULT CQEExplorer::get_CurrentConnections(IQEExplorerNode** ppNode) {
    if (!ppNode)
        return raise(E_POINTER);
    *ppNode = nullptr;
    CQEExplorerNode* node = nullptr;
    const HRESULT hr = ensureCurrentConnections(node);
    if (FAILED(hr))
        return hr;
    *ppNode = node;
    (*ppNode)->AddRef();
    return S_OK;
}

HRESULT CQEExplorer::FindNode(VARIANT dbObject, IQEExplorerNode** ppNode) {
    if (!ppNode)
        return raise(E_POINTER);
    *ppNode = nullptr;
    // A variant without an object gives E_FAIL, and one with a null object gives E_POINTER. An
    // object that is neither a connection nor a table, or that has no node, gives E_FAIL.
    if (!VariantIsObject(dbObject))
        return raise(E_FAIL);
    IUnknown* object = VariantGetInterface(dbObject);
    if (!object)
        return raise(E_POINTER);
    CComQIPtr<IQEConnection> asConnection(object);
    CComQIPtr<IQETable> asTable;
    // The table interface is asked for only when the object is no connection, so an object
    // offering both is searched for as a connection.
    if (!asConnection)
        asTable = object;
    if (!asConnection && !asTable)
        return raise(E_FAIL);
    CQEExplorerNode* start = nullptr;
    const HRESULT hr = ensureCurrentConnections(start);
    if (FAILED(hr))
        return hr;
    // The raw object is passed on rather than the queried interface, as IsSameObject does the
    // comparing. The last argument is true for a table.
    CQEExplorerNode* found = findBelow(start, object, !asConnection);
    if (!found)
        return raise(E_FAIL);
    *ppNode = found;
    (*ppNode)->AddRef();
    return S_OK;
}

HRESULT CQEExplorer::ensureOptions() noexcept {
    if (fetchTableOptions)
        return S_OK;
    return CQEFetchTableOptions::CreateInstance(&fetchTableOptions, qeSession);
}

HRESULT CQEExplorer::get_FetchTableOptions(IQEFetchTableOptions** ppOptions) {
    if (!ppOptions)
        return E_POINTER;
    *ppOptions = nullptr;
    const HRESULT hr = ensureOptions();
    if (FAILED(hr))
        return hr;
    *ppOptions = fetchTableOptions;
    (*ppOptions)->AddRef();
    return S_OK;
}

void CQEExplorer::getTableListOptions(DbTableListOptions* record) {
    if (SUCCEEDED(ensureOptions()))
        fetchTableOptions->toDbTableListOptions(record);
}

void CQEExplorer::onConnectionChanged(CQEConnection* connection) {
    // Connections its own deletion closes are no concern of an explorer that is going.
    if (isBeingDeleted())
        return;
    // A top node that was never requested needs no notice, since it reads the session's state when
    // it is first built.
    if (rootNode)
        rootNode->onConnectionChanged(connection);
    if (currentConnectionsNode)
        currentConnectionsNode->onConnectionChanged(connection);
}

void CQEExplorer::onConnectionOpened(CQEConnection* connection) {
    onConnectionChanged(connection);
}

void CQEExplorer::onConnectionClosed(CQEConnection* connection) {
    onConnectionChanged(connection);
}
