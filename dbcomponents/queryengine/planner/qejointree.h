// The functions every planner step uses on join trees (IQEJoinNode) and the link trees of their
// conditions (IQELinkNode): equality, deep copy, simplification, and the tables and fields a
// tree mentions. Tables and fields are compared by object identity.
//
// Every walk goes at most kRangeInfoTreeMaxDepth levels deep. The nodes' putters check nothing,
// so a node can be made its own descendant; a walk that gets deeper ends with E_UNEXPECTED (a
// comparison answers not equal) instead of recursing until the stack ends.
#ifndef ZXQE_PLANNER_QEJOINTREE_H
#define ZXQE_PLANNER_QEJOINTREE_H

#include "fieldtable.h"
#include "iqefield.h"
#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "iqetable.h"
#include "qebase.h"
#include "qetreedepth.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_jointree.h"

#include <vector>

using QETableList = std::vector<CComPtr<IQETable>>;
using QEFieldList = std::vector<CComPtr<IQEField>>;

// The object a getter of a node gives, or null: callers of the walks test the object, not the
// result.
template <class Node, class Part>
CComPtr<Part> NodePart(Node& node, HRESULT (STDMETHODCALLTYPE Node::*getter)(Part**)) {
    CComPtr<Part> part;
    if (FAILED((node.*getter)(&part)))
        part.Release();
    return part;
}

// The same node, or both null: equal; one null: not. Otherwise equal when the from tables and
// the to tables are the same objects, the enforcement and the join type are equal and both
// subtrees are equal by this function. The link trees are not compared.
bool AreJoinTreesEqual(IQEJoinNode* first, IQEJoinNode* second);

// A deep copy made through the owner's session (CreateJoinNode): the enforcement, join type and
// the same table objects, copies of both subtrees and of the link tree. A null source or a set
// *copy raises E_UNEXPECTED, as does a session that makes no node; the first failure ends the
// copy and leaves *copy null.
HRESULT CopyJoinTree(const QEBase& owner, IQEJoinNode* source, IQEJoinNode** copy);

// A deep copy through the session's CreateLinkNode: the operator and both operand types, then
// the values of literal sides, the same field objects of field sides and copies of subtree
// sides. A null source or session, a set *copy or a session that makes no node: E_UNEXPECTED,
// not raised. The first failure ends the copy and leaves *copy null.
HRESULT CopyLinkTree(CQESession* session, IQELinkNode* source, IQELinkNode** copy);

// Removes the conditions that stand for no condition (operator unknown) from the link tree.
// S_OK: the tree stays. S_FALSE: the caller replaces the tree by *replacement, or removes it
// when *replacement is null. A null tree: E_UNEXPECTED. An And node's sides are simplified in
// place, the from side first: a side that is removed makes the other side the replacement.
HRESULT SimplifyLinkTree(IQELinkNode* node, CComPtr<IQELinkNode>& replacement);

// Simplifies the node's link tree (which may leave it without one) and its subtrees: a subtree
// without links stands for a single table and is replaced by its from table. The node given is
// never replaced itself. A null node: E_UNEXPECTED, not raised.
HRESULT SimplifyJoinTree(IQEJoinNode* node);

// Appends the tables of the tree depth first, the from side before the to side, duplicates
// kept; `side` (DbLinkTreeNode_bothSides, _fromSide, _toSide) chooses the sides of the node
// given, deeper levels always give both. A side that holds a table and a subtree ends the walk
// of its node. A null node: E_POINTER.
HRESULT GetJoinTreeTables(IQEJoinNode* node, QETableList& tables, int side);

// The fields of the from operands (the to operands) of a link tree, each once, and the tables of
// those fields. The result of the last property read; a null tree: E_POINTER.
HRESULT GetLinkTreeFromFields(IQELinkNode* node, QEFieldList& fields);
HRESULT GetLinkTreeToFields(IQELinkNode* node, QEFieldList& fields);
HRESULT GetLinkTreeFromTables(IQELinkNode* node, QETableList& tables);
HRESULT GetLinkTreeToTables(IQELinkNode* node, QETableList& tables);

// Appends the object unless it is already listed or null; true when appended.
bool AddUniqueField(QEFieldList& fields, IQEField* field);
bool AddUniqueTable(QETableList& tables, IQETable* table);
bool ContainsTable(const QETableList& tables, IQETable* table);

#endif
