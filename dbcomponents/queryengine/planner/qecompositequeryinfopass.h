// One planning pass of the composite query info: the steps of build, which share the planner,
// the session and the client's query. For the planner's own files only.
#ifndef ZXQE_PLANNER_QECOMPOSITEQUERYINFOPASS_H
#define ZXQE_PLANNER_QECOMPOSITEQUERYINFOPASS_H

#include "dbrecord.h"
#include "qecompositequeryinfo.h"
#include "qedependencygraph.h"
#include "qejoingraph.h"
#include "qetablerecordset.h"

#include "atl/comptr.h"
#include "iqejoinnode.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "zxdb_shared/zxdb_types.h"

#include <memory>

inline constexpr const char* kCompositeQueryInfoSource = "QECompositeQueryInfo";

class CQECompositeQueryInfo::Pass {
public:
    Pass(CQECompositeQueryInfo& owner, CQESession& owningSession, IQEQueryInfo& client) noexcept
        : planner(owner), session(owningSession), query(client) {}

    // The steps after the null checks, in order.
    HRESULT run(bool keepJoinsTogether, bool linkPushDown);

private:
    // Splitting the tables into groups, one join tree each, and making the nodes of each group.
    HRESULT planGroups(const QETableList& tables, IQELinks* links, bool keepJoinsTogether);
    // The join of the group: the part of the entry's tree the tables of S need, S widened by the
    // tables that enforced joins pull in.
    HRESULT trimGroup(IQEJoinNode* entryTree, QETableRecordSet& S, CComPtr<IQEJoinNode>& join);
    // The group's join rebuilt from the links over the tables of S, cut into query nodes.
    HRESULT planCrossData(IQEJoinNode* join, IQELinks* links, const QETableRecordSet& S,
                          bool keepJoinsTogether);

    // A new driver tree converted from the join; a join that cannot be converted ends planning.
    HRESULT driverTree(IQEJoinNode* join, DbRecordPtr<DbLinkTreeNode>& tree);
    // Build and MarkNeeded of the graph over the tree, up to the first code other than 0.
    static DbResult buildAndMark(QEDependencyGraph& graph, DbLinkTreeNode& tree,
                                 const QETableRecordSet& S, DbErrorInfo*& chain);

    // Handing the query to the nodes.
    HRESULT handFields();
    HRESULT handParameterValues();
    HRESULT pushDownLinks();
    HRESULT pushDownLink(IQELink& link);
    HRESULT handSelection();
    HRESULT handGroupSelection();
    HRESULT handTopNInfos();
    HRESULT handOptions();

    // The tree given to the node: a copy, appended with And to the node's own selection.
    HRESULT giveSelection(CQEQueryNode& node, IQERangeInfoNode* tree);
    HRESULT cloneTree(IQERangeInfoNode* tree, CComPtr<IQERangeInfoNode>& copy);

    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept;
    // A result of a dependency graph other than 0 raised with the graph's error chain, which is
    // freed in every case.
    HRESULT raiseGraphResult(DbResult result, DbErrorInfo*& chain) const noexcept;

    CQECompositeQueryInfo& planner;
    CQESession& session;
    IQEQueryInfo& query;
    // The graph of the query's links; the owner of the copies and conversions of join trees.
    std::unique_ptr<QEJoinGraph> joinGraph;
};

#endif
