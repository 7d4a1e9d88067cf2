// CQEQueryNode: one node of a query plan, the share of a query that one driver query on one
// connection runs. The dependency graph makes the nodes, gives them their tables, connection and
// join settings and links them into a tree; the planning pass hands each node its share of the
// query; the rowsets and command builders read the finished tree. A node owns its children.
#ifndef ZXQE_PLANNER_QEQUERYNODE_H
#define ZXQE_PLANNER_QEQUERYNODE_H

#include "atl/comptr.h"
#include "iqeconnection.h"
#include "iqefield.h"
#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "iqeparameter.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonode.h"
#include "iqerowset.h"
#include "iqetable.h"
#include "iqetopninfo.h"
#include "nqlib/swcharstring.h"
#include "qebase.h"
#include "qetypelibenums.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQEQueryInfo;
class CSimpleQETables;

class CQEQueryNode : public QEBase {
public:
    CQEQueryNode() noexcept;
    virtual ~CQEQueryNode();
    CQEQueryNode(const CQEQueryNode&) = delete;
    CQEQueryNode& operator=(const CQEQueryNode&) = delete;

    // Binds the node to the session (held with a reference) and makes its query info.
    HRESULT init(CQESession* session) noexcept;
    // The node's own query info (no reference added); null before init.
    CQEQueryInfo* getQueryInfo() const noexcept { return queryInfo; }

    // Tree building. A table already present (same pointer) is not added again; a null table or
    // child raises E_POINTER. The child is owned from then on.
    HRESULT addTable(IQETable* table) noexcept;
    void setConnection(IQEConnection* nodeConnection) noexcept { connection = nodeConnection; }
    HRESULT addChildNode(CQEQueryNode* child) noexcept;
    // Inner joins with the parent clear DoOuterJoinWithParent; outer, parallel, series and
    // product joins set it; other values leave it.
    void setJoinTypeWithParent(int32_t joinType) noexcept;
    // How this node's rowset looks up its children's rows, by the join of a child: product, all
    // combinations; series, one at a time; parallel, all at once (the backward-compatible form
    // when the configuration asks for it).
    void setChildLookupOrder(int32_t joinType) noexcept;
    // The link conditions that join this node to its parent (held).
    void setParentLink(IQELinkNode* link) noexcept { parentLink = link; }
    CComPtr<IQELinkNode> getParentLink() const noexcept { return parentLink; }

    // Handing the query to the node: each goes to the node's query info. Without one, those
    // that return an HRESULT raise E_UNEXPECTED; a null field or parameter raises E_POINTER.
    // A field whose table another node holds goes up to that node (see addFields).
    HRESULT addFields(IQEField* field);
    HRESULT addDetailField(IQEField* field);
    HRESULT addGroupField(IQEField* field);
    HRESULT addSortField(IQEField* field, bool ascending);
    HRESULT setTopNInfos(IQETopNInfo* topNInfo);
    HRESULT addParameterValue(IQEParameter* parameter, const VARIANT& value);
    CComPtr<IQERangeInfoNode> getRangeInfo() const noexcept;
    HRESULT setRangeInfo(IQERangeInfoNode* tree);
    HRESULT setGroupRangeInfo(IQERangeInfoNode* tree);
    HRESULT setJoinInfo(IQEJoinNode* tree);
    HRESULT getJoinInfo(IQEJoinNode** tree);
    void setQueryOptions(IQEQueryOptions* options) noexcept;
    void setScrollable(bool on) noexcept;
    void setUseBookmarks(bool on) noexcept;
    void setAsynchronous(bool on) noexcept;
    void setCaseSensitive(bool on) noexcept;
    void setQueryType(uint32_t type) noexcept;
    void setQueryTypeFromTables() noexcept;
    // The query info's query type; 0 without one.
    uint32_t getQueryType() const noexcept;

    // Whether the driver can take the node's record selection: always without one; else when
    // it pushes selections at all, the node's tables make a command, and Or nodes and null
    // tests are pushed where the tree has them. A failing capability read counts as no.
    bool canPushDownSelection();
    // Never with children: the grouping of a joined result is made locally.
    bool canPushDownGrouping();
    // From the root: marks each node's selection local where it cannot be pushed, and makes
    // the node read the fields a local selection tests.
    HRESULT applySelection();
    // From the root: every node reads the fields of the links to its children and to its parent.
    HRESULT addLinks();
    // From the root: the parameters of every table with their default values.
    HRESULT addTableParameters();
    // The settings of the client's query to the node and, with recurse, to its subtree, each
    // child synchronous. When the node has children, no node of the tree limits the records it
    // reads; the client's options object is left as it is.
    HRESULT propagateQueryOptions(IQEQueryOptions* options, bool distinct, bool caseSensitive,
                                  bool scrollable, bool bookmarks, bool recurse);
    // The rowset of the node's rowset table, with the node's parameter values.
    HRESULT openRowsetTableRowset(IQERowset** rowset, const VARIANT& clientBindingInfo);

    // Whether the node's driver query can be a command over its tables.
    bool commandsSupported() const noexcept;
    // The query type the node's tables call for (QueryType_* of the driver interface).
    uint32_t queryTypeFromTables() const noexcept;
    // One table, a rowset table.
    bool usingRowsetTable() const noexcept;

    // Turns the outer joins of every ancestor of an inner-joined node into inner joins,
    // bottom-up.
    HRESULT propagateInnerJoins() noexcept;

    // The node whose tables hold the table: this one, else the first found depth-first among
    // the children in order; null when none.
    CQEQueryNode* findNodeForTable(IQETable* table) noexcept;
    bool isChild(const CQEQueryNode* node) const noexcept;
    bool isDescendant(const CQEQueryNode* node) const noexcept;
    // Appends this subtree's tables to the list, node before children, each table once by COM
    // identity; a table the list refuses is passed over.
    void collectTables(CSimpleQETables& tables) const noexcept;

    const std::vector<IQETable*>& getTables() const noexcept { return tables; }
    IQEConnection* getConnection() const noexcept { return connection; }
    CQEQueryNode* getParent() const noexcept { return parent; }
    const std::vector<std::unique_ptr<CQEQueryNode>>& getChildren() const noexcept {
        return children;
    }
    QEChildLookupOrderEnum getChildLookupOrder() const noexcept { return childLookupOrder; }
    bool getDoOuterJoinWithParent() const noexcept { return doOuterJoinWithParent != 0; }
    const std::vector<NQLib500::SWCharString>& getLinkConditions() const noexcept {
        return linkConditions;
    }

private:
    friend void AddLinkConditionText(CQEQueryNode& node, const NQLib500::SWCharString& text);
    HRESULT raise(HRESULT hr) const noexcept;
    HRESULT addToFields(HRESULT (STDMETHODCALLTYPE CQEQueryInfo::*getter)(IQEFields**),
                        IQEField* field);
    HRESULT propagateQueryOptions(IQEQueryOptions* options, bool distinct, bool caseSensitive,
                                  bool scrollable, bool bookmarks, bool recurse, bool severalNodes);
    void releaseQueryInfo() noexcept;

    // Not held: the tables belong to the query the plan is made for.
    std::vector<IQETable*> tables;
    CComPtr<IQEConnection> connection;
    // One reference, released with the node.
    CQEQueryInfo* queryInfo = nullptr;
    QEChildLookupOrderEnum childLookupOrder = QEChildLookup_AllCombinations;
    uint8_t doOuterJoinWithParent = 1;
    std::vector<std::unique_ptr<CQEQueryNode>> children;
    CQEQueryNode* parent = nullptr;
    CComPtr<IQELinkNode> parentLink;
    std::vector<NQLib500::SWCharString> linkConditions;
};

// Appends the display text of a condition that joins the node to another node.
void AddLinkConditionText(CQEQueryNode& node, const NQLib500::SWCharString& text);

#endif
