/*
 * Holds the join tree of one dependency, finds the tables that tree reads and gathers the
 * condition that ties the dependency to its parent. Table collection walks the tree through the
 * shared records, while link trees and the replaced join tree are deep copies. The methods that
 * grow a container turn a failed allocation into E_OUTOFMEMORY, since they are noexcept.
 */
#include "qedependency.h"

#include "qeassert.h"
#include "qejointree.h"
#include "qesession.h"
#include "qetreedepth.h"

#include <new>

namespace {

HRESULT addTreeTables(IQEJoinNode* node, const QETableRecords& records, QETableRecordSet& tables,
                      int depth) {
    // The caller starts at depth 1. The bound turns a tree that contains itself into an error
    // instead of endless recursion.
    if (depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    for (auto getter : {&IQEJoinNode::get_FromTable, &IQEJoinNode::get_ToTable}) {
        if (CComPtr<IQETable> table = NodePart(*node, getter)) {
            const auto ref = records.find(table.p);
            if (!ref) {
                QE_ASSERT(false);
                return E_UNEXPECTED;
            }
            tables.insert(*ref);
        }
    }
    for (auto getter : {&IQEJoinNode::get_FromSubTree, &IQEJoinNode::get_ToSubTree}) {
        if (CComPtr<IQEJoinNode> subtree = NodePart(*node, getter))
            if (HRESULT hr = addTreeTables(subtree, records, tables, depth + 1); FAILED(hr))
                return hr;
    }
    return S_OK;
}

} // namespace

QEDependency::QEDependency(uint32_t dependencyId, CQESession* session,
                           const QETableRecords& tableRecords, DbLinkTreeNode* originNode,
                           IQEJoinNode* tree) noexcept
    : QEBase(session, false), id(dependencyId), origin(originNode), joinTree(tree),
      records(tableRecords) {}

QEDependency::~QEDependency() = default;

void QEDependency::getJoinTree(IQEJoinNode** tree) const noexcept {
    *tree = joinTree;
    // The plain pointer assignment above adds no reference, so the caller's is added by hand.
    // Going through p reaches AddRef directly, which the smart pointer's arrow operator hides.
    if (joinTree)
        joinTree.p->AddRef();
}

HRESULT QEDependency::getJoinTreeTables(QETableRecordSet& tables) const noexcept {
    try {
        tables.reserve(10);
        return joinTree ? addTreeTables(joinTree, records, tables, 1) : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

DbResult QEDependency::copyJoinTree() noexcept {
    CComPtr<IQEJoinNode> copy;
    const HRESULT hr = CopyJoinTree(*this, joinTree, &copy);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr))
        return DbErr_Unexpected;
    // Replaced only after the copy succeeded; on failure the dependency keeps its former tree.
    joinTree = copy;
    return DbErr_NoError;
}

HRESULT QEDependency::addDependsOn(uint32_t dependencyId) noexcept {
    try {
        dependsOn.push_back(dependencyId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Conditions nest to the left: after a, b and c the parent link is And(And(a, b), c). If the copy
// or the new node fails, the link held before stays.
HRESULT QEDependency::addParentLink(IQELinkNode* linkTree) noexcept {
    CComPtr<IQELinkNode> copy;
    HRESULT hr = CopyLinkTree(qeSession, linkTree, &copy);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr))
        return hr;
    if (!parentLink) {
        parentLink = copy;
        return S_OK;
    }
    CComPtr<IQELinkNode> conjunction;
    if (!qeSession || FAILED(qeSession->CreateLinkNode(&conjunction)) || !conjunction)
        return E_UNEXPECTED;
    conjunction->put_LinkOperator(QEAndLink);
    conjunction->put_FromSubTree(parentLink);
    conjunction->put_ToSubTree(copy);
    parentLink = conjunction;
    return S_OK;
}
