// The conversion of the planner's join trees (IQEJoinNode over IQELinkNode conditions) into
// the driver's join-tree records, which drivers receive in a query definition and the planner
// walks to cut a query into driver queries.
#ifndef ZXQE_PLANNER_MAKEDBLINKTREE_H
#define ZXQE_PLANNER_MAKEDBLINKTREE_H

#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "qebase.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_jointree.h"

// Fills the empty node (InitDbLinkTreeNode; the caller allocates and frees it) from the join
// node: its join type, QECrossJoin when it has no condition or its condition's top operator is
// unknown; a table leaf for each side table the map holds (a table the map lacks leaves its
// side empty); its condition; and its subtrees converted the same way. The node's tag holds the
// join node's pointer, without a reference: it is valid while the join tree lives.
//
// Failures are raised with the owner's session: a null join node E_POINTER, no memory
// E_OUTOFMEMORY, a tree deeper than kRangeInfoTreeMaxDepth (one that contains itself)
// E_UNEXPECTED, the support library's results as their HRESULTs (a side already occupied:
// 0x80049025). After a failure the node keeps what was attached before the failing step.
HRESULT MakeDbLinkTree(IQEJoinNode* joinNode, DbLinkTreeNode& target, const QEBase& owner,
                       const QETableToDbTableMap& tables);

// Fills the empty condition node (InitDbLinkCondition) from the link node: its operator, and
// each operand by its type: a subtree converted the same way, a field as a field value
// (MakeDbFieldInfo with the map, whose failure is returned), a literal as its driver value
// (ConvertQEValueToDbValue); an operand of an unknown type, or a missing field or subtree,
// stays empty. Failures as for MakeDbLinkTree.
HRESULT MakeDbLinkCondition(IQELinkNode* linkNode, DbLinkCondition& target, const QEBase& owner,
                            const QETableToDbTableMap& tables);

#endif
