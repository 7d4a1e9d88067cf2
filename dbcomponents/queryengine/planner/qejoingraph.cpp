/*
 * Grows join trees one link at a time and keeps tables that no link connects in separate trees.
 * AddLink finds the entries that hold the link's two tables and then starts a tree, puts a new
 * node above one or two trees, or places the link inside a tree that holds both tables. Whichever
 * way is taken, ApplyLinkToJoin turns the link into a condition on the chosen node. The entries
 * vector is the state these steps share, and the order in which links arrive shapes the trees.
 */
#include "qejoingraph.h"

#include "fieldtable.h"
#include "qeassert.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qesession.h"
#include "qetreedepth.h"

#include "atl/comvariant.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kSourceFile = "QEJoinGraph";
constexpr uint32_t kJoinTypeCannotChangeMessage = 222;
constexpr uint32_t kIllegalLinkCycleMessage = 242;
// Tables that do not join into one tree.
constexpr HRESULT kTablesNotJoined = ZX_HR(0x80049025u);

CComPtr<IQEField> fieldOf(IQELink& link, bool from) {
    return NodePart(link, from ? &IQELink::get_FromField : &IQELink::get_ToField);
}

// The pointer comes back empty both for a null field and for a field that yields no table.
CComPtr<IQETable> tableOf(IQEField* field) {
    CComPtr<IQETable> table;
    if (field)
        GetFieldTable(field, &table);
    return table;
}

} // namespace

// Lets a condition be written with its sides exchanged and keep its meaning: a < b becomes b > a.
// Mirroring twice gives the first operator again.
QELinkOperatorEnum MirrorLinkOperator(QELinkOperatorEnum linkOperator) noexcept {
    switch (EnumNumber(linkOperator)) {
    case QELessThanLink:
        return QEGreaterThanLink;
    case QEGreaterThanLink:
        return QELessThanLink;
    case QELessThanOrEqualLink:
        return QEGreaterThanOrEqualLink;
    case QEGreaterThanOrEqualLink:
        return QELessThanOrEqualLink;
    // Division has no mirrored form. ApplyLinkToJoin refuses a reversed divide link before it
    // would get here.
    case QEDivideLink:
        QE_ASSERT(linkOperator != QEDivideLink);
        return linkOperator;
    default:
        return linkOperator;
    }
}

QEJoinGraph::QEJoinGraph(CQESession* session) noexcept : QEBase(session, true) {}

QEJoinGraph::~QEJoinGraph() = default;

void QEJoinGraph::dependencyDestroyed(QEBase*) {}

HRESULT QEJoinGraph::raise(HRESULT hr, uint32_t messageId) const noexcept {
    return SetQEError(kSourceFile, 0, hr, messageId, qeSession);
}

// Nodes come from the session, so a graph without one cannot make any and raises E_UNEXPECTED.
HRESULT QEJoinGraph::newJoinNode(CComPtr<IQEJoinNode>& node) const noexcept {
    if (!qeSession || FAILED(qeSession->CreateJoinNode(&node)) || !node)
        return raise(E_UNEXPECTED);
    return S_OK;
}

HRESULT QEJoinGraph::newLinkNode(CComPtr<IQELinkNode>& node) const noexcept {
    if (!qeSession || FAILED(qeSession->CreateLinkNode(&node)) || !node)
        return raise(E_UNEXPECTED);
    return S_OK;
}

HRESULT QEJoinGraph::appendEntry(IQEJoinNode* tree) noexcept {
    try {
        // Both allocations happen before the vector gains an element, so running out of memory
        // leaves the entries as they were.
        entries.reserve(entries.size() + 1);
        entries.push_back(std::make_unique<QEJoinGraphEntry>(tree));
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    return S_OK;
}

HRESULT QEJoinGraph::linkAt(IQELinks* links, LONG index, CComPtr<IQELink>& link,
                            CComPtr<IQETable>& fromTable,
                            CComPtr<IQETable>& toTable) const noexcept {
    if (FAILED(links->get_Item(index, &link)) || !link) {
        QE_ASSERT(link != NULL);
        return raise(E_UNEXPECTED);
    }
    // A link without its tables is not refused here: a missing table is simply empty.
    GetLinkTables(link, fromTable, toTable);
    return S_OK;
}

HRESULT QEJoinGraph::AddLinks(IQELinks* links, const QETableList& tables) noexcept {
    if (tables.empty())
        return raise(E_POINTER);
    HRESULT hr = S_OK;
    LONG count = 0;
    // An unreadable count is treated as no links, and the tables then get entries of their own
    // below.
    if (links && FAILED(links->get_Count(&count)))
        count = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQELink> link;
        CComPtr<IQETable> fromTable, toTable;
        if (HRESULT read = linkAt(links, i, link, fromTable, toTable); FAILED(read))
            return read;
        hr = AddLink(fromTable, toTable, link);
        if (FAILED(hr))
            return hr;
    }
    // Must follow the links, or linked tables would start out in entries of their own. A table
    // listed twice gets one entry, because the second search finds the first.
    for (IQETable* table : tables) {
        CComPtr<IQEJoinNode> found;
        if (FindJoinTree(QETableList{CComPtr<IQETable>(table)}, &found) == S_FALSE)
            hr = AddLink(table, nullptr, nullptr);
    }
    return hr;
}

// Both outputs are emptied first, so after a failure neither holds an old table. Only a missing
// field fails; a field without a table gives S_OK and an empty pointer.
HRESULT QEJoinGraph::GetLinkTables(IQELink* link, CComPtr<IQETable>& fromTable,
                                   CComPtr<IQETable>& toTable) const noexcept {
    fromTable.Release();
    toTable.Release();
    CComPtr<IQEField> from = link ? fieldOf(*link, true) : nullptr;
    CComPtr<IQEField> to = link ? fieldOf(*link, false) : nullptr;
    if (!from || !to) {
        QE_ASSERT(from && to);
        return raise(E_UNEXPECTED);
    }
    fromTable = tableOf(from);
    toTable = tableOf(to);
    QE_ASSERT(fromTable != NULL);
    QE_ASSERT(toTable != NULL);
    return S_OK;
}

// With entries {A, C} and {B, D}, a search for A and B counts one in each and keeps the first,
// since only a higher count replaces the best. Null tables are never counted, so a list with a
// null in it is searched to the end.
QEJoinGraphEntry* QEJoinGraph::FindEntry(const std::vector<IQETable*>& tables) const noexcept {
    QEJoinGraphEntry* best = nullptr;
    size_t bestCount = 0;
    for (const auto& entry : entries) {
        const size_t count =
            size_t(std::count_if(tables.begin(), tables.end(), [&entry](IQETable* table) {
                return table && entry->ContainsTable(table);
            }));
        if (count > bestCount) {
            best = entry.get();
            bestCount = count;
            if (count == tables.size())
                break;
        }
    }
    return best;
}

// Chooses the step by how many of the link's tables the best entry holds: none starts a tree, two
// places the link inside that tree, one extends the tree by a table or by another entry's tree.
HRESULT QEJoinGraph::AddLink(IQETable* fromTable, IQETable* toTable, IQELink* link) noexcept {
    // One table without a link is allowed: this is how AddLinks gives an unlinked table its entry.
    if ((!fromTable && !toTable) || (fromTable && toTable && !link)) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    QEJoinGraphEntry* entry = FindEntry({fromTable, toTable});
    CComPtr<IQEJoinNode> made;
    if (!entry) {
        HRESULT hr = NewJoinFromLink(fromTable, toTable, link, made);
        if (SUCCEEDED(hr))
            hr = appendEntry(made);
        return hr;
    }
    // At least one table is held here, as FindEntry returned an entry. A link from a table to
    // itself counts twice and so goes to FindJoinForLink.
    size_t held = 0;
    IQETable* found = nullptr;
    for (IQETable* table : {fromTable, toTable}) {
        if (table && entry->ContainsTable(table)) {
            ++held;
            found = table;
        }
    }
    if (held == 2) {
        bool added = false;
        const HRESULT hr = FindJoinForLink(fromTable, toTable, link, entry->joinTreeNode(), added);
        QE_ASSERT(added);
        return hr;
    }
    // The side is where the table not yet in this entry will stand. If the entry holds A and B and
    // the link runs from B to C, the new table is C on the to side.
    int side = DbLinkTreeNode_fromSide;
    IQETable* newTable = fromTable;
    if (found == fromTable) {
        newTable = toTable;
        side = DbLinkTreeNode_toSide;
    }
    // This cannot be the same entry again, because that one was just found to lack newTable.
    QEJoinGraphEntry* other = FindEntry({newTable});
    HRESULT hr = other ? JoinTwoTrees(side, fromTable, toTable, link, entry->joinTreeNode(),
                                      other->joinTreeNode(), made)
                       : AddTableToJoin(side, newTable, link, entry->joinTreeNode(), made);
    if (FAILED(hr))
        return hr;
    // The new entry is made first, so that a failure leaves the graph as it was.
    try {
        auto replacement = std::make_unique<QEJoinGraphEntry>(made);
        entries.reserve(entries.size() + 1);
        // The new node holds the old trees as its subtrees, so they survive their entries. Both
        // entry pointers are dead after these removals.
        RemoveEntry(entry);
        if (other)
            RemoveEntry(other);
        entries.push_back(std::move(replacement));
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    return hr;
}

HRESULT QEJoinGraph::NewJoinFromLink(IQETable* fromTable, IQETable* toTable, IQELink* link,
                                     CComPtr<IQEJoinNode>& made) noexcept {
    CComPtr<IQEJoinNode> node;
    if (HRESULT hr = newJoinNode(node); FAILED(hr))
        return hr;
    // The tables must be in place before ApplyLinkToJoin, which reads the node's from side to find
    // the direction of the link.
    node->put_FromTable(fromTable);
    node->put_ToTable(toTable);
    HRESULT hr = S_OK;
    if (link)
        hr = ApplyLinkToJoin(link, node);
    if (SUCCEEDED(hr))
        made = node;
    return hr;
}

// Puts a new node above the tree and leaves the tree itself alone. For tree (A, B), a link from B
// to C gives from (A, B) and to C, while a link from C to B gives from C and to (A, B). The link
// thus runs with the new node's direction either way, which outer joins need.
HRESULT QEJoinGraph::AddTableToJoin(int side, IQETable* table, IQELink* link, IQEJoinNode* tree,
                                    CComPtr<IQEJoinNode>& made) noexcept {
    if (!table || !link || !tree) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    CComPtr<IQEJoinNode> node;
    if (HRESULT hr = newJoinNode(node); FAILED(hr))
        return hr;
    if (side == DbLinkTreeNode_toSide) {
        node->put_FromSubTree(tree);
        node->put_ToTable(table);
    } else {
        QE_ASSERT(side == DbLinkTreeNode_fromSide);
        node->put_ToSubTree(tree);
        node->put_FromTable(table);
    }
    const HRESULT hr = ApplyLinkToJoin(link, node);
    if (SUCCEEDED(hr))
        made = node;
    return hr;
}

HRESULT QEJoinGraph::JoinTwoTrees(int side, IQETable* fromTable, IQETable* toTable, IQELink* link,
                                  IQEJoinNode* holdingFound, IQEJoinNode* other,
                                  CComPtr<IQEJoinNode>& made) noexcept {
    if (!fromTable || !toTable || !link || !holdingFound || !other) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    CComPtr<IQEJoinNode> node;
    if (HRESULT hr = newJoinNode(node); FAILED(hr))
        return hr;
    // The tree that holds the link's from table stands on the from side.
    const bool foundIsFrom = side == DbLinkTreeNode_toSide;
    node->put_FromSubTree(foundIsFrom ? holdingFound : other);
    node->put_ToSubTree(foundIsFrom ? other : holdingFound);
    const HRESULT hr = ApplyLinkToJoin(link, node);
    if (SUCCEEDED(hr))
        made = node;
    return hr;
}

// Looks for the lowest fitting node. A node whose links already run from and to these tables is
// taken at once, then the subtrees are tried, and last the node itself if it spans both tables. In
// ((A-B)-C), with C linked to B, a link from A to C fits neither the top links nor A-B, so it
// lands on the top node.
HRESULT QEJoinGraph::FindJoinForLink(IQETable* fromTable, IQETable* toTable, IQELink* link,
                                     IQEJoinNode* node, bool& added, int depth) noexcept {
    added = false;
    if (!node || !fromTable || !toTable || !link || depth > kRangeInfoTreeMaxDepth) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    CComPtr<IQELinkNode> links = NodePart(*node, &IQEJoinNode::get_Links);
    if (!links) {
        QE_ASSERT(links != NULL);
        return raise(E_UNEXPECTED);
    }
    QETableList linkFrom, linkTo;
    GetLinkTreeFromTables(links, linkFrom);
    GetLinkTreeToTables(links, linkTo);
    HRESULT hr = S_OK;
    if (ContainsTable(linkFrom, fromTable) && ContainsTable(linkTo, toTable)) {
        hr = ApplyLinkToJoin(link, node);
        added = SUCCEEDED(hr);
        return hr;
    }
    for (auto getter : {&IQEJoinNode::get_FromSubTree, &IQEJoinNode::get_ToSubTree}) {
        if (CComPtr<IQEJoinNode> subtree = NodePart(*node, getter)) {
            hr = FindJoinForLink(fromTable, toTable, link, subtree, added, depth + 1);
            // added ends the search, not hr: a subtree that lacks one of the tables also returns
            // S_OK.
            if (added)
                return hr;
        }
    }
    QETableList tables;
    GetJoinTreeTables(node, tables, DbLinkTreeNode_bothSides);
    if (ContainsTable(tables, fromTable) && ContainsTable(tables, toTable)) {
        hr = ApplyLinkToJoin(link, node);
        added = SUCCEEDED(hr);
    }
    return hr;
}

// Checks the join type and enforcement against the node, works out whether the link runs with or
// against it, and adds the comparison to the node's condition.
HRESULT QEJoinGraph::ApplyLinkToJoin(IQELink* link, IQEJoinNode* node) noexcept {
    if (!link || !node) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    CComPtr<IQELinkNode> oldLinks = NodePart(*node, &IQEJoinNode::get_Links);
    int32_t nodeType = QEUnknownJoin, linkType = QEUnknownJoin;
    GetEnumNumber(*node, &IQEJoinNode::get_JoinType, nodeType);
    GetEnumNumber(*link, &IQELink::get_JoinType, linkType);
    // A node without links takes the type of its first link. After that an inner join node, for
    // example, refuses a left outer link.
    if (nodeType != QEUnknownJoin && nodeType != linkType && oldLinks) {
        QE_ASSERT(false);
        return raise(E_FAIL, kJoinTypeCannotChangeMessage);
    }
    node->put_JoinType(QEJoinTypeEnum(linkType));
    int32_t nodeEnforce = QETableJoinEnforcedNotEnforced,
            linkEnforce = QETableJoinEnforcedNotEnforced;
    GetEnumNumber(*node, &IQEJoinNode::get_EnforceJoin, nodeEnforce);
    GetEnumNumber(*link, &IQELink::get_EnforceJoin, linkEnforce);
    if (oldLinks && nodeEnforce != linkEnforce) {
        QE_ASSERT(false);
        return raise(E_FAIL, kJoinTypeCannotChangeMessage);
    }
    node->put_EnforceJoin(QETableJoinEnforcedEnum(linkEnforce));

    CComPtr<IQELinkNode> comparison;
    if (HRESULT hr = newLinkNode(comparison); FAILED(hr))
        return hr;
    CComPtr<IQEField> fromField = fieldOf(*link, true);
    CComPtr<IQEField> toField = fieldOf(*link, false);
    QE_ASSERT(fromField != NULL);
    QE_ASSERT(toField != NULL);
    CComPtr<IQETable> fromTable = tableOf(fromField);
    CComPtr<IQETable> toTable = tableOf(toField);
    QE_ASSERT(fromTable != NULL);
    QE_ASSERT(toTable != NULL);

    QETableList fromSide;
    GetJoinTreeTables(node, fromSide, DbLinkTreeNode_fromSide);
    // Only the from side is examined. If the node joins A to B and the link says B < A, the from
    // table B is not there but A is, so the link is reversed and is stored as A > B.
    const bool fromHeld = ContainsTable(fromSide, fromTable);
    const bool toHeld = ContainsTable(fromSide, toTable);
    QE_ASSERT(fromHeld || toHeld);
    const bool reversed = !fromHeld && toHeld;
    int32_t linkOperator = QEEqualLink;
    GetEnumNumber(*link, &IQELink::get_LinkOperator, linkOperator);
    // Exchanging the sides of an inner join does not change its rows, but in an outer join it
    // would change which table keeps its unmatched rows.
    if (reversed && (linkType != QEInnerJoin || linkOperator == QEDivideLink)) {
        QE_ASSERT(false);
        return raise(E_FAIL, kIllegalLinkCycleMessage);
    }
    comparison->put_FromField(reversed ? toField : fromField);
    comparison->put_ToField(reversed ? fromField : toField);
    comparison->put_LinkOperator(reversed ? MirrorLinkOperator(QELinkOperatorEnum(linkOperator))
                                          : QELinkOperatorEnum(linkOperator));
    if (!oldLinks)
        return node->put_Links(comparison);
    CComPtr<IQELinkNode> conjunction;
    if (HRESULT hr = newLinkNode(conjunction); FAILED(hr))
        return hr;
    // Earlier conditions go on the from side, so three links give And(And(first, second), third).
    conjunction->put_LinkOperator(QEAndLink);
    conjunction->put_FromSubTree(oldLinks);
    conjunction->put_ToSubTree(comparison);
    return node->put_Links(conjunction);
}

// Destroys the entry, so the caller's pointer to it must not be used afterwards. A null or unknown
// entry changes nothing.
void QEJoinGraph::RemoveEntry(const QEJoinGraphEntry* entry) noexcept {
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [entry](const auto& held) { return held.get() == entry; });
    if (at != entries.end())
        entries.erase(at);
}

// S_OK promises only that the entry holds at least one of the tables; a caller that needs them all
// must compare further, as RebuildJoin does. The table list belongs to the entry and ends with it,
// for example when AddLink merges that entry.
HRESULT QEJoinGraph::FindJoinTree(const QETableList& tables, IQEJoinNode** tree,
                                  const QETableList** entryTables) const noexcept {
    std::vector<IQETable*> wanted;
    try {
        wanted.reserve(tables.size());
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    for (const auto& table : tables)
        wanted.push_back(table);
    const QEJoinGraphEntry* entry = FindEntry(wanted);
    if (!entry)
        return S_FALSE;
    if (tree)
        entry->getJoinTree(tree);
    if (entryTables)
        *entryTables = &entry->getTables();
    return S_OK;
}

HRESULT QEJoinGraph::RebuildJoin(IQELinks* links, const QETableList& tables, IQEJoinNode* tree,
                                 IQEJoinNode** rebuilt) noexcept {
    if (!links || !tree)
        return raise(E_INVALIDARG);
    QETableList treeTables;
    GetJoinTreeTables(tree, treeTables, DbLinkTreeNode_bothSides);
    LONG count = 0;
    if (FAILED(links->get_Count(&count)))
        count = 0;
    HRESULT hr = S_OK;
    // Runs from the end because a removal shifts the later positions: taking out link 2 of three
    // leaves 0 and 1 where they were.
    for (LONG i = count - 1; i >= 0 && SUCCEEDED(hr); --i) {
        CComPtr<IQELink> link;
        CComPtr<IQETable> fromTable, toTable;
        if (HRESULT read = linkAt(links, i, link, fromTable, toTable); FAILED(read))
            return read;
        if (!ContainsTable(treeTables, fromTable) || !ContainsTable(treeTables, toTable))
            hr = links->Remove(CComVariant(int32_t(i)));
    }
    hr = AddLinks(links, tables);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr))
        return hr;
    CComPtr<IQEJoinNode> found;
    const QETableList* entryTables = nullptr;
    if (FindJoinTree(tables, &found, &entryTables) != S_OK) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    // If A, B and C are asked for but only A and B are linked, C sits in its own entry and the
    // best one has two tables, fewer than three.
    if (entryTables->size() < tables.size()) {
        QE_ASSERT(false);
        return raise(kTablesNotJoined);
    }
    if (rebuilt)
        *rebuilt = found.Detach();
    return S_OK;
}
