// QEJoinGraph: turns the links of a query into join trees. It groups the query's tables into
// connected groups, one entry each, holding the group's tables and one join tree whose join
// nodes carry the links as link-condition trees. Merging a link into a tree keeps three rules:
// a join node keeps one join type and one enforcement once it holds links; a link may run
// against the direction of the tree only when it is an inner join; two links between the same
// parts of a tree are combined with And.
//
// Failures are raised with the session ("QEJoinGraph"): E_FAIL with message 222 when a link
// would change a linked node's join type or enforcement, E_FAIL with message 242 for a link
// that runs against the tree and may not; every other raise has no message. A failing link
// leaves the graph as it was before it, except for a join node that it changed in place (a
// join type or enforcement taken before the failing step stays).
#ifndef ZXQE_PLANNER_QEJOINGRAPH_H
#define ZXQE_PLANNER_QEJOINGRAPH_H

#include "iqejoinnode.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqetable.h"
#include "qebase.h"
#include "qejoingraphentry.h"
#include "qejointree.h"

#include <memory>
#include <vector>

// A link operator with its operands exchanged: less than and greater than, less than or equal
// and greater than or equal swap; every other operator stays.
QELinkOperatorEnum MirrorLinkOperator(QELinkOperatorEnum linkOperator) noexcept;

class QEJoinGraph : public QEBase {
public:
    // An empty graph of the session, which it holds with a reference.
    explicit QEJoinGraph(CQESession* session) noexcept;
    virtual ~QEJoinGraph();
    void dependencyDestroyed(QEBase* object) override;

    // Adds the links (in collection order; a null collection holds none), then gives every table
    // no link reached an entry of its own, a join node holding only its from table. No tables:
    // E_POINTER; a link without both fields: E_UNEXPECTED. Stops at the first failing link.
    HRESULT AddLinks(IQELinks* links, const QETableList& tables) noexcept;
    // The entry holding the most of the tables (the earlier one on a tie): S_OK with its tree
    // (a new reference) and its tables (owned by the graph); S_FALSE when no entry holds any.
    HRESULT FindJoinTree(const QETableList& tables, IQEJoinNode** tree,
                         const QETableList** entryTables = nullptr) const noexcept;
    // Removes from the collection (which the caller passes as a copy) every link with a table the
    // tree lacks, adds the rest with the tables and gives the one tree that joins them all. No
    // links or tree: E_INVALIDARG; tables that do not join into one tree: 0x80049025.
    HRESULT RebuildJoin(IQELinks* links, const QETableList& tables, IQEJoinNode* tree,
                        IQEJoinNode** rebuilt) noexcept;

    const std::vector<std::unique_ptr<QEJoinGraphEntry>>& getEntries() const noexcept {
        return entries;
    }

    // The steps of AddLinks, for the graph's own use and its tests.
    HRESULT AddLink(IQETable* fromTable, IQETable* toTable, IQELink* link) noexcept;
    HRESULT GetLinkTables(IQELink* link, CComPtr<IQETable>& fromTable,
                          CComPtr<IQETable>& toTable) const noexcept;
    QEJoinGraphEntry* FindEntry(const std::vector<IQETable*>& tables) const noexcept;
    HRESULT NewJoinFromLink(IQETable* fromTable, IQETable* toTable, IQELink* link,
                            CComPtr<IQEJoinNode>& made) noexcept;
    HRESULT AddTableToJoin(int side, IQETable* table, IQELink* link, IQEJoinNode* tree,
                           CComPtr<IQEJoinNode>& made) noexcept;
    HRESULT JoinTwoTrees(int side, IQETable* fromTable, IQETable* toTable, IQELink* link,
                         IQEJoinNode* holdingFound, IQEJoinNode* other,
                         CComPtr<IQEJoinNode>& made) noexcept;
    HRESULT FindJoinForLink(IQETable* fromTable, IQETable* toTable, IQELink* link,
                            IQEJoinNode* node, bool& added, int depth = 1) noexcept;
    HRESULT ApplyLinkToJoin(IQELink* link, IQEJoinNode* node) noexcept;
    void RemoveEntry(const QEJoinGraphEntry* entry) noexcept;

private:
    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept;
    HRESULT newJoinNode(CComPtr<IQEJoinNode>& node) const noexcept;
    HRESULT newLinkNode(CComPtr<IQELinkNode>& node) const noexcept;
    HRESULT appendEntry(IQEJoinNode* tree) noexcept;
    // The link at the index and its tables.
    HRESULT linkAt(IQELinks* links, LONG index, CComPtr<IQELink>& link,
                   CComPtr<IQETable>& fromTable, CComPtr<IQETable>& toTable) const noexcept;

    std::vector<std::unique_ptr<QEJoinGraphEntry>> entries;
};

#endif
