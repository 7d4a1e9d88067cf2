/*
 * Pairs a join tree with its table list, read once at construction so lookups need no tree walk.
 */
#include "qejoingraphentry.h"

QEJoinGraphEntry::QEJoinGraphEntry(IQEJoinNode* tree) : joinTree(tree) {
    tables.reserve(10);
    GetJoinTreeTables(tree, tables, DbLinkTreeNode_bothSides);
}

void QEJoinGraphEntry::getJoinTree(IQEJoinNode** tree) const noexcept {
    *tree = joinTree;
    if (joinTree)
        joinTree.p->AddRef();
}
