/*
 * Implements one node of the explorer tree, whose children are built when first asked for.
 * ensureChildren picks a builder by node type: database types, visible connections, the
 * connections of one driver, or qualifiers and tables. New nodes are added to the explorer, which
 * keeps them alive, while the child collections hold plain pointers. Dropping children therefore
 * empties the collection before the nodes are released through the explorer. childrenBuilt marks a
 * qualifier whose own tables are listed, as opposed to one that only received its sublevels from
 * its parent.
 */
#include "qeexplorernode.h"

#include "bstrtext.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "drivername.h"
#include "isomnivarconnection.h"
#include "makedbtableinfo.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qeexplorer.h"
#include "qeexplorernodes.h"
#include "qesession.h"
#include "qestringreaders.h"
#include "quallevel.h"

#include "atl/comobject.h"
#include "atl/comvariant.h"
#include "iqetables.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>
#include <set>
#include <utility>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEExplorerNode";

// A request record whose pattern copies go with it.
struct TableListRequest : DbTableListOptions {
    TableListRequest() = default;
    // Copying is ruled out because two records would free the same strings.
    TableListRequest(const TableListRequest&) = delete;
    TableListRequest& operator=(const TableListRequest&) = delete;
    ~TableListRequest() { FreeDbTableListOptionsStrings(this); }
};

// A u16string_view cannot be made from a null pointer, so null becomes an empty view. The view
// owns nothing and is valid only as long as the record's text.
std::u16string_view textOf(const DbChar* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The key of the connection's driver module.
SWCharString driverKeyOf(CQEConnection* connection) {
    return DriverNameKey(GetNameString(static_cast<IQEConnection*>(connection)).view());
}

} // namespace

// The returned node carries no reference for the caller; it stays alive as the explorer's child.
// The explorer may be null on entry, but initialize rejects that, so addChild is reached only with
// a valid one.
HRESULT CQEExplorerNode::Create(CQEExplorerNode** ppNode, CQEExplorer* explorer, Content content) {
    if (!ppNode)
        return E_POINTER;
    *ppNode = nullptr;
    CQESession* session = explorer ? explorer->getQESession() : nullptr;
    CComObject<CQEExplorerNode>* made = nullptr;
    if (FAILED(CComObject<CQEExplorerNode>::CreateInstance(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // Held without the last-release handling, which would delete the new node.
    made->InternalAddRef();
    HRESULT hr;
    try {
        hr = made->initialize(explorer, content);
    } catch (const std::bad_alloc&) {
        hr = SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    made->InternalRelease();
    if (FAILED(hr)) {
        // The failed node is not the explorer's child yet, so it is deleted directly. Its
        // destructor calls prepareForDeletion again and finds the members already cleared.
        made->prepareForDeletion();
        delete made;
        return hr;
    }
    explorer->addChild(made);
    *ppNode = made;
    return S_OK;
}

HRESULT CQEExplorerNode::initialize(CQEExplorer* owner, Content& content) {
    if (!owner)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, nullptr);
    // The session comes first because raise reports through it.
    HRESULT hr = setQESession(owner->getQESession(), true);
    if (FAILED(hr))
        return hr;
    // Relies on the enum order: DatabaseType and the types after it need a driver, unless the
    // connection is an Omnivar one. The explorer is assigned only after this check, so a rejected
    // node has no tree to leave.
    if (content.type >= QEExplorerNode_DatabaseType && !content.driverInstance &&
        !(content.connection && IsOmnivarConnection(content.connection)))
        return raise(E_POINTER);
    explorer = owner;
    type = content.type;
    name = std::move(content.name);
    description = std::move(content.description);
    driverInstance.reset(content.driverInstance);
    // The connection is kept twice: as the class pointer for calls such as getDllServerHandle, and
    // as the interface that get_Connection hands out.
    connection = content.connection;
    connectionReference = static_cast<IQEConnection*>(content.connection);
    qualifierPath = std::move(content.qualifierPath);
    table = content.table;
    return S_OK;
}

CQEExplorerNode::~CQEExplorerNode() {
    prepareForDeletion();
}

// The explorer pointer must still be set while dropChildren runs, because the children are
// released through it. Everything is cleared at the end, so a later call from the destructor has
// nothing left to do.
void CQEExplorerNode::prepareForDeletion() {
    if (explorer) {
        explorer->forgetNode(this);
        // Within the explorer's own deletion its walk deletes every node already.
        if (!explorer->isBeingDeleted())
            dropChildren();
    }
    // Still set only when dropChildren was not called. The collection alone is released then, not
    // the nodes in it.
    if (childNodes)
        static_cast<IQEExplorerNodes*>(std::exchange(childNodes, nullptr))->Release();
    explorer = nullptr;
    table = nullptr;
    connection = nullptr;
    connectionReference = nullptr;
    driverInstance.reset();
}

HRESULT CQEExplorerNode::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, qeSession);
}

HRESULT CQEExplorerNode::get_Name(BSTR* pName) {
    if (!pName)
        return raise(E_POINTER);
    const HRESULT hr = CopyToBstr(name.view(), pName);
    return FAILED(hr) ? raise(hr) : S_OK;
}

HRESULT CQEExplorerNode::get_Description(BSTR* pDescription) {
    if (!pDescription)
        return raise(E_POINTER);
    const HRESULT hr = CopyToBstr(description.view(), pDescription);
    return FAILED(hr) ? raise(hr) : S_OK;
}

HRESULT CQEExplorerNode::get_Type(QEExplorerNodeTypeEnum* pType) {
    if (!pType)
        return raise(E_POINTER);
    *pType = type;
    return S_OK;
}

HRESULT CQEExplorerNode::get_DatabaseDLL(BSTR* pDatabaseDLL) {
    if (!pDatabaseDLL)
        return raise(E_POINTER);
    *pDatabaseDLL = nullptr;
    // A node without a driver gives a null name and succeeds, while get_Connection and get_table
    // fail with E_FAIL when they have nothing to give.
    if (!driverInstance)
        return S_OK;
    const HRESULT hr = CopyToBstr(driverInstance->getDllName().view(), pDatabaseDLL);
    return FAILED(hr) ? raise(hr) : S_OK;
}

HRESULT CQEExplorerNode::get_Connection(IQEConnection** ppConnection) {
    if (!ppConnection)
        return raise(E_POINTER);
    *ppConnection = nullptr;
    if (!connectionReference)
        return raise(E_FAIL);
    *ppConnection = CComPtr<IQEConnection>(connectionReference).Detach();
    return S_OK;
}

HRESULT CQEExplorerNode::get_table(IQETable** ppTable) {
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    if (!table)
        return raise(E_FAIL);
    *ppTable = CComPtr<IQETable>(table).Detach();
    return S_OK;
}

// The flag matters only for the call that builds the list. If a root is first asked with true, a
// later call with false gets the same short list until RefreshChildNodes drops it.
HRESULT CQEExplorerNode::ensureChildren(bool showDefaultOnly, CQEExplorerNodes*& children) {
    children = nullptr;
    if (!childNodes) {
        HRESULT hr = CQEExplorerNodes::Create(&childNodes, qeSession);
        if (FAILED(hr))
            return hr;
        // The explorer keeps the children alive.
        childNodes->setOwnsRefs(false);
        hr = buildChildren(showDefaultOnly);
        // A half-built list is dropped, so the next call starts over instead of showing part of
        // the children as the whole.
        if (FAILED(hr)) {
            dropChildren();
            return hr;
        }
    } else if (type == QEExplorerNode_Qualifier && !childrenBuilt) {
        // A level that held only further levels lists its own tables on first use.
        const HRESULT hr = buildFromConnection();
        if (FAILED(hr)) {
            RefreshChildNodes();
            return hr;
        }
    }
    children = childNodes;
    return S_OK;
}

HRESULT CQEExplorerNode::get_ChildNodes(VARIANT_BOOL showDefaultOnly,
                                        IQEExplorerNodes** ppChildNodes) {
    if (!ppChildNodes)
        return raise(E_POINTER);
    *ppChildNodes = nullptr;
    CQEExplorerNodes* children = nullptr;
    const HRESULT hr = ensureChildren(showDefaultOnly != VARIANT_FALSE, children);
    if (FAILED(hr))
        return hr;
    *ppChildNodes = children;
    (*ppChildNodes)->AddRef();
    return S_OK;
}

HRESULT CQEExplorerNode::RefreshChildNodes() {
    // A qualifier's children stay; its connection's node rebuilds them.
    if (type != QEExplorerNode_Qualifier)
        dropChildren();
    return S_OK;
}

void CQEExplorerNode::dropChildren() noexcept {
    // The member is emptied before anything is released, so a call coming back into this node
    // finds no collection and returns early.
    CQEExplorerNodes* collection = std::exchange(childNodes, nullptr);
    childrenBuilt = false;
    if (!collection)
        return;
    // Out of the collection first: a caller that still holds it finds it empty, never holding
    // a node that is gone.
    std::vector<IQEExplorerNode*> children;
    try {
        for (size_t i = 0; i < collection->size(); ++i)
            children.push_back(collection->at(i));
    } catch (const std::bad_alloc&) {
        children.clear();
    }
    collection->clear();
    static_cast<IQEExplorerNodes*>(collection)->Release();
    if (!explorer)
        return;
    // Gives back one addChild for each listed node. A connection node listed under both the
    // current connections and its database type was added once for each list, so dropping one list
    // leaves the other's share in place.
    for (IQEExplorerNode* child : children) {
        bool deleted = false;
        explorer->releaseChild(static_cast<CQEExplorerNode*>(child), deleted);
    }
}

// The current-connections node drops its whole list. The root keeps its database types and
// refreshes just the one whose driver key matches, so a connection of one driver leaves the lists
// of the others untouched.
void CQEExplorerNode::onConnectionChanged(CQEConnection* changed) {
    if (type == QEExplorerNode_CurrentConnections) {
        RefreshChildNodes();
        return;
    }
    if (type != QEExplorerNode_Root || !childNodes || !changed)
        return;
    const SWCharString key = driverKeyOf(changed);
    for (size_t i = 0; i < childNodes->size(); ++i) {
        auto* child = static_cast<CQEExplorerNode*>(childNodes->at(i));
        if (child->driverInstance && child->driverInstance->getDllKey() == key) {
            child->RefreshChildNodes();
            break;
        }
    }
}

// Needs childNodes to exist already. Pass made only when the new node is wanted back.
HRESULT CQEExplorerNode::appendChild(Content content, CQEExplorerNode** made) {
    CQEExplorerNode* node = nullptr;
    HRESULT hr = Create(&node, explorer, std::move(content));
    if (FAILED(hr))
        return hr;
    hr = childNodes->append(node);
    if (FAILED(hr)) {
        bool deleted = false;
        // Create has already added the node to the explorer, so a failed append must take it out
        // again or it would live on outside every list.
        explorer->releaseChild(node, deleted);
        return raise(hr);
    }
    if (made)
        *made = node;
    return S_OK;
}

HRESULT CQEExplorerNode::buildChildren(bool showDefaultOnly) {
    switch (type) {
    case QEExplorerNode_Root:
        return buildDatabaseTypes(showDefaultOnly);
    case QEExplorerNode_CurrentConnections:
        return buildCurrentConnections();
    case QEExplorerNode_DatabaseType:
        return buildSharedConnections();
    case QEExplorerNode_Connection:
    case QEExplorerNode_Qualifier:
        return buildFromConnection();
    // Other types, such as tables, end up with an empty collection and success.
    default:
        return S_OK;
    }
}

HRESULT CQEExplorerNode::buildDatabaseTypes(bool showDefaultOnly) {
    if (!qeSession || !childNodes)
        return raise(E_UNEXPECTED);
    std::vector<SWCharString> modules;
    HRESULT hr = qeSession->getDatabaseDllList(modules, showDefaultOnly);
    if (FAILED(hr))
        return hr;
    // One node per database type, whatever its case; the first module that reports it names it.
    std::set<std::u16string> typesMet;
    for (const SWCharString& module : modules) {
        if (module.isEmpty())
            continue;
        // Each module is loaded just to ask for its type. The instance goes on into the node if
        // the type is new.
        DbRefPtr<DbDll> instance(qeSession->createDbDll(module));
        if (!instance)
            return raise(E_OUTOFMEMORY);
        SWCharString databaseType;
        DbErrorInfo* chain = nullptr;
        const DbResult result = instance->fetchDatabaseType(databaseType, &chain);
        ReleaseDbErrorInfo(chain);
        // A module that cannot tell its type is left out, so one broken driver does not cost the
        // user the rest of the list. The error chain is released above in either case.
        if (result != DbErr_NoError || databaseType.isEmpty())
            continue;
        SWCharString lowered(databaseType);
        // Modules reporting Alpha and ALPHA both give the key alpha. The second insert finds it
        // taken and that module is skipped, while the node keeps the spelling Alpha.
        if (!typesMet.insert(lowered.toLower().str()).second)
            continue;
        Content content;
        content.type = QEExplorerNode_DatabaseType;
        content.name = std::move(databaseType);
        content.driverInstance = instance.get();
        hr = appendChild(std::move(content));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQEExplorerNode::buildCurrentConnections() {
    if (!qeSession || !childNodes)
        return raise(E_UNEXPECTED);
    // The callback captures nothing, so it can be passed as a plain function; the node travels in
    // the context argument instead.
    return qeSession->enumConnections(
        [](CQEConnection* candidate, void* context) -> HRESULT {
            auto* self = static_cast<CQEExplorerNode*>(context);
            VARIANT_BOOL hidden = VARIANT_FALSE;
            // A connection whose hidden state cannot be read is treated as hidden. Skipping
            // returns S_OK, so it does not count as a failure of the enumeration.
            if (FAILED(candidate->get_Hidden(&hidden)) || hidden == VARIANT_TRUE)
                return S_OK;
            SWCharString serverName = GetServerNameString(candidate);
            if (serverName.isEmpty())
                return S_OK;
            Content content;
            content.type = QEExplorerNode_Connection;
            content.name = std::move(serverName);
            content.driverInstance = candidate->getDbDll();
            content.connection = candidate;
            return self->appendChild(std::move(content));
        },
        this, true, true);
}

// Makes no nodes. It lists the nodes of the current-connections node again, so a connection is the
// same node in both places and its children are built once.
HRESULT CQEExplorerNode::buildSharedConnections() {
    if (!driverInstance || !explorer || !childNodes)
        return raise(E_UNEXPECTED);
    CQEExplorerNode* current = nullptr;
    HRESULT hr = explorer->ensureCurrentConnections(current);
    if (FAILED(hr))
        return hr;
    CQEExplorerNodes* connections = nullptr;
    // Builds the list of current connections when it does not exist yet.
    hr = current->ensureChildren(true, connections);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < connections->size(); ++i) {
        auto* node = static_cast<CQEExplorerNode*>(connections->at(i));
        if (node->type != QEExplorerNode_Connection || !node->connection ||
            driverKeyOf(node->connection) != driverInstance->getDllKey())
            continue;
        hr = childNodes->append(node);
        if (FAILED(hr))
            return raise(hr);
        // This extra addChild balances the release that dropChildren makes for this list. It
        // follows the append, so a node that was not listed gets no share.
        explorer->addChild(node);
    }
    return S_OK;
}

// Collects this node's qualifiers and tables in a temporary level, from the connection's table
// collection or from the driver, and then turns that level into child nodes.
HRESULT CQEExplorerNode::buildFromConnection() {
    if (!childNodes || !connection || (!driverInstance && !IsOmnivarConnection(connection)))
        return raise(E_UNEXPECTED);
    quallevel root;
    CComPtr<IUnknown> native;
    HRESULT hr = connection->get_NativeConnectionPtr(&native);
    if (FAILED(hr))
        return hr;
    // The path the children lie under. For a qualifier dbo with the path Sales it becomes Sales,
    // dbo; a connection adds nothing of its own.
    std::vector<SWCharString> path = qualifierPath;
    if (type == QEExplorerNode_Qualifier)
        path.push_back(name);
    if (native && IsOmnivarConnection(connection)) {
        // A semantic view lists the tables of the connection's own collection.
        CComPtr<IQETables> tables;
        LONG count = 0;
        if (FAILED(hr = connection->get_Tables(&tables)) || FAILED(hr = tables->get_Count(&count)))
            return hr;
        // Indexes start at 0. A table that cannot be read or described ends the whole build,
        // unlike an unusable table in buildChildrenFromLevel.
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQETable> item;
            if (FAILED(hr = tables->get_Item(CComVariant(i), &item)))
                return hr;
            DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
            if (!record)
                return raise(E_OUTOFMEMORY);
            if (FAILED(hr = MakeDbTableInfo(item, record.get())))
                return hr;
            root.tables.push_back(std::move(record));
        }
    } else {
        TableListRequest request;
        explorer->getTableListOptions(&request);
        const DbConnectionHandle handle = connection->getDllServerHandle();
        // True when a qualifier already received its sublevels from its parent and now needs only
        // its tables. Fetching the qualifiers again would list the sublevels twice.
        const bool hadChildren = childNodes->size() != 0;
        DbErrorInfo* chain = nullptr;
        if (!hadChildren) {
            DbRecordList<DbTableQualifier> qualifiers;
            const DbResult result = driverInstance->fetchTableQualifiersForNames(
                handle, &request, path, qualifiers, &chain);
            if (result == DbErr_NoError) {
                for (const auto& qualifier : qualifiers) {
                    if (qualifier)
                        root.mergeQualifier(*qualifier);
                }
            } else if (result != DbErr_NotImplemented) {
                // Not implemented is no failure, since the levels can still be worked out from the
                // table records. Any other error is reported together with its chain, and the
                // release below is skipped.
                return SetQEDbError(kSourceFile, 0, qeSession, result, chain, true);
            }
            ReleaseDbErrorInfo(chain);
        }
        // Passed to the driver as 1 or 0. It is 0 when no sublevels exist and the driver reported
        // none, and for a connection that means sorting the tables by their own qualifiers.
        const bool qualifiersKnown = hadChildren || !root.children.empty();
        DbRecordList<DbTableInfo> records;
        const DbResult result = driverInstance->fetchTableListForQualifiers(
            handle, &request, path, qualifiersKnown ? 1 : 0, records, &chain);
        if (result != DbErr_NoError)
            return SetQEDbError(kSourceFile, 0, qeSession, result, chain, true);
        ReleaseDbErrorInfo(chain);
        // In the other cases the tables belong directly under this node and need no sorting.
        if (type == QEExplorerNode_Connection && !qualifiersKnown)
            buildQualifierTree(root, records);
        else
            root.tables = std::move(records);
    }
    childrenBuilt = true;
    return buildChildrenFromLevel(root, path);
}

// Files each table under the levels its qualifiers name. A table Orders with the qualifiers Sales
// and dbo goes to root, Sales, dbo. Empty qualifiers are skipped, so Sales, empty, dbo leads to
// the same place, and a table with no qualifiers stays at the root.
void CQEExplorerNode::buildQualifierTree(quallevel& root, DbRecordList<DbTableInfo>& records) {
    for (auto& record : records) {
        if (!record)
            continue;
        quallevel* level = &root;
        // The record's size tells whether it reaches as far as this field. If the field started at
        // offset 40 and took 8 bytes, a record of 40 bytes would end before it, and at least 48
        // would be needed to read it.
        const bool described = record->size >= offsetof(DbTableInfo, qualifierDetails) +
                                                   sizeof(record->qualifierDetails);
        for (uint32_t i = 0; record->qualifiers && i < record->nQualifiers; ++i) {
            const std::u16string_view qualifier = textOf(record->qualifiers[i]);
            if (qualifier.empty())
                continue;
            const DbChar* detail =
                described && record->qualifierDetails ? record->qualifierDetails[i] : nullptr;
            level = &level->childNamed(qualifier, textOf(detail));
        }
        // Moves the record into its level, which leaves an empty entry in the driver's list.
        level->tables.push_back(std::move(record));
    }
}

// Adds the qualifiers first and the tables after them, so they are listed in that order. Running
// out of memory stops the build; a qualifier or table whose node fails for another reason is left
// out.
HRESULT CQEExplorerNode::buildChildrenFromLevel(quallevel& level,
                                                const std::vector<SWCharString>& path) {
    for (auto& [childName, childLevel] : level.children) {
        Content content;
        content.type = QEExplorerNode_Qualifier;
        content.name = childLevel->name;
        content.description = childLevel->description;
        content.driverInstance = driverInstance.get();
        content.connection = connection;
        content.qualifierPath = path;
        CQEExplorerNode* made = nullptr;
        HRESULT hr = appendChild(std::move(content), &made);
        if (hr == E_OUTOFMEMORY)
            return hr;
        if (FAILED(hr))
            continue;
        // The qualifier's own children come from its level at once.
        hr = CQEExplorerNodes::Create(&made->childNodes, qeSession);
        if (FAILED(hr))
            return hr;
        // As in ensureChildren, the collection must not own the nodes, which the explorer keeps
        // alive. Because the collection exists now, ensureChildren will not build this qualifier
        // from scratch.
        made->childNodes->setOwnsRefs(false);
        std::vector<SWCharString> childPath = path;
        childPath.push_back(made->name);
        hr = made->buildChildrenFromLevel(*childLevel, childPath);
        if (FAILED(hr))
            return hr;
        // Levels from the driver's qualifier list hold no tables, so this stays false and the
        // first ensureChildren call fetches them. Levels sorted from table records hold theirs
        // already and are not asked for again.
        made->childrenBuilt = !childLevel->tables.empty();
    }
    for (const auto& record : level.tables) {
        if (!record || textOf(record->tableName).empty())
            continue;
        CComPtr<IQETable> tableObject;
        // A table the connection cannot give an object for is passed over, and the rest are still
        // listed.
        if (FAILED(connection->getTableForInfo(record.get(), true, &tableObject)) || !tableObject)
            continue;
        Content content;
        content.type = QEExplorerNode_Table;
        content.name.assign(textOf(record->tableName));
        content.description.assign(textOf(record->description));
        content.driverInstance = driverInstance.get();
        content.connection = connection;
        content.qualifierPath = path;
        content.table = tableObject;
        const HRESULT hr = appendChild(std::move(content));
        if (hr == E_OUTOFMEMORY)
            return hr;
    }
    return S_OK;
}
