/*
 * Stores one node of a join tree: a table or subtree for each side, the link condition, the join
 * type and the enforcement. It keeps what it is given without checks, so the rules between these
 * values are up to the code that builds the tree, such as QEJoinGraph.
 */
#include "qejoinnode.h"

#include "qecollectioncreate.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"

namespace {

constexpr const char* kSourceFile = "QEJoinNode";

} // namespace

HRESULT CQEJoinNode::CreateInstance(CQEJoinNode** ppNode, CQESession* session) noexcept {
    // The session set here is the one the getters raise their errors with.
    return CreateQECollection(ppNode, session, kSourceFile, [session](CQEJoinNode& made) {
        return made.setQESession(session, true);
    });
}

// An absent part gives null and E_FAIL but raises no error, since it is a normal state: a side
// that holds a subtree need not have a table.
template <class I>
HRESULT CQEJoinNode::getPart(I* held, I** out) const noexcept {
    if (!out)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *out = held;
    if (!held)
        return E_FAIL;
    held->AddRef();
    return S_OK;
}

HRESULT CQEJoinNode::get_JoinType(QEJoinTypeEnum* pJoinType) {
    if (!pJoinType)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    SetEnumNumber(pJoinType, joinType);
    return S_OK;
}

HRESULT CQEJoinNode::put_JoinType(QEJoinTypeEnum value) {
    joinType = EnumNumber(value);
    return S_OK;
}

HRESULT CQEJoinNode::get_FromTable(IQETable** ppTable) {
    return getPart(fromTable.p, ppTable);
}

HRESULT CQEJoinNode::put_FromTable(IQETable* table) {
    // Replaces the reference held before; null clears it. A subtree on the same side stays.
    fromTable = table;
    return S_OK;
}

HRESULT CQEJoinNode::get_ToTable(IQETable** ppTable) {
    return getPart(toTable.p, ppTable);
}

HRESULT CQEJoinNode::put_ToTable(IQETable* table) {
    toTable = table;
    return S_OK;
}

HRESULT CQEJoinNode::get_FromSubTree(IQEJoinNode** ppNode) {
    return getPart(fromSubTree.p, ppNode);
}

HRESULT CQEJoinNode::put_FromSubTree(IQEJoinNode* node) {
    fromSubTree = node;
    return S_OK;
}

HRESULT CQEJoinNode::get_ToSubTree(IQEJoinNode** ppNode) {
    return getPart(toSubTree.p, ppNode);
}

HRESULT CQEJoinNode::put_ToSubTree(IQEJoinNode* node) {
    toSubTree = node;
    return S_OK;
}

HRESULT CQEJoinNode::get_Links(IQELinkNode** ppLinks) {
    return getPart(links.p, ppLinks);
}

HRESULT CQEJoinNode::put_Links(IQELinkNode* newLinks) {
    // The old condition is released here, so a caller that extends it must first put it inside the
    // new one, as ApplyLinkToJoin does.
    links = newLinks;
    return S_OK;
}

HRESULT CQEJoinNode::get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) {
    if (!pEnforceJoin)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    SetEnumNumber(pEnforceJoin, enforceJoin);
    return S_OK;
}

HRESULT CQEJoinNode::put_EnforceJoin(QETableJoinEnforcedEnum value) {
    enforceJoin = EnumNumber(value);
    return S_OK;
}
