// QEJoinGraphEntry: one group of a join graph, the tables that links join into one join tree
// and that tree.
#ifndef ZXQE_PLANNER_QEJOINGRAPHENTRY_H
#define ZXQE_PLANNER_QEJOINGRAPHENTRY_H

#include "iqejoinnode.h"
#include "qejointree.h"

#include "atl/comptr.h"

class QEJoinGraphEntry {
public:
    // Holds the tree; its tables are listed depth first, from side before to side. May throw
    // std::bad_alloc.
    explicit QEJoinGraphEntry(IQEJoinNode* joinTree);
    virtual ~QEJoinGraphEntry() = default;
    QEJoinGraphEntry(const QEJoinGraphEntry&) = delete;
    QEJoinGraphEntry& operator=(const QEJoinGraphEntry&) = delete;

    bool ContainsTable(IQETable* table) const noexcept { return ::ContainsTable(tables, table); }
    // The tree with a new reference.
    void getJoinTree(IQEJoinNode** tree) const noexcept;

    IQEJoinNode* joinTreeNode() const noexcept { return joinTree; }
    const QETableList& getTables() const noexcept { return tables; }

private:
    QETableList tables;
    CComPtr<IQEJoinNode> joinTree;
};

#endif
