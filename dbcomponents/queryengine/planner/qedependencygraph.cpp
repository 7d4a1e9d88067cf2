/*
 * Cuts a driver join tree into dependencies and records which earlier ones each of them needs
 * tables from. Build walks the joins in the driver's order; at each, Split decides whether the
 * pending group goes on growing or is closed by NewDependency. The table sets of a new dependency
 * are worked out against those already in the list, so the order of creation matters.
 * ExpandForEnforcedJoins is a separate walk that widens a table set and leaves the list alone.
 * Driver walks finish with DbErr_EndOfData, which is a normal end here and not a failure.
 */
#include "qedependencygraph.h"
#include "qequerynode.h"

#include "connectionproperties.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qejointree.h"
#include "qemessage.h"
#include "qesession.h"
#include "zxdb_shared/zxdb_dbjointree.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr const char* kSourceFile = "QEDependencyGraph";
constexpr uint32_t kCannotRunMessage = 246;
constexpr uint32_t kCanSupportExternalJoinsName = 1019;

// The join types that always read their sides apart: parallel, series and product.
bool alwaysSplits(uint32_t joinType) noexcept {
    // A range test, so it depends on the numeric order of the join type enum: a type numbered
    // between these two would split as well.
    return joinType >= QEParallelJoin && joinType <= QEProductJoin;
}

// What the enforcement walk answers for a driver join node without its planner join node.
constexpr DbResult kNoJoinNode = 0xFFFFFFFFu;

bool walkGoesOn(DbResult result) noexcept {
    return result == DbErr_NoError;
}
// Accepts both codes because TablesBelow, and ConditionTables for a single side, hand back
// DbErr_EndOfData on success, while ConditionTables for both sides hands back 0.
bool walkEnded(DbResult result) noexcept {
    return result == DbErr_NoError || result == DbErr_EndOfData;
}

} // namespace

void AddCannotRunRecord(DbErrorInfo*& chain, const CQESession* session) noexcept {
    try {
        const NQLib500::SWCharString text = LoadQEMessage(kCannotRunMessage, session);
        DbErrorInfo* record = NewDbErrorInfo(kDbErrCannotRunDependency, text.c_str());
        if (!record)
            return;
        // The new record becomes the head of the chain. If the text or the record cannot be
        // allocated, the chain stays as it was and the caller still returns its error code.
        record->next = chain;
        chain = record;
    } catch (const std::bad_alloc&) {
    }
}

QEDependencyGraph::QEDependencyGraph(CQESession* session, bool xData,
                                     const QETableRecords& tableRecords, bool keepTogether) noexcept
    : QEBase(session, true), doingXData(xData), keepJoinsTogether(keepTogether),
      records(tableRecords) {}

QEDependencyGraph::~QEDependencyGraph() = default;

// The driver node's tag carries the address of the planner's join node. No reference is added, so
// the planner's join tree must outlive the use of the result. A null node, an unreadable tag and a
// zero tag all give null.
IQEJoinNode* QEDependencyGraph::joinNodeOf(const DbLinkTreeNode* node) noexcept {
    uint64_t tag = 0;
    if (!node || DbLinkTreeGetTag(node, &tag, nullptr) != DbErr_NoError)
        return nullptr;
    return reinterpret_cast<IQEJoinNode*>(uintptr_t(tag));
}

// Keeps an allocation failure from leaving a noexcept method. Dependencies appended before the
// failure remain in the list.
DbResult QEDependencyGraph::Build(DbLinkTreeNode* tree, DbErrorInfo*& chain) noexcept {
    try {
        return build(tree, chain);
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        return DbErr_OutOfMemory;
    }
}

// A dependency is made one step late, when the next split or the end of the walk shows that its
// group is complete. If Split answers 0, 0 and 1 for joins J1, J2 and J3, then J2 replaces J1 as
// pending, J3 closes the group with J2 as its origin, and J3 becomes pending in turn.
DbResult QEDependencyGraph::build(DbLinkTreeNode* tree, DbErrorInfo*& chain) {
    if (!tree)
        return DbErr_Unexpected;
    DbLinkTreeNode* pending = nullptr;
    CComPtr<IQEConnection> curConn;
    DbLinkTreeNode* node = nullptr;
    DbResult result = tree->firstJoin(&node, nullptr);
    for (; walkGoesOn(result); result = tree->nextJoin(&node, nullptr)) {
        if (!Split(node, pending, curConn, chain)) {
            // The pending node's tables join this node's dependency.
            pending = node;
            continue;
        }
        // The pending group has to be in the list before this node is handled, since FillSets
        // takes the tables of listed dependencies out of the next one's own tables.
        if (pending) {
            result = NewDependency(pending, chain);
            pending = nullptr;
            // The next group is not bound to the connection of the one just closed.
            curConn.Release();
            if (result != DbErr_NoError)
                return result;
        }
        uint32_t fromKind = DbLinkTreeNode_NoSideKind, toKind = DbLinkTreeNode_NoSideKind;
        result = node->getFromSideKind(&fromKind, nullptr);
        if (result == DbErr_NoError)
            result = node->getToSideKind(&toKind, nullptr);
        QE_ASSERT(result == DbErr_NoError);
        if (result != DbErr_NoError)
            return result;
        if (fromKind == DbLinkTreeNode_TableNode) {
            DbLinkTreeNode* toSide = nullptr;
            if (toKind == DbLinkTreeNode_JoinNode &&
                (result = node->getToSide(&toSide, nullptr)) != DbErr_NoError)
                return result;
            // A bare table on the from side gets a dependency of its own, ahead of the join that
            // uses it, unless the to side is a join that already has one. For the first join A to
            // B, both tables, this makes {A}; the join's dependency then has all {A, B}, own {B}
            // and foreign {A}, and so depends on the first.
            if (!toSide || !DependencyOfOrigin(toSide)) {
                if (!joinNodeOf(node)) {
                    QE_ASSERT(false);
                    return DbErr_Unexpected;
                }
                DbTableInfo* table = nullptr;
                result = node->getFromSideTable(&table, nullptr);
                QE_ASSERT(result == DbErr_NoError);
                if (result != DbErr_NoError)
                    return result;
                const auto ref = records.find(table);
                if (!ref)
                    return DbErr_Unexpected;
                if ((result = NewTableDependency(*ref, chain)) != DbErr_NoError)
                    return result;
            }
        }
        if (toKind == DbLinkTreeNode_TableNode || toKind == DbLinkTreeNode_JoinNode)
            pending = node;
    }
    // The loop condition fails on a real error as well as on the normal end, so the two are told
    // apart here before the last group is made.
    if (result != DbErr_EndOfData)
        return result;
    ReleaseDbErrorInfo(chain);
    return pending ? NewDependency(pending, chain) : DbResult(DbErr_NoError);
}

bool QEDependencyGraph::externalJoinsSupported(IQEConnection* connection) const {
    return GetConnectionPropertyBool(connection, kCanSupportExternalJoinsName, true);
}

// Answers 1 when the node must start a new dependency and 0 when it can take in the pending group.
// Outside cross-data planning each join splits, so the remaining tests matter only there. Their
// order counts, because the first that applies decides.
int QEDependencyGraph::Split(DbLinkTreeNode* node, DbLinkTreeNode* pending,
                             CComPtr<IQEConnection>& curConn, DbErrorInfo*& chain) {
    if (!doingXData)
        return 1;
    uint32_t joinType = 0;
    if (!node || DbLinkTreeGetType(node, &joinType, nullptr) != DbErr_NoError) {
        QE_ASSERT(false);
        return 1;
    }
    DbLinkCondition* condition = nullptr;
    // Tested before keepJoinsTogether, so a join without a condition splits even when joins are to
    // stay together.
    if (node->getLinkCondition(&condition, nullptr) != DbErr_NoError || !condition)
        return 1;
    // Comes before the join type test, so this setting also keeps parallel, series and product
    // joins in the group.
    if (keepJoinsTogether)
        return 0;
    if (alwaysSplits(joinType))
        return 1;
    if (joinType == QETableRelationJoin)
        return 0;

    // Working sets for this decision only. The pending group is not in the list yet, so its tables
    // still count as own if they lie below this node.
    QETableRecordSet own, all, foreign;
    bool split = false;
    if (FillSets(node, own, all, foreign, chain) != DbErr_NoError) {
        QE_ASSERT(false);
        split = true;
    }
    for (const QETableRecordRef& ref : own) {
        if (!ref.record) {
            QE_ASSERT(false);
            return 1;
        }
        if (!ref.record->isLinkable)
            split = true;
    }
    if (!joinNodeOf(node)) {
        QE_ASSERT(false);
        return 0;
    }

    // The own tables must all be on one connection, the one of the dependency being grown.
    CComPtr<IQEConnection> connection;
    // Remembers whether the connections are compared at all. A table that is not linkable has
    // already forced a split, which makes the comparison pointless.
    const bool compared = !split;
    for (size_t i = 0; compared && i < own.size(); ++i) {
        IQETable* table = records.tableOf(own[i]);
        if (!table) {
            QE_ASSERT(false);
            return 1;
        }
        CComPtr<IQEConnection> tableConnection = NodePart(*table, &IQETable::get_Connection);
        if (i == 0)
            connection = tableConnection;
        // Connections are compared by object. With own tables A and B on connection X and C on Y,
        // the third round splits; the first table is checked only against the connection of the
        // group being grown.
        if ((i > 0 && tableConnection != connection) || (curConn && tableConnection != curConn)) {
            split = true;
            break;
        }
    }

    // Several joins out of the group: one that is not inner, or a driver that cannot take
    // external joins, splits.
    if (!split && pending) {
        // Counts the joins whose condition names both an own table and one outside. A single such
        // join never splits here; two inner ones stay if the connection supports external joins,
        // and two of which one is not inner always split.
        size_t count = 0;
        bool notInner = false;
        DbLinkTreeNode* join = nullptr;
        for (DbResult walk = node->firstJoin(&join, nullptr); walkGoesOn(walk);
             walk = node->nextJoin(&join, nullptr)) {
            DbLinkCondition* joinCondition = nullptr;
            if (join->getLinkCondition(&joinCondition, nullptr) != DbErr_NoError || !joinCondition)
                continue;
            QETableRecordSet tables;
            ConditionTables(joinCondition, DbLinkTreeNode_bothSides, tables, chain);
            // Must be asked before the subtraction, which removes the very tables it looks for.
            const bool heldOwn = tables.holdsAny(own);
            tables.subtract(own);
            if (tables.empty() || !heldOwn)
                continue;
            ++count;
            uint32_t type = 0;
            DbLinkTreeGetType(join, &type, nullptr);
            notInner = notInner || type != QEInnerJoin;
        }
        if (count > 1 && (notInner || !externalJoinsSupported(connection)))
            return 1;
    }
    // Becomes the first own table's connection, or null if nothing was compared. When the answer
    // is 1 and a group was pending, build clears it again.
    curConn = compared ? connection : nullptr;
    return split ? 1 : 0;
}

// Derives the sets from the tables below the node: own is all minus what listed dependencies hold,
// and foreign is what the join conditions name beyond own. The new dependency must not be in the
// list yet, or its own set would come out empty.
DbResult QEDependencyGraph::FillSets(DbLinkTreeNode* node, QETableRecordSet& own,
                                     QETableRecordSet& all, QETableRecordSet& foreign,
                                     DbErrorInfo*& chain) {
    DbResult result = TablesBelow(node, all);
    if (!walkEnded(result))
        return result;
    own = all;
    for (const auto& dependency : dependencies)
        own.subtract(dependency->allTables);

    QETableRecordSet conditionTables;
    DbLinkTreeNode* join = nullptr;
    for (result = node->firstJoin(&join, nullptr); walkGoesOn(result);
         result = node->nextJoin(&join, nullptr)) {
        QETableRecordSet below;
        const DbResult tables = TablesBelow(join, below);
        if (!walkEnded(tables))
            return tables;
        // A join that lies wholly inside an earlier dependency adds nothing to foreign. With {A}
        // and {A, B} in the list and a new join over {A, B, C} on B and C, the join of A and B is
        // skipped; B and C are gathered, own is {C} and foreign is {B}.
        if (RootFor(below) >= 0)
            continue;
        DbLinkCondition* condition = nullptr;
        if (join->getLinkCondition(&condition, nullptr) != DbErr_NoError || !condition)
            continue;
        if (const DbResult read =
                ConditionTables(condition, DbLinkTreeNode_bothSides, conditionTables, chain);
            read != DbErr_NoError)
            return read;
    }
    if (result != DbErr_EndOfData)
        return result;
    foreign = conditionTables;
    foreign.subtract(own);
    return DbErr_NoError;
}

// Returns the code that ended the walk, which is DbErr_EndOfData on success, so callers test it
// with walkEnded and not against 0. A table without a record is an error.
DbResult QEDependencyGraph::TablesBelow(DbLinkTreeNode* node, QETableRecordSet& tables) {
    tables.reserve(std::max<size_t>(10, reserveHint));
    DbTableInfo* table = nullptr;
    DbResult result = node->firstTable(&table, nullptr);
    for (; walkGoesOn(result); result = node->nextTable(&table, nullptr)) {
        const auto ref = records.find(table);
        if (!ref) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        tables.insert(*ref);
    }
    // The size of this set is the reserve for the next call, with a floor of 10, which spares
    // regrowth when neighbouring joins cover similar tables.
    reserveHint = tables.size();
    return result;
}

// Adds to the set without emptying it, and FillSets relies on this to gather the tables of several
// conditions in one set.
DbResult QEDependencyGraph::ConditionTables(DbLinkCondition* condition, uint32_t side,
                                            QETableRecordSet& tables, DbErrorInfo*& chain) {
    DbTableInfo* table = nullptr;
    DbResult result = condition->firstFieldTable(&table, side, nullptr);
    for (; walkGoesOn(result); result = condition->nextFieldTable(&table, side, nullptr)) {
        const auto ref = records.find(table);
        if (!ref) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        tables.insert(*ref);
    }
    // Only a walk over both sides has its normal end turned into 0; for one side the caller
    // receives DbErr_EndOfData.
    if (side == DbLinkTreeNode_bothSides && result == DbErr_EndOfData) {
        ReleaseDbErrorInfo(chain);
        return DbErr_NoError;
    }
    return result;
}

DbResult QEDependencyGraph::NewTableDependency(const QETableRecordRef& table, DbErrorInfo*& chain) {
    // Without an origin or a join tree, it has no conditions to read: own and all are the one
    // table, and foreign and dependsOn stay empty.
    auto dependency =
        std::make_unique<QEDependency>(nextId++, qeSession, records, nullptr, nullptr);
    dependency->ownTables.insert(table);
    dependency->allTables.insert(table);
    if (doingXData && !dependencies.empty()) {
        // A table of its own beside other dependencies, with nothing to join it to them.
        QE_ASSERT(false);
        AddCannotRunRecord(chain, qeSession);
        return kDbErrCannotRunDependency;
    }
    dependencies.push_back(std::move(dependency));
    return DbErr_NoError;
}

// The dependency is appended only after the checks have passed. Until then neither FillSets nor
// the search below can meet it, so it cannot depend on itself, and a refused one is freed on
// return.
DbResult QEDependencyGraph::NewDependency(DbLinkTreeNode* node, DbErrorInfo*& chain) {
    IQEJoinNode* joinNode = joinNodeOf(node);
    if (!joinNode) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    auto dependency = std::make_unique<QEDependency>(nextId++, qeSession, records, node, joinNode);
    if (const DbResult result = FillSets(node, dependency->ownTables, dependency->allTables,
                                         dependency->foreignTables, chain);
        result != DbErr_NoError) {
        QE_ASSERT(false);
        return result;
    }
    const bool hadDependencies = !dependencies.empty();
    if (hadDependencies) {
        // Each pass depends on the dependency that holds the most of the foreign tables left.
        QETableRecordSet left = dependency->foreignTables;
        // With {A, B, C} left and candidates {A}, {A, B} and {C}, the first pass takes the second
        // candidate and the next pass the third, which leaves nothing. The loop also ends when no
        // candidate holds a remaining table, so it cannot run forever.
        for (bool removed = true; !left.empty() && removed;) {
            const QEDependency* best = nullptr;
            size_t bestCount = 0;
            for (const auto& candidate : dependencies) {
                const size_t count = candidate->allTables.countHeld(left);
                if (count > bestCount) {
                    best = candidate.get();
                    bestCount = count;
                } else if (count != 0 && count == bestCount) {
                    // On a tie, cross-data planning takes the candidate with fewer tables, and
                    // otherwise the one sharing more tables with the new dependency. If that is
                    // equal too, the earlier one stays. A count above zero that equals bestCount
                    // means best is already set.
                    const bool better =
                        doingXData ? candidate->allTables.size() < best->allTables.size()
                                   : candidate->allTables.countHeld(dependency->allTables) >
                                         best->allTables.countHeld(dependency->allTables);
                    if (better)
                        best = candidate.get();
                }
            }
            removed = false;
            if (best) {
                dependency->dependsOn.push_back(best->id);
                removed = left.subtract(best->allTables);
            }
        }
    }
    if (doingXData && hadDependencies && dependency->foreignTables.empty()) {
        // Nothing joins it to the dependencies before it.
        QE_ASSERT(false);
        AddCannotRunRecord(chain, qeSession);
        return kDbErrCannotRunDependency;
    }
    dependencies.push_back(std::move(dependency));
    return DbErr_NoError;
}

// Gives the list position of the tightest dependency holding all the tables, or -1 if none does.
// For {B}, a dependency {A, B} with surplus 1 wins over {A, B, C} with surplus 2, and on equal
// surplus the earlier one stays. An empty set gives 0 even when the list is empty, so check the
// list before using the result as an index.
int32_t QEDependencyGraph::RootFor(const QETableRecordSet& tables) const noexcept {
    if (tables.empty())
        return 0;
    int32_t taken = -1;
    size_t takenSurplus = 0;
    for (size_t i = 0; i < dependencies.size(); ++i) {
        const QETableRecordSet& all = dependencies[i]->allTables;
        if (!all.holdsAll(tables))
            continue;
        const size_t surplus = all.size() - tables.size();
        if (taken < 0 || surplus < takenSurplus) {
            taken = int32_t(i);
            takenSurplus = surplus;
        }
    }
    return taken;
}

QEDependency* QEDependencyGraph::GetDependency(int64_t id) const noexcept {
    // The id is used as a position in the list, so a negative or too large one gives null.
    if (id < 0 || uint64_t(id) >= dependencies.size())
        return nullptr;
    return dependencies[size_t(id)].get();
}

QEDependency* QEDependencyGraph::DependencyOfTree(IQEJoinNode* tree) const noexcept {
    QE_ASSERT(tree != NULL);
    if (!tree)
        return nullptr;
    // Compared with AreJoinTreesEqual and not by address, since copyJoinTree can replace the tree
    // a dependency was made with. The first match in creation order is returned.
    for (const auto& dependency : dependencies)
        if (AreJoinTreesEqual(dependency->joinTree, tree))
            return dependency.get();
    return nullptr;
}

QEDependency* QEDependencyGraph::OwnerOfTable(IQETable* table) const noexcept {
    QE_ASSERT(table != NULL);
    const auto ref = table ? records.find(table) : std::nullopt;
    if (!ref) {
        QE_ASSERT(false);
        return nullptr;
    }
    // Searches own tables, because a table can be among allTables of several dependencies. With
    // {A} followed by a join over {A, B}, asking for A finds the first and asking for B finds the
    // second.
    for (const auto& dependency : dependencies)
        if (dependency->ownTables.contains(*ref))
            return dependency.get();
    return nullptr;
}

QEDependency* QEDependencyGraph::DependencyOfOrigin(const DbLinkTreeNode* origin) const noexcept {
    QE_ASSERT(origin != NULL);
    if (!origin)
        return nullptr;
    // Matched by the address of the driver node. Table dependencies have a null origin and cannot
    // match, because a null argument is turned away above.
    for (const auto& dependency : dependencies)
        if (dependency->origin == origin)
            return dependency.get();
    return nullptr;
}

// S is widened in place, so after a failure it may already hold some of the pulled tables. The
// error chain is local and is either released here or passed on with the raised error.
HRESULT QEDependencyGraph::ExpandForEnforcedJoins(DbLinkTreeNode* tree, const QETableRecordSet& T,
                                                  QETableRecordSet& S) noexcept {
    DbErrorInfo* chain = nullptr;
    try {
        const DbResult result = expand(tree, T, S, chain);
        if (result == DbErr_NoError) {
            ReleaseDbErrorInfo(chain);
            return S_OK;
        }
        // This code comes from the walk itself and not from the driver, so it is raised as
        // E_UNEXPECTED without a driver error chain.
        if (result == kNoJoinNode) {
            ReleaseDbErrorInfo(chain);
            return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, qeSession);
        }
        return SetQEDbError(kSourceFile, 0, qeSession, result, chain, true);
    } catch (const std::bad_alloc&) {
        ReleaseDbErrorInfo(chain);
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
    }
}

// S grows during the walk, so a join sees what earlier joins pulled in. With S {A} and the joins A
// to B and B to C, visited in that order and both enforced To, the first adds B and the second
// then adds C. T counts as held but is only read.
DbResult QEDependencyGraph::expand(DbLinkTreeNode* tree, const QETableRecordSet& T,
                                   QETableRecordSet& S, DbErrorInfo*& chain) {
    if (!tree)
        return DbErr_NoError;
    struct Pull {
        int32_t enforcements[2];
        uint32_t holdingSide;
        uint32_t pulledSide;
    };
    // Enforced From pulls the from-side tables in once a to-side table is held; To the reverse.
    const Pull pulls[] = {
        {{QETableJoinEnforcedFrom, QETableJoinEnforcedBoth},
         DbLinkTreeNode_toSide,
         DbLinkTreeNode_fromSide},
        {{QETableJoinEnforcedTo, QETableJoinEnforcedBoth},
         DbLinkTreeNode_fromSide,
         DbLinkTreeNode_toSide},
    };
    DbLinkTreeNode* node = nullptr;
    DbResult result = tree->firstJoin(&node, nullptr);
    for (; walkGoesOn(result); result = tree->nextJoin(&node, nullptr)) {
        IQEJoinNode* joinNode = joinNodeOf(node);
        if (!joinNode) {
            QE_ASSERT(false);
            return kNoJoinNode;
        }
        int32_t enforce = QETableJoinEnforcedNotEnforced;
        GetEnumNumber(*joinNode, &IQEJoinNode::get_EnforceJoin, enforce);
        if (enforce == QETableJoinEnforcedNotEnforced)
            continue;
        DbLinkCondition* condition = nullptr;
        if (node->getLinkCondition(&condition, nullptr) != DbErr_NoError || !condition) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        // A join enforced on both sides passes both rows, and the second row already sees what the
        // first one added. So a held table on either side is enough to bring in the tables of the
        // other.
        for (const Pull& pull : pulls) {
            if (enforce != pull.enforcements[0] && enforce != pull.enforcements[1])
                continue;
            QETableRecordSet holding;
            DbResult read = ConditionTables(condition, pull.holdingSide, holding, chain);
            if (!walkEnded(read))
                return read;
            if (!S.holdsAny(holding) && !T.holdsAny(holding))
                continue;
            QETableRecordSet pulled;
            read = ConditionTables(condition, pull.pulledSide, pulled, chain);
            if (!walkEnded(read))
                return read;
            S.unite(pulled);
        }
    }
    // Reaching the end of the joins is success for the caller; other codes pass through unchanged.
    return result == DbErr_EndOfData ? DbResult(DbErr_NoError) : result;
}
