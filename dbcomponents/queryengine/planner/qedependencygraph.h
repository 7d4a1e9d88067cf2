// QEDependencyGraph: cuts one join tree, in its driver form, into dependencies: groups of
// tables that one driver query reads. A dependency that needs tables of another is read after
// it. Each driver join node keeps the planner's join node in its tag word.
//
// Two modes: trimming (doingXData false) starts a new dependency at every join, so each table
// stands alone, to find the tables a query needs; cross-data (doingXData true) keeps joins
// together unless the split rule separates them: another connection, a table that cannot be
// linked, a parallel, series or product join, or several joins out of one group that the driver
// cannot take (one not inner, or a driver that cannot do external joins).
//
// The operations answer driver result codes, with the error-information chain they are given
// (owned by the caller): 0, 10 out of memory, 11 an inconsistency, 800 no root dependency,
// 801 a shape that cannot be run (message 246 at the head of the chain), and the codes of the
// driver-support walks. Only ExpandForEnforcedJoins raises.
//
// The walks of the driver tree write visit marks into it. Build's walk over the joins nests
// other join walks (below the node it has reached, or below a node it reached before): that is
// sound because such a walk covers only a subtree the outer post-order walk has finished, and it
// leaves that subtree marked as visited again.
#ifndef ZXQE_PLANNER_QEDEPENDENCYGRAPH_H
#define ZXQE_PLANNER_QEDEPENDENCYGRAPH_H

#include "iqeconnection.h"
#include "iqejoinnode.h"
#include "qebase.h"
#include "qedependency.h"
#include "qetablerecords.h"
#include "qetablerecordset.h"
#include "zxdb_shared/zxdb_jointree.h"

#include "atl/comptr.h"

#include <cstdint>
#include <memory>
#include <vector>

// The codes of the graphs beyond the driver-support library's.
inline constexpr DbResult kDbErrNoRootDependency = 800;
inline constexpr DbResult kDbErrCannotRunDependency = DbErr_JoinTreeNotWellFormed;

// Puts a record with code 801 and message 246 (in the session's language) at the head of the
// chain; nothing when it cannot be made.
void AddCannotRunRecord(DbErrorInfo*& chain, const CQESession* session) noexcept;

class QEDependencyGraph : public QEBase {
public:
    // A graph of the session (held with a reference) over the planner's table records, which
    // must outlive it.
    QEDependencyGraph(CQESession* session, bool doingXData, const QETableRecords& records,
                      bool keepJoinsTogether) noexcept;
    virtual ~QEDependencyGraph();
    QEDependencyGraph(const QEDependencyGraph&) = delete;
    QEDependencyGraph& operator=(const QEDependencyGraph&) = delete;

    // Turns the join nodes of the driver tree into dependencies. After a failure the
    // dependencies made so far stay.
    DbResult Build(DbLinkTreeNode* tree, DbErrorInfo*& chain) noexcept;
    // The dependency that holds every table of the set with the fewest others (the first on a
    // tie); 0 for the empty set, -1 when none holds them all.
    int32_t RootFor(const QETableRecordSet& tables) const noexcept;
    // None for an id out of range.
    QEDependency* GetDependency(int64_t id) const noexcept;
    // The first dependency whose join tree equals the tree (conditions are not compared).
    QEDependency* DependencyOfTree(IQEJoinNode* tree) const noexcept;
    // The first dependency that owns the table.
    QEDependency* OwnerOfTable(IQETable* table) const noexcept;
    QEDependency* DependencyOfOrigin(const DbLinkTreeNode* origin) const noexcept;
    // Widens S with the tables that enforced joins pull in once S or T holds a table on their
    // other side. Failures are raised ("QEDependencyGraph").
    HRESULT ExpandForEnforcedJoins(DbLinkTreeNode* tree, const QETableRecordSet& T,
                                   QETableRecordSet& S) noexcept;

    // Finds the tables each dependency needs for the set S the query must read. A non-empty S
    // without a dependency that holds it all: 800.
    DbResult MarkNeeded(const QETableRecordSet& S, DbErrorInfo*& chain) noexcept;
    // Reduces the join tree of the root dependency for S: prunes the conditions the plan cannot
    // use, then cuts away the tables nothing needs (trimming mode) or cuts the tree where it
    // passes to another dependency, moving the cut conditions into the parent links (cross-data
    // mode). No root dependency: 11.
    DbResult Finish(const QETableRecordSet& S, DbErrorInfo*& chain) noexcept;
    // Makes one query node per dependency that needs tables and links the nodes by the
    // dependencies' parents. The first node made becomes the root when there is none; a later
    // top-level node becomes a child of the root. A dependency with two parents: 0x80049025
    // territory, code 801 with message 246.
    DbResult BuildQueryNodes(CQEQueryNode*& root, const QETableRecordSet& S,
                             DbErrorInfo*& chain) noexcept;

    const std::vector<std::unique_ptr<QEDependency>>& getDependencies() const noexcept {
        return dependencies;
    }
    // The id the next dependency takes: discarded dependencies count.
    uint32_t getNextId() const noexcept { return nextId; }
    bool isDoingXData() const noexcept { return doingXData; }
    const QETableRecords& getRecords() const noexcept { return records; }

    // The steps of Build. They may throw std::bad_alloc, which Build answers with 10.
    // 1 when N starts a new dependency, 0 when it joins the pending node's.
    int Split(DbLinkTreeNode* node, DbLinkTreeNode* pending, CComPtr<IQEConnection>& curConn,
              DbErrorInfo*& chain);
    DbResult NewDependency(DbLinkTreeNode* node, DbErrorInfo*& chain);
    DbResult NewTableDependency(const QETableRecordRef& table, DbErrorInfo*& chain);
    DbResult FillSets(DbLinkTreeNode* node, QETableRecordSet& own, QETableRecordSet& all,
                      QETableRecordSet& foreign, DbErrorInfo*& chain);
    // The walk's final code: 500 at a normal end.
    DbResult TablesBelow(DbLinkTreeNode* node, QETableRecordSet& tables);
    // Side 1 the from operands, 2 the to operands, 0 both; a normal end gives 500 for sides 1
    // and 2, and 0 (the chain released) for side 0.
    DbResult ConditionTables(DbLinkCondition* condition, uint32_t side, QETableRecordSet& tables,
                             DbErrorInfo*& chain);

    // The steps of MarkNeeded and Finish; they may throw std::bad_alloc like those of Build.
    DbResult MarkOwnNeeded(QEDependency& dependency, const QETableRecordSet& S);
    DbResult PropagateNeeded(QEDependency* dependency, const QETableRecordSet& S,
                             DbErrorInfo*& chain, size_t depth = 0);
    void MarkArea(QEDependency& dependency);
    bool HoldsSetInOneArea(const QETableRecordSet& S) const noexcept;
    // The tables of the conditions of the dependency's origin that only the comparisons not
    // covered by S (those not naming exactly two of its tables) use, when some but not all are.
    DbResult PartlyCoveredTables(const QEDependency& dependency, const QETableRecordSet& S,
                                 QETableRecordSet& excluded, DbErrorInfo*& chain);
    DbResult PruneJoinTree(QEDependency* dependency, IQEJoinNode* node);
    // Mode 0 keeps the comparisons inside the dependency, mode 1 those between two owned
    // tables; both drop those over a table nothing needs, outside cross-data mode.
    DbResult PruneLinkTree(QEDependency* dependency, IQELinkNode* node, int mode);
    bool LinkCrossesDependency(const QEDependency* dependency, IQELinkNode* node, int mode) const;
    bool LinkUsesUnneededTable(IQELinkNode* node) const;
    DbResult Restructure(IQEJoinNode* node, QETableRecordSet& S, DbErrorInfo*& chain);
    DbResult TrimSide(IQEJoinNode* parent, IQEJoinNode* child, uint32_t side, QETableRecordSet& S,
                      DbErrorInfo*& chain);
    DbResult SplitSide(IQEJoinNode* parent, IQEJoinNode* child, uint32_t side, DbErrorInfo*& chain);

    // The steps of BuildQueryNodes. A node made here stays the graph's until it is adopted: the
    // root, or a child of another node; nodes no tree adopted are deleted when BuildQueryNodes
    // ends.
    DbResult QueryNodeFor(QEDependency* dependency, CQEQueryNode*& node, bool& attached,
                          DbErrorInfo*& chain, size_t depth);
    DbResult MakeQueryNode(QEDependency& dependency, CQEQueryNode*& node, DbErrorInfo*& chain);

private:
    static IQEJoinNode* joinNodeOf(const DbLinkTreeNode* node) noexcept;
    // The dependency's join tree cut down to the tables it needs, by a nested trimming graph.
    DbResult reduceToNeededTables(const QEDependency& dependency, CComPtr<IQEJoinNode>& tree,
                                  DbErrorInfo*& chain);
    CQEQueryNode* adoptNode(CQEQueryNode* node) noexcept;
    void discardUnadoptedNodes() noexcept;
    DbResult build(DbLinkTreeNode* tree, DbErrorInfo*& chain);
    DbResult expand(DbLinkTreeNode* tree, const QETableRecordSet& T, QETableRecordSet& S,
                    DbErrorInfo*& chain);
    bool externalJoinsSupported(IQEConnection* connection) const;

    const bool doingXData;
    const bool keepJoinsTogether;
    std::vector<std::unique_ptr<QEDependency>> dependencies;
    uint32_t nextId = 0;
    const QETableRecords& records;
    size_t reserveHint = 10;
    std::vector<std::unique_ptr<CQEQueryNode>> unadoptedNodes;
};

#endif
