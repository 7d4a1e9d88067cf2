// QEDependency: one group of tables of a dependency graph that a single driver query reads: the
// join node of the driver tree it was made from (its origin), the planner's join node of that
// origin, and the ids of the dependencies it needs tables of, which are read before it.
#ifndef ZXQE_PLANNER_QEDEPENDENCY_H
#define ZXQE_PLANNER_QEDEPENDENCY_H

#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "qebase.h"
#include "qetablerecords.h"
#include "qetablerecordset.h"
#include "zxdb_shared/zxdb_jointree.h"

#include "atl/comptr.h"

#include <cstdint>
#include <vector>

class QEQueryNode;

class QEDependency : public QEBase {
public:
    // A dependency of the session (no reference held) over the planner's table records; a table
    // dependency has no origin and no join tree. The tree is held with a reference.
    QEDependency(uint32_t id, CQESession* session, const QETableRecords& records,
                 DbLinkTreeNode* origin, IQEJoinNode* joinTree) noexcept;
    virtual ~QEDependency();
    QEDependency(const QEDependency&) = delete;
    QEDependency& operator=(const QEDependency&) = delete;

    // The join tree with a new reference (null for a table dependency).
    void getJoinTree(IQEJoinNode** tree) const noexcept;
    // Adds the records of the from and to tables of every node of the join tree, a parent before
    // its subtrees; a table without a record, or a tree that contains itself, is E_UNEXPECTED.
    HRESULT getJoinTreeTables(QETableRecordSet& tables) const noexcept;
    // Replaces the join tree by a deep copy; 11 when it cannot be copied.
    DbResult copyJoinTree() noexcept;
    HRESULT addDependsOn(uint32_t dependencyId) noexcept;
    // A copy of the link tree becomes the parent link, or the to side of an And whose from side
    // is the parent link held before.
    HRESULT addParentLink(IQELinkNode* linkTree) noexcept;

    const uint32_t id;
    // Every table below the origin; those no earlier dependency holds; the tables of other
    // dependencies that the conditions of its joins refer to.
    QETableRecordSet allTables;
    QETableRecordSet ownTables;
    QETableRecordSet foreignTables;
    // The tables the plan needs of it, and the area used while they are found.
    QETableRecordSet tablesNeeded;
    QETableRecordSet area;
    DbLinkTreeNode* const origin;
    CComPtr<IQEJoinNode> joinTree;
    // The query node made for it; not owned.
    QEQueryNode* queryNode = nullptr;
    // The condition that joins it to the dependency it depends on, and its join type (0 until
    // one is cut, so that a group not linked to the root stays outer-joined to it).
    CComPtr<IQELinkNode> parentLink;
    int32_t parentJoinType = 0;
    std::vector<uint32_t> dependsOn;
    bool marked = false;
    const QETableRecords& records;
};

#endif
