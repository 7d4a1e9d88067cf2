/*
 * Builds and queries the tree of plan nodes. A node must pass through init, which binds the
 * session and makes its query info, before its share of the query can be handed over; tables,
 * children and join settings are then added one by one. Parents own their children through unique
 * pointers, while each child keeps a plain pointer back, which the upward walks follow. Tables are
 * plain pointers as well and must outlive the node. The tables decide which kind of driver query
 * the node can run, and the recursive walks settle inner joins, find the node of a table and
 * gather the tables of a subtree.
 */
#include "qequerynode.h"

#include "atl/combstr.h"
#include "comidentity.h"
#include "configkeys.h"
#include "configregistry.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qequeryinfo.h"
#include "simpleqetables.h"
#include "zxdb_shared/zxdb_query.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kSourceFile = "QEQueryNode";
constexpr uint32_t kConfigBufferSize = 512;

// A null table and a failing read both give 0, so callers compare types without handling an
// HRESULT.
QETableTypeEnum typeOf(IQETable* table) noexcept {
    QETableTypeEnum type = QETableTypeEnum(0);
    if (!table || FAILED(table->get_Type(&type)))
        return QETableTypeEnum(0);
    return type;
}

// Tables a command can be written over: base tables, views, system tables, synonyms, aliases.
bool isCommandTableType(QETableTypeEnum type) noexcept {
    // Depends on the order of the enum: a value inserted between base table and synonym would be
    // accepted here too. Alias lies outside that range and is tested by itself.
    return (type >= QETableType_BaseTable && type <= QETableType_Synonym) ||
           type == QETableType_Alias;
}

bool parallelLookupBackwardCompatible() noexcept {
    char16_t value[kConfigBufferSize] = {};
    if (!ReadConfigString(kDatabaseKey, u"QueryEngine", u"AllAtOnce_BackwardCompatible", value,
                          kConfigBufferSize))
        return false;
    // Only the exact text "1" switches the setting on: "10" fails on its second character, and a
    // missing value counts as off.
    return value[0] == u'1' && value[1] == 0;
}

} // namespace

CQEQueryNode::CQEQueryNode() noexcept {
    // Capacity only: the list starts empty, and an eleventh table makes it grow, which is the
    // allocation addTable guards against.
    tables.reserve(10);
}

CQEQueryNode::~CQEQueryNode() {
    // Children go first, each with its subtree; the held objects follow with the members.
    children.clear();
    releaseQueryInfo();
}

void CQEQueryNode::releaseQueryInfo() noexcept {
    if (queryInfo)
        static_cast<IQEQueryInfo*>(queryInfo)->Release();
    queryInfo = nullptr;
}

HRESULT CQEQueryNode::init(CQESession* session) noexcept {
    // The session comes first because the query info is created with it. A repeated init releases
    // the earlier query info, whose reference would be lost when the pointer is overwritten.
    if (HRESULT hr = setQESession(session, true); FAILED(hr))
        return hr;
    releaseQueryInfo();
    return CQEQueryInfo::CreateInstance(&queryInfo, session);
}

// For failures the node detects itself, reported with this source name and the node's session.
// Failures returned by the query info or its collections are passed on as they are.
HRESULT CQEQueryNode::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, qeSession);
}

HRESULT CQEQueryNode::addTable(IQETable* table) noexcept {
    if (!table)
        return raise(E_POINTER);
    if (std::find(tables.begin(), tables.end(), table) != tables.end())
        return S_OK;
    try {
        tables.push_back(table);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQEQueryNode::addChildNode(CQEQueryNode* child) noexcept {
    if (!child)
        return raise(E_POINTER);
    try {
        // When the list cannot grow, the child has not been taken: its parent is unchanged and it
        // still belongs to the caller.
        children.emplace_back(child);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    child->parent = this;
    return S_OK;
}

void CQEQueryNode::setJoinTypeWithParent(int32_t joinType) noexcept {
    switch (joinType) {
    case QEInnerJoin:
        doOuterJoinWithParent = 0;
        break;
    case QELeftOuterJoin:
    case QEParallelJoin:
    case QESeriesJoin:
    case QEProductJoin:
        doOuterJoinWithParent = 1;
        break;
    case QERightOuterJoin:
    case QEFullOuterJoin:
    case QEUnionJoin:
    case QECrossJoin:
        // The dependency graph hands only left outer joins down to a child.
        QE_ASSERT(false);
        doOuterJoinWithParent = 1;
        break;
    default:
        break;
    }
}

void CQEQueryNode::setChildLookupOrder(int32_t joinType) noexcept {
    if (joinType < QEParallelJoin || joinType > QEProductJoin)
        return;
    // Read at each call, not cached, but only for the three joins that choose an order. Other
    // joins have returned already and leave the order set before.
    const bool backwardCompatible = parallelLookupBackwardCompatible();
    switch (joinType) {
    case QEProductJoin:
        childLookupOrder = QEChildLookup_AllCombinations;
        break;
    case QESeriesJoin:
        childLookupOrder = QEChildLookup_OneAtATime;
        break;
    case QEParallelJoin:
        childLookupOrder = backwardCompatible ? QEChildLookup_AllAtOnce_BackwardCompatible
                                              : QEChildLookup_AllAtOnce;
        break;
    default:
        break;
    }
}

bool CQEQueryNode::commandsSupported() const noexcept {
    if (tables.empty())
        return false;
    // Several tables count as a command without a look at their types; only a single table has to
    // be linkable and of a command type.
    if (tables.size() >= 2)
        return true;
    IQETable* table = tables.front();
    if (!table)
        return false;
    VARIANT_BOOL linkable = VARIANT_FALSE;
    if (FAILED(table->get_IsLinkable(&linkable)) || !linkable)
        return false;
    return isCommandTableType(typeOf(table));
}

uint32_t CQEQueryNode::queryTypeFromTables() const noexcept {
    if (tables.empty())
        return QueryType_Unknown;
    if (tables.size() >= 2)
        return QueryType_Tables;
    IQETable* table = tables.front();
    const QETableTypeEnum type = typeOf(table);
    // A base table that is not linkable gives QueryType_SingleTable, the same table when linkable
    // QueryType_Tables.
    if (isCommandTableType(type))
        return commandsSupported() ? QueryType_Tables : QueryType_SingleTable;
    if (type == QETableType_StoredProc)
        return QueryType_StoredProcedure;
    if (type == QETableType_RowsetTable) {
        CComBSTR text;
        const bool hasText = SUCCEEDED(table->get_RowsetCommandText(&text)) && text.Length();
        return hasText ? QueryType_CommandText : QueryType_AttachToRowset;
    }
    return QueryType_Unknown;
}

bool CQEQueryNode::usingRowsetTable() const noexcept {
    return tables.size() == 1 && typeOf(tables.front()) == QETableType_RowsetTable;
}

HRESULT CQEQueryNode::propagateInnerJoins() noexcept {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    for (const auto& child : children) {
        // Children first, so one pass carries an inner join up the whole chain. If C is
        // inner-joined to B and B outer-joined to A, B turns inner here, and A's own flag is then
        // cleared by the same test.
        child->propagateInnerJoins();
        if (!child->doOuterJoinWithParent && doOuterJoinWithParent)
            setJoinTypeWithParent(QEInnerJoin);
    }
    return S_OK;
}

CQEQueryNode* CQEQueryNode::findNodeForTable(IQETable* table) noexcept {
    // Compares pointers, not COM identity. addTable refuses null, so a null table is found
    // nowhere.
    if (std::find(tables.begin(), tables.end(), table) != tables.end())
        return this;
    for (const auto& child : children)
        if (CQEQueryNode* found = child->findNodeForTable(table))
            return found;
    return nullptr;
}

bool CQEQueryNode::isChild(const CQEQueryNode* node) const noexcept {
    return node && node->parent == this;
}

bool CQEQueryNode::isDescendant(const CQEQueryNode* node) const noexcept {
    // Starts at the node's parent, so a node is not its own descendant, and null gives false.
    for (const CQEQueryNode* up = node ? node->parent : nullptr; up; up = up->parent)
        if (up == this)
            return true;
    return false;
}

void CQEQueryNode::collectTables(CSimpleQETables& list) const noexcept {
    for (IQETable* table : tables) {
        // Once by identity, also in a list that takes two tables of the same name.
        bool present = false;
        for (size_t i = 0; i < list.size() && !present; ++i)
            present = IsSameObject(list.at(i), table);
        if (!present)
            list.Add(table);
    }
    for (const auto& child : children)
        child->collectTables(list);
}

void AddLinkConditionText(CQEQueryNode& node, const NQLib500::SWCharString& text) {
    node.linkConditions.push_back(text);
}
