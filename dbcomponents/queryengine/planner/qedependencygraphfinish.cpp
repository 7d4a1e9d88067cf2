// The reduction of the root dependency's join tree once the needed tables are known: the
// conditions the plan cannot use are pruned, then in trimming mode the tables nothing needs are
// cut away, and in cross-data mode the tree is cut where it passes into another dependency, the
// cut conditions moving into the parent link of the dependency that is read after the other.
#include "fieldtable.h"
#include "qeassert.h"
#include "qedependencygraph.h"
#include "qejointree.h"

#include <new>

namespace {

// A removed comparison: no fields and the unknown operator, which simplification drops.
void removeComparison(IQELinkNode* node) {
    node->put_FromField(nullptr);
    node->put_ToField(nullptr);
    node->put_LinkOperator(QEUnknownLink);
}

QELinkOperatorEnum operatorOf(IQELinkNode* node) {
    QELinkOperatorEnum op = QEUnknownLink;
    if (FAILED(node->get_LinkOperator(&op)))
        op = QEUnknownLink;
    return op;
}

// The subtree or the table of one side of a join node.
CComPtr<IQEJoinNode> subtreeOf(IQEJoinNode* node, uint32_t side) {
    return NodePart(*node, side == DbLinkTreeNode_fromSide ? &IQEJoinNode::get_FromSubTree
                                                           : &IQEJoinNode::get_ToSubTree);
}
CComPtr<IQETable> tableOf(IQEJoinNode* node, uint32_t side) {
    return NodePart(*node, side == DbLinkTreeNode_fromSide ? &IQEJoinNode::get_FromTable
                                                           : &IQEJoinNode::get_ToTable);
}

} // namespace

DbResult QEDependencyGraph::Finish(const QETableRecordSet& S, DbErrorInfo*& chain) noexcept {
    try {
        QEDependency* root = GetDependency(RootFor(S));
        if (!root)
            return DbErr_Unexpected;
        if (root->joinTree) {
            const DbResult pruned = PruneJoinTree(root, root->joinTree);
            if (pruned != DbErr_NoError) {
                QE_ASSERT(false);
                return pruned;
            }
        }
        if (doingXData) {
            const DbResult copied = root->copyJoinTree();
            if (copied != DbErr_NoError) {
                QE_ASSERT(false);
                return copied;
            }
        }
        QETableRecordSet needed = S;
        return Restructure(root->joinTree, needed, chain);
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        return DbErr_OutOfMemory;
    }
}

DbResult QEDependencyGraph::PruneJoinTree(QEDependency* dependency, IQEJoinNode* node) {
    if (!node) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    QEDependency* owner = DependencyOfTree(node);
    if (!owner)
        owner = dependency;
    DbResult result = PruneLinkTree(owner, NodePart(*node, &IQEJoinNode::get_Links), 1);
    for (uint32_t side : {DbLinkTreeNode_fromSide, DbLinkTreeNode_toSide}) {
        if (CComPtr<IQEJoinNode> subtree = subtreeOf(node, side)) {
            result = PruneJoinTree(owner, subtree);
            QE_ASSERT(result == DbErr_NoError);
        }
    }
    return result;
}

DbResult QEDependencyGraph::PruneLinkTree(QEDependency* dependency, IQELinkNode* node, int mode) {
    if (!node)
        return DbErr_NoError;
    switch (operatorOf(node)) {
    case QEAndLink: {
        const DbResult result =
            PruneLinkTree(dependency, NodePart(*node, &IQELinkNode::get_FromSubTree), mode);
        if (result != DbErr_NoError)
            return result;
        return PruneLinkTree(dependency, NodePart(*node, &IQELinkNode::get_ToSubTree), mode);
    }
    case QEOrLink: {
        const bool crosses = LinkCrossesDependency(dependency, node, mode);
        if (mode == 0 ? crosses : !crosses)
            removeComparison(node);
        return DbErr_NoError;
    }
    default: {
        const bool crosses = LinkCrossesDependency(dependency, node, mode);
        const bool unneeded = !doingXData && LinkUsesUnneededTable(node);
        if (mode == 0 ? crosses || unneeded : !crosses || unneeded)
            removeComparison(node);
        return DbErr_NoError;
    }
    }
}

bool QEDependencyGraph::LinkCrossesDependency(const QEDependency* dependency, IQELinkNode* node,
                                              int mode) const {
    const QELinkOperatorEnum op = operatorOf(node);
    if (op == QEAndLink || op == QEOrLink)
        return false;
    struct Side {
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*type)(QELinkOperandTypeEnum*);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*field)(IQEField**);
    };
    const Side sides[] = {{&IQELinkNode::get_FromOperandType, &IQELinkNode::get_FromField},
                          {&IQELinkNode::get_ToOperandType, &IQELinkNode::get_ToField}};
    bool hits[2] = {false, false};
    for (size_t i = 0; i < 2; ++i) {
        QELinkOperandTypeEnum type = QELinkUnknownOperand;
        if (FAILED((node->*sides[i].type)(&type)) || type != QELinkFieldOperand)
            continue;
        CComPtr<IQEField> field = NodePart(*node, sides[i].field);
        if (!field)
            return false;
        CComPtr<IQETable> table;
        GetFieldTable(field, &table);
        if (!table) {
            QE_ASSERT(table != NULL);
            continue;
        }
        const QEDependency* owner = OwnerOfTable(table);
        hits[i] = owner && (mode != 0 || owner != dependency);
    }
    return mode == 0 ? hits[0] || hits[1] : hits[0] && hits[1];
}

bool QEDependencyGraph::LinkUsesUnneededTable(IQELinkNode* node) const {
    const QELinkOperatorEnum op = operatorOf(node);
    if (op == QEUnknownLink)
        return true;
    if (op == QEAndLink || op == QEOrLink)
        return false;
    QETableList tables;
    GetLinkTreeFromTables(node, tables);
    GetLinkTreeToTables(node, tables);
    for (IQETable* table : tables) {
        const auto ref = records.find(table);
        if (!ref)
            continue;
        bool needed = false;
        for (const auto& dependency : dependencies)
            needed = needed || dependency->tablesNeeded.contains(*ref);
        if (!needed)
            return true;
    }
    return false;
}

DbResult QEDependencyGraph::Restructure(IQEJoinNode* node, QETableRecordSet& S,
                                        DbErrorInfo*& chain) {
    if (!node)
        return DbErr_NoError;
    // A cut further down can take the node out of the tree that held it (a tree whose table
    // appears twice shares nodes); the walk keeps the node until it is done with it.
    const CComPtr<IQEJoinNode> keepNode(node);
    // A failure on the from side ends the walk: going on would answer the to side's result.
    const DbResult from = doingXData ? SplitSide(node, subtreeOf(node, DbLinkTreeNode_fromSide),
                                                 DbLinkTreeNode_fromSide, chain)
                                     : TrimSide(node, subtreeOf(node, DbLinkTreeNode_fromSide),
                                                DbLinkTreeNode_fromSide, S, chain);
    if (from != DbErr_NoError)
        return from;
    CComPtr<IQEJoinNode> to = subtreeOf(node, DbLinkTreeNode_toSide);
    if (doingXData)
        return to ? SplitSide(node, to, DbLinkTreeNode_toSide, chain) : DbResult(DbErr_NoError);
    return TrimSide(node, to, DbLinkTreeNode_toSide, S, chain);
}

DbResult QEDependencyGraph::TrimSide(IQEJoinNode* parent, IQEJoinNode* child, uint32_t side,
                                     QETableRecordSet& S, DbErrorInfo*& chain) {
    const CComPtr<IQEJoinNode> keepParent(parent), keepChild(child);
    const bool fromSide = side == DbLinkTreeNode_fromSide;
    QE_ASSERT(fromSide || side == DbLinkTreeNode_toSide);
    auto neededOfOwner = [this](IQETable* table, bool& needed) {
        const QEDependency* owner = OwnerOfTable(table);
        if (!owner) {
            QE_ASSERT(owner != NULL);
            return false;
        }
        needed = !owner->tablesNeeded.empty();
        return true;
    };
    // Each round either ends or goes one level down the child's sides.
    for (size_t depth = 0; depth <= kRangeInfoTreeMaxDepth; ++depth) {
        if (!child) {
            CComPtr<IQETable> table = tableOf(parent, side);
            if (!table)
                return DbErr_NoError;
            bool needed = false;
            if (!neededOfOwner(table, needed))
                return DbErr_Unexpected;
            if (!needed) {
                // The table is cut: its side takes the to table, and the to side is cleared.
                if (fromSide)
                    parent->put_FromTable(NodePart(*parent, &IQEJoinNode::get_ToTable));
                parent->put_ToTable(nullptr);
                parent->put_Links(nullptr);
            }
            return DbErr_NoError;
        }
        if (const QEDependency* holder = DependencyOfTree(child)) {
            S.unite(holder->tablesNeeded);
            return Restructure(child, S, chain);
        }
        // Any other child collapses to one of its sides.
        CComPtr<IQEJoinNode> fromSub = subtreeOf(child, DbLinkTreeNode_fromSide);
        CComPtr<IQEJoinNode> toSub = subtreeOf(child, DbLinkTreeNode_toSide);
        CComPtr<IQETable> fromTable = tableOf(child, DbLinkTreeNode_fromSide);
        CComPtr<IQETable> toTable = tableOf(child, DbLinkTreeNode_toSide);
        CComPtr<IQEJoinNode> replacement;
        CComPtr<IQETable> table;
        if (fromSub && toSub) {
            const QEDependency* fromOwner = DependencyOfTree(fromSub);
            if (!fromOwner) {
                QE_ASSERT(fromOwner != NULL);
                return DbErr_Unexpected;
            }
            replacement = S.holdsAny(fromOwner->allTables) ? fromSub : toSub;
        } else if (fromTable || toTable) {
            // The child's table (its from table first) stays when it is needed; otherwise the
            // child's other side takes its place.
            const bool onFrom = fromTable != nullptr;
            bool needed = false;
            if (!neededOfOwner(onFrom ? fromTable : toTable, needed))
                return DbErr_Unexpected;
            if (needed) {
                table = onFrom ? fromTable : toTable;
            } else {
                replacement = onFrom ? toSub : fromSub;
                table = onFrom ? toTable : fromTable;
            }
        }
        HRESULT hr =
            fromSide ? parent->put_FromSubTree(replacement) : parent->put_ToSubTree(replacement);
        if (SUCCEEDED(hr) && !replacement)
            hr = fromSide ? parent->put_FromTable(table) : parent->put_ToTable(table);
        if (FAILED(hr)) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        child = replacement;
        // The replacement keeps its reference in the parent.
    }
    QE_ASSERT(false);
    return DbErr_Unexpected;
}

DbResult QEDependencyGraph::SplitSide(IQEJoinNode* parent, IQEJoinNode* child, uint32_t side,
                                      DbErrorInfo*& chain) {
    const CComPtr<IQEJoinNode> keepParent(parent), keepChild(child);
    QE_ASSERT(doingXData);
    (void)side;
    QEDependency* D0 = DependencyOfTree(parent);
    if (!D0) {
        QE_ASSERT(D0 != NULL);
        return DbErr_Unexpected;
    }
    // Moves the node's links into D0's parent link with its join type.
    auto takeLinks = [D0](IQEJoinNode* node, IQELinkNode* links) {
        QEJoinTypeEnum type = QEInnerJoin;
        node->get_JoinType(&type);
        if (FAILED(D0->addParentLink(links)))
            return false;
        D0->parentJoinType = type;
        return true;
    };

    // Down from the parent to the join tree of another dependency; a condition on the way that
    // reaches a table of another dependency moves into D0's parent link.
    QEDependency* found = nullptr;
    CComPtr<IQEJoinNode> cur = parent;
    CComPtr<IQEJoinNode> sub = child;
    for (size_t depth = 0; sub; ++depth) {
        if (depth > kRangeInfoTreeMaxDepth) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        if ((found = DependencyOfTree(sub)))
            break;
        if (CComPtr<IQELinkNode> links = NodePart(*cur, &IQEJoinNode::get_Links)) {
            QETableList tables;
            GetLinkTreeFromTables(links, tables);
            GetLinkTreeToTables(links, tables);
            for (IQETable* table : tables) {
                if (OwnerOfTable(table) == D0)
                    continue;
                if (!takeLinks(cur, links))
                    return DbErr_Unexpected;
                PruneLinkTree(D0, links, 0);
                break;
            }
        }
        cur = sub;
        sub = subtreeOf(cur, DbLinkTreeNode_fromSide);
        if (!sub)
            sub = subtreeOf(cur, DbLinkTreeNode_toSide);
    }
    if (!child) {
        if (CComPtr<IQETable> table = tableOf(parent, DbLinkTreeNode_fromSide)) {
            QEDependency* owner = OwnerOfTable(table);
            if (owner != D0)
                found = owner;
        }
    }
    if (!found) {
        if (sub || !cur)
            return DbErr_NoError;
        if (CComPtr<IQETable> table = tableOf(cur, DbLinkTreeNode_fromSide)) {
            QEDependency* owner = OwnerOfTable(table);
            if (owner && owner->allTables.size() < 2)
                found = owner;
        }
        if (!found)
            return DbErr_NoError;
    }

    // The cut at cur: its from side goes, its to table moves to the from side, and its links
    // join D0's parent link.
    cur->put_FromSubTree(nullptr);
    if (CComPtr<IQETable> toTable = tableOf(cur, DbLinkTreeNode_toSide)) {
        cur->put_FromTable(toTable);
        cur->put_ToTable(nullptr);
    }
    if (CComPtr<IQELinkNode> links = NodePart(*cur, &IQEJoinNode::get_Links))
        if (!takeLinks(cur, links))
            return DbErr_Unexpected;
    cur->put_Links(nullptr);

    // A table dependency has no join tree to copy.
    if (found->joinTree) {
        const DbResult copied = found->copyJoinTree();
        if (copied != DbErr_NoError) {
            QE_ASSERT(false);
            return copied;
        }
    }
    const QETableRecordSet foreign = found->foreignTables;
    for (const auto& dependency : dependencies)
        MarkOwnNeeded(*dependency, foreign);
    QETableRecordSet restructured = foreign;
    return Restructure(sub, restructured, chain);
}
