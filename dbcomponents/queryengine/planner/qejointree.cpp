/*
 * Walks join trees and the link trees of their conditions recursively. The tree functions at the
 * end start a local walk at level 1, and each walk passes its level plus one to the next.
 * copyJoins and simplifyJoins hand a node's links to copyLinks and simplifyLinks, which count
 * their levels from 1 again. Nodes are read through their interfaces with NodePart and
 * GetEnumNumber, so a part that cannot be read mostly counts as absent. Simplification changes the
 * given tree in place; comparing, copying and collecting only read it.
 */
#include "qejointree.h"

#include "qeassert.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qesession.h"

#include "atl/comvariant.h"

#include <algorithm>

namespace {

// The source name copyJoins gives to SetQEError; it is not the name of this file.
constexpr const char* kSourceFile = "QEJoinNode";

// The type stays a plain number because a node takes any 32-bit value; one outside the enum
// matches none of the comparisons made here and the side is skipped.
int32_t operandTypeOf(IQELinkNode& node, bool fromSide) {
    int32_t type = QELinkUnknownOperand;
    GetEnumNumber(node,
                  fromSide ? &IQELinkNode::get_FromOperandType : &IQELinkNode::get_ToOperandType,
                  type);
    return type;
}

// The side's subtree when its operand is a subtree (read only then: the getter raises when
// there is none).
CComPtr<IQELinkNode> subtreeOf(IQELinkNode& node, bool fromSide) {
    if (operandTypeOf(node, fromSide) != QELinkSubtreeOperand)
        return {};
    return NodePart(node, fromSide ? &IQELinkNode::get_FromSubTree : &IQELinkNode::get_ToSubTree);
}

// The pointers are compared before the depth, so a shared subtree is equal at any level, even one
// that contains itself. Tables, enforcement and join type come before the recursion, so trees that
// differ near the top are told apart without a walk of their subtrees.
bool equal(IQEJoinNode* a, IQEJoinNode* b, int depth) {
    if (a == b)
        return true;
    if (!a || !b || depth > kRangeInfoTreeMaxDepth)
        return false;
    int32_t enforceA = 0, enforceB = 0, typeA = 0, typeB = 0;
    GetEnumNumber(*a, &IQEJoinNode::get_EnforceJoin, enforceA);
    GetEnumNumber(*b, &IQEJoinNode::get_EnforceJoin, enforceB);
    GetEnumNumber(*a, &IQEJoinNode::get_JoinType, typeA);
    GetEnumNumber(*b, &IQEJoinNode::get_JoinType, typeB);
    return NodePart(*a, &IQEJoinNode::get_FromTable) == NodePart(*b, &IQEJoinNode::get_FromTable) &&
           NodePart(*a, &IQEJoinNode::get_ToTable) == NodePart(*b, &IQEJoinNode::get_ToTable) &&
           enforceA == enforceB && typeA == typeB &&
           equal(NodePart(*a, &IQEJoinNode::get_FromSubTree),
                 NodePart(*b, &IQEJoinNode::get_FromSubTree), depth + 1) &&
           equal(NodePart(*a, &IQEJoinNode::get_ToSubTree),
                 NodePart(*b, &IQEJoinNode::get_ToSubTree), depth + 1);
}

// Copies one node and recurses for its subtree sides. The new node reaches *copy only at the end,
// so a failure further down releases everything made so far.
HRESULT copyLinks(CQESession* session, IQELinkNode* source, IQELinkNode** copy, int depth) {
    // A set *copy is refused because overwriting it would lose the reference it holds.
    if (!source || !copy || *copy || !session || depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    CComPtr<IQELinkNode> made;
    if (FAILED(session->CreateLinkNode(&made)) || !made)
        return E_UNEXPECTED;
    int32_t op = QEUnknownLink;
    GetEnumNumber(*source, &IQELinkNode::get_LinkOperator, op);
    const int32_t fromType = operandTypeOf(*source, true);
    const int32_t toType = operandTypeOf(*source, false);
    // The operand types are put before the contents. A side whose value, field or subtree cannot
    // be read thus still has the source's type in the copy, and the content putters below find the
    // type already right.
    made->put_LinkOperator(QELinkOperatorEnum(op));
    made->put_FromOperandType(QELinkOperandTypeEnum(fromType));
    made->put_ToOperandType(QELinkOperandTypeEnum(toType));

    struct SideParts {
        int32_t type;
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*getValue)(VARIANT*);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*putValue)(VARIANT);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*getField)(IQEField**);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*putField)(IQEField*);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*getSubTree)(IQELinkNode**);
        HRESULT (STDMETHODCALLTYPE IQELinkNode::*putSubTree)(IQELinkNode*);
    };
    const SideParts sides[] = {
        {fromType, &IQELinkNode::get_FromValue, &IQELinkNode::put_FromValue,
         &IQELinkNode::get_FromField, &IQELinkNode::put_FromField, &IQELinkNode::get_FromSubTree,
         &IQELinkNode::put_FromSubTree},
        {toType, &IQELinkNode::get_ToValue, &IQELinkNode::put_ToValue, &IQELinkNode::get_ToField,
         &IQELinkNode::put_ToField, &IQELinkNode::get_ToSubTree, &IQELinkNode::put_ToSubTree}};
    // Literals, fields and subtrees are copied in three passes over both sides. A value or field
    // that cannot be read or stored is passed over; only the subtree pass can fail the copy.
    for (const SideParts& side : sides) {
        if (side.type != QELinkLiteralOperand)
            continue;
        CComVariant value;
        if (SUCCEEDED(((*source).*side.getValue)(&value)))
            ((*made).*side.putValue)(value);
    }
    for (const SideParts& side : sides) {
        if (side.type != QELinkFieldOperand)
            continue;
        if (CComPtr<IQEField> field = NodePart(*source, side.getField))
            ((*made).*side.putField)(field);
    }
    for (const SideParts& side : sides) {
        if (side.type != QELinkSubtreeOperand)
            continue;
        CComPtr<IQELinkNode> subtree = NodePart(*source, side.getSubTree);
        if (!subtree)
            continue;
        CComPtr<IQELinkNode> copied;
        if (HRESULT hr = copyLinks(session, subtree, &copied, depth + 1); FAILED(hr))
            return hr;
        ((*made).*side.putSubTree)(copied);
    }
    *copy = made.Detach();
    return S_OK;
}

// Each failure found here is raised at the level where it happens and passed up unchanged, so it
// is raised once. Table objects are shared with the source; join and link nodes are new.
HRESULT copyJoins(CQESession* session, IQEJoinNode* source, IQEJoinNode** copy, int depth) {
    if (!source || !copy || *copy || depth > kRangeInfoTreeMaxDepth)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, session);
    CComPtr<IQEJoinNode> made;
    if (!session || FAILED(session->CreateJoinNode(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, session);
    int32_t enforce = QETableJoinEnforcedNotEnforced;
    int32_t type = QEUnknownJoin;
    GetEnumNumber(*source, &IQEJoinNode::get_EnforceJoin, enforce);
    GetEnumNumber(*source, &IQEJoinNode::get_JoinType, type);
    made->put_EnforceJoin(QETableJoinEnforcedEnum(enforce));
    made->put_JoinType(QEJoinTypeEnum(type));
    if (CComPtr<IQETable> table = NodePart(*source, &IQEJoinNode::get_FromTable))
        made->put_FromTable(table);
    if (CComPtr<IQETable> table = NodePart(*source, &IQEJoinNode::get_ToTable))
        made->put_ToTable(table);
    for (auto [get, put] : {std::pair{&IQEJoinNode::get_FromSubTree, &IQEJoinNode::put_FromSubTree},
                            std::pair{&IQEJoinNode::get_ToSubTree, &IQEJoinNode::put_ToSubTree}}) {
        CComPtr<IQEJoinNode> subtree = NodePart(*source, get);
        if (!subtree)
            continue;
        CComPtr<IQEJoinNode> copied;
        if (HRESULT hr = copyJoins(session, subtree, &copied, depth + 1); FAILED(hr))
            return hr;
        ((*made).*put)(copied);
    }
    if (CComPtr<IQELinkNode> links = NodePart(*source, &IQEJoinNode::get_Links)) {
        CComPtr<IQELinkNode> copied;
        // The link tree has its own depth count, so a condition deep in the join tree may still
        // use all levels. copyLinks raises nothing, and its failure is returned as it is.
        const HRESULT hr = copyLinks(session, links, &copied, 1);
        QE_ASSERT(SUCCEEDED(hr));
        if (FAILED(hr))
            return hr;
        made->put_Links(copied);
    }
    *copy = made.Detach();
    return S_OK;
}

// Works from the leaves up: a node of unknown operator vanishes, a comparison stays, and an And
// node depends on its sides. With A and B as comparisons, And(unknown, A) answers S_FALSE with A,
// And(And(unknown, A), B) becomes And(A, B) in place and answers S_OK, and And(unknown, unknown)
// answers S_FALSE with null. The replacement is written only together with S_FALSE, so callers
// must test the result before they use it.
HRESULT simplifyLinks(IQELinkNode* node, CComPtr<IQELinkNode>& replacement, int depth) {
    QE_ASSERT(node != nullptr);
    if (!node || depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    int32_t op = QEUnknownLink;
    GetEnumNumber(*node, &IQELinkNode::get_LinkOperator, op);
    if (op == QEUnknownLink) {
        replacement.Release();
        return S_FALSE;
    }
    QE_ASSERT(op != QEOrLink);
    if (op != QEAndLink)
        return S_OK;
    bool removed[2] = {};
    for (const bool fromSide : {true, false}) {
        CComPtr<IQELinkNode> subtree = subtreeOf(*node, fromSide);
        bool& sideRemoved = removed[fromSide ? 0 : 1];
        // An And side that is no subtree operand, or has an empty one, counts as removed just like
        // a side simplified away.
        if (!subtree) {
            sideRemoved = true;
            continue;
        }
        CComPtr<IQELinkNode> sideReplacement;
        const HRESULT hr = simplifyLinks(subtree, sideReplacement, depth + 1);
        if (FAILED(hr))
            return hr;
        if (hr != S_FALSE)
            continue;
        if (!sideReplacement)
            sideRemoved = true;
        else if (fromSide)
            node->put_FromSubTree(sideReplacement);
        else
            node->put_ToSubTree(sideReplacement);
    }
    if (!removed[0] && !removed[1])
        return S_OK;
    replacement.Release();
    // The remaining side is read again from the node, because the loop may have replaced it: for
    // And(And(unknown, A), unknown) this gives A, not the inner And.
    if (!removed[0])
        replacement = subtreeOf(*node, true);
    else if (!removed[1])
        replacement = subtreeOf(*node, false);
    return S_FALSE;
}

// A failure ends the walk but undoes nothing: links and subtrees simplified before it stay
// changed.
HRESULT simplifyJoins(IQEJoinNode* node, int depth) {
    if (!node || depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    if (CComPtr<IQELinkNode> links = NodePart(*node, &IQEJoinNode::get_Links)) {
        CComPtr<IQELinkNode> replacement;
        const HRESULT hr = simplifyLinks(links, replacement, 1);
        if (FAILED(hr))
            return hr;
        // The replacement may be null, which leaves the node without a condition.
        if (hr == S_FALSE)
            node->put_Links(replacement);
    }
    for (const bool fromSide : {true, false}) {
        CComPtr<IQEJoinNode> subtree =
            NodePart(*node, fromSide ? &IQEJoinNode::get_FromSubTree : &IQEJoinNode::get_ToSubTree);
        if (!subtree)
            continue;
        if (NodePart(*subtree, &IQEJoinNode::get_Links)) {
            if (HRESULT hr = simplifyJoins(subtree, depth + 1); FAILED(hr))
                return hr;
            continue;
        }
        // A subtree without a condition stands for its one table.
        CComPtr<IQETable> table = NodePart(*subtree, &IQEJoinNode::get_FromTable);
        QE_ASSERT(table != nullptr);
        if (!table)
            continue;
        // The putters of a join node do not clear each other's parts, so the subtree is removed
        // explicitly. A side left with both would make joinTables end its walk there. The local
        // pointer keeps the table alive when the subtree goes.
        if (fromSide) {
            node->put_FromSubTree(nullptr);
            node->put_FromTable(table);
        } else {
            node->put_ToSubTree(nullptr);
            node->put_ToTable(table);
        }
    }
    return S_OK;
}

// For a node with table A on the from side and a subtree joining B and C on the to side, both
// sides give A, B, C, and the to side alone gives B, C.
HRESULT joinTables(IQEJoinNode* node, QETableList& tables, int side, int depth) {
    QE_ASSERT(node != nullptr);
    if (!node)
        return E_POINTER;
    if (depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    struct SideParts {
        int side;
        HRESULT (STDMETHODCALLTYPE IQEJoinNode::*getTable)(IQETable**);
        HRESULT (STDMETHODCALLTYPE IQEJoinNode::*getSubTree)(IQEJoinNode**);
    };
    static constexpr SideParts kSides[] = {
        {DbLinkTreeNode_fromSide, &IQEJoinNode::get_FromTable, &IQEJoinNode::get_FromSubTree},
        {DbLinkTreeNode_toSide, &IQEJoinNode::get_ToTable, &IQEJoinNode::get_ToSubTree}};
    for (const SideParts& parts : kSides) {
        if (side != DbLinkTreeNode_bothSides && side != parts.side)
            continue;
        CComPtr<IQETable> table = NodePart(*node, parts.getTable);
        CComPtr<IQEJoinNode> subtree = NodePart(*node, parts.getSubTree);
        // Such a side is ambiguous. The node's walk ends with S_OK, tables already appended stay,
        // and the walk of the parent goes on.
        QE_ASSERT(!(table && subtree));
        if (table && subtree)
            return S_OK;
        if (table)
            tables.push_back(table);
        else if (subtree) {
            if (HRESULT hr = joinTables(subtree, tables, DbLinkTreeNode_bothSides, depth + 1);
                FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// The walk of the link-tree collectors: at each node the operand of the collected side (a field
// is handed to `collect`), then that side's subtree, then the other side's subtree.
template <class Collect>
HRESULT linkOperands(IQELinkNode* node, bool fromSide, Collect& collect, int depth) {
    QE_ASSERT(node != nullptr);
    if (!node)
        return E_POINTER;
    if (depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    // Holds the latest result only: a failed read is overwritten by the next read that succeeds,
    // so S_OK does not prove that every operand was read.
    HRESULT hr = S_OK;
    if (operandTypeOf(*node, fromSide) == QELinkFieldOperand) {
        CComPtr<IQEField> field;
        hr = fromSide ? node->get_FromField(&field) : node->get_ToField(&field);
        if (SUCCEEDED(hr) && field)
            hr = collect(field.p);
    }
    // The collected side goes first, which decides the order of the list. For And(a = b, c = d)
    // the from fields come out as a, c, but the to fields as d, b.
    for (const bool side : {fromSide, !fromSide}) {
        if (operandTypeOf(*node, side) != QELinkSubtreeOperand)
            continue;
        CComPtr<IQELinkNode> subtree;
        hr = side ? node->get_FromSubTree(&subtree) : node->get_ToSubTree(&subtree);
        if (SUCCEEDED(hr) && subtree) {
            hr = linkOperands(subtree.p, fromSide, collect, depth + 1);
            // E_UNEXPECTED is the answer of the depth limit and ends the whole walk; after other
            // failures the remaining sides are still visited.
            if (hr == E_UNEXPECTED)
                return hr;
        }
    }
    return hr;
}

HRESULT linkFields(IQELinkNode* node, bool fromSide, QEFieldList& fields) {
    auto collect = [&fields](IQEField* field) {
        AddUniqueField(fields, field);
        return S_OK;
    };
    return linkOperands(node, fromSide, collect, 1);
}

// Like linkFields, but each field is turned into its table first. A field without a readable table
// adds nothing, and its failure goes to linkOperands, which decides whether the walk goes on.
HRESULT linkTables(IQELinkNode* node, bool fromSide, QETableList& tables) {
    auto collect = [&tables](IQEField* field) {
        CComPtr<IQETable> table;
        const HRESULT hr = GetFieldTable(field, &table);
        QE_ASSERT(SUCCEEDED(hr) && table != nullptr);
        if (SUCCEEDED(hr) && table)
            AddUniqueTable(tables, table);
        return hr;
    };
    return linkOperands(node, fromSide, collect, 1);
}

// A linear search that compares the interface pointers themselves, without a QueryInterface.
template <class I>
bool contains(const std::vector<CComPtr<I>>& list, I* item) {
    return std::any_of(list.begin(), list.end(),
                       [item](const CComPtr<I>& listed) { return listed.p == item; });
}

// The list takes a reference of its own to an object it adds.
template <class I>
bool addUnique(std::vector<CComPtr<I>>& list, I* item) {
    QE_ASSERT(item != nullptr);
    if (!item || contains(list, item))
        return false;
    list.emplace_back(item);
    return true;
}

} // namespace

bool AreJoinTreesEqual(IQEJoinNode* first, IQEJoinNode* second) {
    return equal(first, second, 1);
}

// An owner without a session is caught in copyJoins, which raises E_UNEXPECTED.
HRESULT CopyJoinTree(const QEBase& owner, IQEJoinNode* source, IQEJoinNode** copy) {
    return copyJoins(owner.getQESession(), source, copy, 1);
}

HRESULT CopyLinkTree(CQESession* session, IQELinkNode* source, IQELinkNode** copy) {
    return copyLinks(session, source, copy, 1);
}

HRESULT SimplifyLinkTree(IQELinkNode* node, CComPtr<IQELinkNode>& replacement) {
    return simplifyLinks(node, replacement, 1);
}

HRESULT SimplifyJoinTree(IQEJoinNode* node) {
    return simplifyJoins(node, 1);
}

// The list is not cleared first, and tables found before a failure stay in it. The same holds for
// the link-tree collectors below.
HRESULT GetJoinTreeTables(IQEJoinNode* node, QETableList& tables, int side) {
    return joinTables(node, tables, side, 1);
}

HRESULT GetLinkTreeFromFields(IQELinkNode* node, QEFieldList& fields) {
    return linkFields(node, true, fields);
}

HRESULT GetLinkTreeToFields(IQELinkNode* node, QEFieldList& fields) {
    return linkFields(node, false, fields);
}

HRESULT GetLinkTreeFromTables(IQELinkNode* node, QETableList& tables) {
    return linkTables(node, true, tables);
}

HRESULT GetLinkTreeToTables(IQELinkNode* node, QETableList& tables) {
    return linkTables(node, false, tables);
}

bool AddUniqueField(QEFieldList& fields, IQEField* field) {
    return addUnique(fields, field);
}

bool AddUniqueTable(QETableList& tables, IQETable* table) {
    return addUnique(tables, table);
}

bool ContainsTable(const QETableList& tables, IQETable* table) {
    return contains(tables, table);
}
