// CQECompositeQueryInfo: the planner. Given a client's query it splits the query over the
// connections of its tables into a tree of query nodes, one driver query per node, and hands
// each node the share of the query it can run: fields, links, sort and group fields,
// parameters, selection, TopN settings and options. The join graph groups the tables into join
// trees; the dependency graphs decide which tables one driver query reads and make the nodes.
//
// A caller makes its own planner, plans once, reads the tree and releases the planner. The
// planner keeps the driver table records of the query's tables, made once per table and shared
// by every graph of the pass; the node tree and its query infos belong to it too. The client's
// query is only read: its Links, trees and options are the same after planning, whatever the
// result.
#ifndef ZXQE_PLANNER_QECOMPOSITEQUERYINFO_H
#define ZXQE_PLANNER_QECOMPOSITEQUERYINFO_H

#include "dbrefcount.h"
#include "iqeconnection.h"
#include "iqefield.h"
#include "iqelinks.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "iqetable.h"
#include "qejointree.h"
#include "qetablerecords.h"

#include <cstdint>
#include <memory>

class CQEQueryNode;
class CQESession;

class CQECompositeQueryInfo : public DbRefCount {
public:
    // The open options the plan's query infos get; every caller but the rowset opening passes
    // all four off. The count starts at 0: the creator takes the first reference.
    explicit CQECompositeQueryInfo(bool scrollable = false, bool bookmarks = false,
                                   bool caseSensitive = false, bool asynchronous = false) noexcept;
    CQECompositeQueryInfo(const CQECompositeQueryInfo&) = delete;
    CQECompositeQueryInfo& operator=(const CQECompositeQueryInfo&) = delete;

    // Plans the query. keepJoinsTogether keeps the joins of one connection in one driver query
    // where the driver could take them apart; linkPushDown turns links between nodes into
    // selections of the child node on a parameter, and into the condition texts the command
    // display shows. A query without tables plans to no root (S_OK). Failures are raised with
    // the session; the planner then keeps whatever nodes were made.
    HRESULT build(CQESession* session, IQEQueryInfo* queryInfo, int16_t keepJoinsTogether,
                  int16_t linkPushDown);

    // The root of the plan; null before a plan, or when the query has no tables.
    CQEQueryNode* getRoot() const noexcept { return planRoot.get(); }
    // The plan has a root with at least one child: its rows come from several driver rowsets.
    bool hasMultipleRowsets() const noexcept;

    // The node whose tables hold the table; null without a root.
    CQEQueryNode* findNodeForTable(IQETable* table) const noexcept;
    // Depth first from the start node (the root when null), a node before its children: the
    // first node on that connection.
    CQEQueryNode* findNodeForConnection(IQEConnection* connection,
                                        CQEQueryNode* start = nullptr) const noexcept;
    // By the field's kind: a database field, the node of its table; an expression, the node of
    // its first table, or of its connection when it has no table; a summary, the node of its
    // summarized field; any other kind (and null) none.
    CQEQueryNode* findNodeForField(IQEField* field) const noexcept;
    // The one node that holds every field the selection tree tests (parameters aside); fields
    // without a node before the first with one are passed over. Null when the fields lie in
    // different nodes, when a field after the first with a node has none, or when the tree's
    // fields cannot be read.
    CQEQueryNode* findNodeForRangeInfo(IQERangeInfoNode* tree) const noexcept;

    // Makes the records of the tables and of the tables of both fields of every link. The maps
    // must be empty and the tables not: E_UNEXPECTED otherwise, as for a link without both
    // fields. The first failure ends it and is returned.
    HRESULT fillTableMaps(const QETableList& tables, IQELinks* links) noexcept;
    // Makes the table's record unless it has one. E_OUTOFMEMORY, or the conversion's failure,
    // and nothing is entered.
    HRESULT addTableRecord(IQETable* table) noexcept;
    // The table records and both maps between tables and records.
    const QETableRecords& getTableRecords() const noexcept { return tableRecords; }

    bool isScrollable() const noexcept { return scrollable; }
    bool usesBookmarks() const noexcept { return bookmarks; }
    bool isCaseSensitive() const noexcept { return caseSensitive; }
    bool isAsynchronous() const noexcept { return asynchronous; }

protected:
    // Deleted by the last Release.
    ~CQECompositeQueryInfo() override;

private:
    class Pass;
    friend class Pass;

    std::unique_ptr<CQEQueryNode> planRoot;
    const bool scrollable;
    const bool bookmarks;
    const bool caseSensitive;
    const bool asynchronous;
    QETableRecords tableRecords;
};

#endif
