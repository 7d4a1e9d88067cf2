// The planning pass: the query's tables split into groups by its links, each group's join cut
// into query nodes, then the query handed to the nodes.
#include "qecompositequeryinfopass.h"

#include "dberrorinfo.h"
#include "makedblinktree.h"
#include "qedependencygraph.h"
#include "qeerrorraise.h"
#include "qelinks.h"
#include "qequerycollectors.h"
#include "qequerynode.h"
#include "qesession.h"

#include "iqefields.h"

#include <algorithm>

namespace {

// Links of the same objects in a new collection, for the steps that remove links from theirs.
HRESULT copyLinks(CQESession& session, IQELinks* links, CComPtr<IQELinks>& copy) {
    CQELinks* made = nullptr;
    HRESULT hr = CQELinks::CreateInstance(&made, &session);
    if (FAILED(hr))
        return hr;
    // Attach adds no reference: the copy takes over the one held by the raw pointer, and releases
    // the collection on every later return.
    copy.Attach(made);
    LONG count = 0;
    if (links && FAILED(links->get_Count(&count)))
        count = 0;
    // A null collection gives an empty copy and a null link is passed over. The first failure ends
    // the loop with the copy partly filled, so a caller must not use it then.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        CComPtr<IQELink> link;
        hr = links->get_Item(i, &link);
        if (SUCCEEDED(hr) && link)
            hr = copy->Add(link);
    }
    return hr;
}

} // namespace

// Any non-zero flag counts as on, so 1 and VARIANT_TRUE (-1) mean the same. The pass object lives
// only for this call; what must survive is stored in the planner.
HRESULT CQECompositeQueryInfo::build(CQESession* session, IQEQueryInfo* queryInfo,
                                     int16_t keepJoinsTogether, int16_t linkPushDown) {
    if (!session || !queryInfo)
        return SetQEError(kCompositeQueryInfoSource, 0, E_POINTER, 0, session);
    Pass pass(*this, *session, *queryInfo);
    try {
        return pass.run(keepJoinsTogether != 0, linkPushDown != 0);
    } catch (const std::bad_alloc&) {
        return SetQEError(kCompositeQueryInfoSource, 0, E_OUTOFMEMORY, 0, session);
    }
}

HRESULT CQECompositeQueryInfo::Pass::raise(HRESULT hr, uint32_t messageId) const noexcept {
    return SetQEError(kCompositeQueryInfoSource, 0, hr, messageId, &session);
}

// Ends the caller's hold on the error chain either way: on success it is released, on failure the
// pointer is nulled and the chain goes to SetQEDbError. The caller must not touch the chain
// afterwards.
HRESULT CQECompositeQueryInfo::Pass::raiseGraphResult(DbResult result,
                                                      DbErrorInfo*& chain) const noexcept {
    if (result == DbErr_NoError) {
        ReleaseDbErrorInfo(chain);
        return S_OK;
    }
    DbErrorInfo* taken = chain;
    chain = nullptr;
    const HRESULT hr = SetQEDbError(kCompositeQueryInfoSource, 0, &session, result, taken, true);
    // A code the driver layer does not map still ends planning.
    return FAILED(hr) ? hr : E_UNEXPECTED;
}

// Needs joinGraph, which planGroups creates first. The tree's tags point into the join without
// references, so the caller must keep the join alive as long as the tree.
HRESULT CQECompositeQueryInfo::Pass::driverTree(IQEJoinNode* join,
                                                DbRecordPtr<DbLinkTreeNode>& tree) {
    tree = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
    if (!tree)
        return raise(E_OUTOFMEMORY);
    // The conversion's own result is replaced by E_UNEXPECTED, whatever the cause was.
    if (FAILED(MakeDbLinkTree(join, *tree, *joinGraph, planner.tableRecords.tableMap())))
        return raise(E_UNEXPECTED);
    return S_OK;
}

DbResult CQECompositeQueryInfo::Pass::buildAndMark(QEDependencyGraph& graph, DbLinkTreeNode& tree,
                                                   const QETableRecordSet& S, DbErrorInfo*& chain) {
    const DbResult result = graph.Build(&tree, chain);
    // MarkNeeded runs only on a graph that was built, so the result and chain describe the first
    // step that failed.
    return result == DbErr_NoError ? graph.MarkNeeded(S, chain) : result;
}

HRESULT CQECompositeQueryInfo::Pass::run(bool keepJoinsTogether, bool linkPushDown) {
    QETableList tables;
    HRESULT hr = CollectQueryTables(&query, tables, false);
    if (FAILED(hr))
        return hr;
    // Must come before fillTableMaps, which refuses an empty table list; here it is a valid query
    // that leaves the planner without a root.
    if (tables.empty())
        return S_OK;

    CComPtr<IQELinks> links;
    hr = query.get_Links(&links);
    if (FAILED(hr))
        return hr;
    // Without every record a group would be planned over a table that has none.
    hr = planner.fillTableMaps(tables, links);
    if (FAILED(hr))
        return raise(hr);

    CComPtr<IQEFields> groupFields;
    LONG groupCount = 0;
    // Group fields that cannot be read or counted mean no grouping, not a failure.
    if (SUCCEEDED(query.get_GroupFields(&groupFields)) && groupFields &&
        FAILED(groupFields->get_Count(&groupCount)))
        groupCount = 0;
    const bool grouping = groupCount > 0;

    hr = planGroups(tables, links, keepJoinsTogether);
    if (FAILED(hr))
        return hr;
    CQEQueryNode* root = planner.planRoot.get();
    if (!root)
        return raise(0x80049025);
    // Can be asked only now, because the answer comes from the finished root node.
    if (grouping && !root->canPushDownGrouping())
        return raise(0x80049013, 218);

    // From here on the steps work on existing nodes. Each chain of conditions stops at the first
    // failure, so hr holds that step's result and the later steps do not run.
    if (FAILED(hr = root->addTableParameters()) || FAILED(hr = handFields()) ||
        FAILED(hr = handParameterValues()))
        return hr;
    // Link conditions are put into the child nodes before applySelection runs on the root.
    if (linkPushDown && FAILED(hr = pushDownLinks()))
        return hr;
    if (FAILED(hr = handSelection()) || FAILED(hr = root->applySelection()) ||
        FAILED(hr = handGroupSelection()) || FAILED(hr = handTopNInfos()) ||
        FAILED(hr = handOptions()))
        return hr;
    return S_OK;
}

// ---- Groups ----------------------------------------------------------------------------------

HRESULT CQECompositeQueryInfo::Pass::planGroups(const QETableList& tables, IQELinks* links,
                                                bool keepJoinsTogether) {
    joinGraph = std::make_unique<QEJoinGraph>(&session);
    HRESULT hr = joinGraph->AddLinks(links, tables);
    if (FAILED(hr))
        return hr;
    const QETableRecords& records = planner.tableRecords;
    // A working copy that shrinks by one group per round. With A, B, C and a join over A and B,
    // the first round leaves C, which the second round plans.
    QETableList remaining = tables;
    while (!remaining.empty()) {
        CComPtr<IQEJoinNode> entryTree;
        const QETableList* entryTables = nullptr;
        // Only S_OK itself is accepted; another success code also ends planning.
        if (joinGraph->FindJoinTree(remaining, &entryTree, &entryTables) != S_OK || !entryTree ||
            !entryTables)
            return raise(E_UNEXPECTED);

        QETableRecordSet S;
        for (const auto& table : *entryTables) {
            const auto at =
                std::find_if(remaining.begin(), remaining.end(),
                             [&table](const CComPtr<IQETable>& left) { return left.p == table.p; });
            // A table of the join that is not waiting to be planned stays out of S, so S holds
            // only tables taken from the list in this round.
            if (at == remaining.end())
                continue;
            remaining.erase(at);
            const auto record = records.find(table);
            if (!record)
                return raise(E_UNEXPECTED);
            S.insert(*record);
        }
        // An empty S means nothing was removed from the list; without this check the loop could
        // repeat forever.
        if (S.empty())
            return raise(E_UNEXPECTED);

        CComPtr<IQEJoinNode> join;
        // S goes in by reference and may come back larger, so planCrossData must get it after this
        // call.
        hr = trimGroup(entryTree, S, join);
        if (FAILED(hr))
            return hr;
        hr = planCrossData(join, links, S, keepJoinsTogether);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Cuts the group's join down to what S needs, repeating while enforced joins add tables. If S
// starts with two tables and the expansion adds a third, the size goes from 2 to 3 and everything
// is redone for three; a round that adds none gives the result.
HRESULT CQECompositeQueryInfo::Pass::trimGroup(IQEJoinNode* entryTree, QETableRecordSet& S,
                                               CComPtr<IQEJoinNode>& join) {
    const QETableRecords& records = planner.tableRecords;
    for (;;) {
        // Declared before the tree so that it is destroyed after it: the tree's tags hold pointers
        // to this copy's nodes. Each round starts from a new copy of entryTree.
        CComPtr<IQEJoinNode> copy;
        HRESULT hr = CopyJoinTree(*joinGraph, entryTree, &copy);
        if (FAILED(hr))
            return hr;
        // The tree outlives the graph whose dependencies point into it.
        DbRecordPtr<DbLinkTreeNode> tree;
        if (FAILED(hr = driverTree(copy, tree)))
            return hr;
        QEDependencyGraph graph(&session, false, records, false);
        DbErrorInfo* chain = nullptr;
        DbResult result = buildAndMark(graph, *tree, S, chain);
        if (result == DbErr_NoError)
            result = graph.Finish(S, chain);
        if (FAILED(hr = raiseGraphResult(result, chain)))
            return hr;

        QEDependency* dependency = graph.GetDependency(graph.RootFor(S));
        if (!dependency)
            return raise(E_UNEXPECTED);
        QETableRecordSet treeTables;
        if (FAILED(dependency->getJoinTreeTables(treeTables)))
            return raise(E_UNEXPECTED);
        const size_t before = S.size();
        graph.ExpandForEnforcedJoins(tree.get(), treeTables, S);
        // The graph was marked for the smaller S, so it is dropped with its tree and built again.
        if (S.size() != before)
            continue;

        CComPtr<IQEJoinNode> reduced;
        dependency->getJoinTree(&reduced);
        if (reduced) {
            if (FAILED(SimplifyJoinTree(reduced)))
                return raise(E_UNEXPECTED);
            // join takes its own reference, which keeps the reduced tree alive when the graph goes
            // out of scope.
            join = reduced;
            return S_OK;
        }
        // A dependency of a single table: the group's join holds that table alone.
        if (dependency->tablesNeeded.size() != 1)
            return raise(E_UNEXPECTED);
        IQETable* table = records.tableOf(dependency->tablesNeeded[0]);
        CComPtr<IQEJoinNode> single;
        if (!table || FAILED(session.CreateJoinNode(&single)) || !single ||
            FAILED(single->put_FromTable(table)))
            return raise(E_UNEXPECTED);
        join = single;
        return S_OK;
    }
}

// Rebuilds the join over the tables now in S, then lets a second dependency graph add the group's
// query nodes to the plan.
HRESULT CQECompositeQueryInfo::Pass::planCrossData(IQEJoinNode* join, IQELinks* links,
                                                   const QETableRecordSet& S,
                                                   bool keepJoinsTogether) {
    const QETableRecords& records = planner.tableRecords;
    QETableList tables;
    tables.reserve(S.size());
    for (const QETableRecordRef& ref : S) {
        IQETable* table = records.tableOf(ref);
        if (!table)
            return raise(E_UNEXPECTED);
        tables.emplace_back(table);
    }
    // The join graph takes links away from the collection it rebuilds from: the query keeps
    // its own.
    CComPtr<IQELinks> linksCopy;
    HRESULT hr = copyLinks(session, links, linksCopy);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEJoinNode> rebuilt;
    {
        // The rebuilder lives only in this block; the result is declared outside it, and must
        // outlive the driver tree made from it below.
        QEJoinGraph rebuilder(&session);
        hr = rebuilder.RebuildJoin(linksCopy, tables, join, &rebuilt);
    }
    if (FAILED(hr))
        return hr;
    if (!rebuilt)
        return raise(E_UNEXPECTED);

    DbRecordPtr<DbLinkTreeNode> tree;
    if (FAILED(hr = driverTree(rebuilt, tree)))
        return hr;
    QEDependencyGraph graph(&session, true, records, keepJoinsTogether);
    DbErrorInfo* chain = nullptr;
    DbResult result = buildAndMark(graph, *tree, S, chain);
    if (result == DbErr_NoError) {
        // The nodes made before a failure stay in the plan, which the caller releases.
        CQEQueryNode* root = planner.planRoot.release();
        // The first group passes a null root; later groups pass the root left by the earlier ones,
        // so all groups end up in one plan. Ownership returns to planRoot before the result is
        // looked at, on failure too.
        result = graph.BuildQueryNodes(root, S, chain);
        planner.planRoot.reset(root);
    }
    return raiseGraphResult(result, chain);
}
