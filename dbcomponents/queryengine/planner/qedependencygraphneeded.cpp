// The tables each dependency of a built graph needs for the set S of tables a query must read:
// its own tables S holds (with a table-relation join, those on a connection of S as well), and,
// from the root dependency of S down its dependsOn ids, the tables of S and the foreign tables
// its conditions reach out for.
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qedependencygraph.h"
#include "qejointree.h"
#include "zxdb_shared/zxdb_dbjointree.h"

#include <new>

DbResult QEDependencyGraph::MarkNeeded(const QETableRecordSet& S, DbErrorInfo*& chain) noexcept {
    try {
        if (S.empty())
            return DbErr_NoError;
        DbResult result = DbErr_NoError;
        for (const auto& dependency : dependencies)
            result = MarkOwnNeeded(*dependency, S);
        if (result != DbErr_NoError || doingXData)
            return result;
        QEDependency* root = GetDependency(RootFor(S));
        if (!root) {
            QE_ASSERT(root != NULL);
            return kDbErrNoRootDependency;
        }
        return PropagateNeeded(root, S, chain);
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        return DbErr_OutOfMemory;
    }
}

DbResult QEDependencyGraph::MarkOwnNeeded(QEDependency& dependency, const QETableRecordSet& S) {
    uint32_t originType = 0;
    const bool relation =
        dependency.origin &&
        DbLinkTreeGetType(dependency.origin, &originType, nullptr) == DbErr_NoError &&
        originType == QETableRelationJoin;
    // A table-relation join reads every table of a connection that S reads from.
    auto sharesConnectionWithS = [&](const QETableRecordRef& own) {
        IQETable* table = records.tableOf(own);
        if (!table)
            return false;
        CComPtr<IQEConnection> connection = NodePart(*table, &IQETable::get_Connection);
        for (const QETableRecordRef& needed : S) {
            IQETable* other = records.tableOf(needed);
            if (other && NodePart(*other, &IQETable::get_Connection) == connection)
                return true;
        }
        return false;
    };
    for (const QETableRecordRef& own : dependency.ownTables)
        if (S.contains(own) || (relation && sharesConnectionWithS(own)))
            dependency.tablesNeeded.insert(own);
    return DbErr_NoError;
}

DbResult QEDependencyGraph::PropagateNeeded(QEDependency* dependency, const QETableRecordSet& S,
                                            DbErrorInfo*& chain, size_t depth) {
    if (!dependency || !dependency->allTables.holdsAny(S))
        return DbErr_NoError;
    // Each step goes to a dependency made before; a longer chain is a graph that loops.
    if (depth > dependencies.size()) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    bool first = true;
    for (const QETableRecordRef& table : S) {
        if (!dependency->allTables.contains(table))
            continue;
        dependency->tablesNeeded.insert(table);
        if (first)
            MarkArea(*dependency);
        first = false;
    }
    if (dependency->ownTables == S)
        return DbErr_NoError;

    QETableRecordSet rest = S;
    QETableRecordSet excluded;
    if (dependency->foreignTables.size() > 1 &&
        PartlyCoveredTables(*dependency, S, excluded, chain) != DbErr_NoError) {
        QE_ASSERT(false);
        ReleaseDbErrorInfo(chain);
        excluded.clear();
    }
    if (!HoldsSetInOneArea(S))
        for (const QETableRecordRef& foreign : dependency->foreignTables)
            if (!excluded.contains(foreign))
                rest.insert(foreign);

    DbResult result = DbErr_NoError;
    for (const uint32_t id : dependency->dependsOn) {
        const QEDependency* parent = GetDependency(id);
        if (!parent)
            continue;
        const QETableRecordSet T = QETableRecordSet::intersection(rest, parent->allTables);
        if (T.empty())
            continue;
        if (QEDependency* root = GetDependency(RootFor(T)))
            result = PropagateNeeded(root, T, chain, depth + 1);
    }
    return result;
}

void QEDependencyGraph::MarkArea(QEDependency& dependency) {
    // Areas that share a single table merge into one, so that at most one dependency of such a
    // chain keeps the combined area. Each merge empties one area: the recursion ends.
    dependency.marked = true;
    if (dependency.area.empty()) {
        dependency.area = dependency.foreignTables;
        dependency.area.unite(dependency.ownTables);
    }
    for (const auto& other : dependencies) {
        if (!other) {
            QE_ASSERT(!"newDep != NULL");
            return;
        }
        if (other.get() == &dependency || other->area.empty() ||
            dependency.area.countHeld(other->area) != 1)
            continue;
        other->area.unite(dependency.area);
        dependency.area.clear();
        MarkArea(*other);
        return;
    }
}

bool QEDependencyGraph::HoldsSetInOneArea(const QETableRecordSet& S) const noexcept {
    const QEDependency* holder = nullptr;
    for (const auto& dependency : dependencies) {
        if (dependency->area.empty())
            continue;
        if (holder)
            return false;
        holder = dependency.get();
    }
    return holder && holder->area.holdsAll(S);
}

DbResult QEDependencyGraph::PartlyCoveredTables(const QEDependency& dependency,
                                                const QETableRecordSet& S,
                                                QETableRecordSet& excluded, DbErrorInfo*& chain) {
    DbLinkCondition* condition = nullptr;
    if (!dependency.origin ||
        dependency.origin->getLinkCondition(&condition, nullptr) != DbErr_NoError || !condition) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    // A comparison is covered when its operands name exactly two tables of S.
    size_t total = 0, covered = 0;
    QETableRecordSet coveredTables, uncoveredTables;
    DbLinkCondition* node = nullptr;
    DbResult result = condition->firstNode(&node, nullptr);
    for (; result == DbErr_NoError; result = condition->nextNode(&node, nullptr)) {
        if (node->nodeKind != DbLinkCondition_OperatorNode)
            continue;
        ++total;
        if (node->linkOperator == QEAndLink)
            continue;
        QETableRecordSet tables;
        // The walk below covers only the node's subtree, which the post-order walk has done.
        if (ConditionTables(node, DbLinkTreeNode_bothSides, tables, chain) != DbErr_NoError) {
            QE_ASSERT(false);
            break;
        }
        if (S.countHeld(tables) == 2) {
            ++covered;
            coveredTables.unite(tables);
        } else {
            uncoveredTables.unite(tables);
        }
    }
    excluded.clear();
    if (result == DbErr_EndOfData && covered > 0 && covered < total) {
        excluded = uncoveredTables;
        excluded.subtract(coveredTables);
    }
    return DbErr_NoError;
}
