// The query nodes of a cross-data graph: one node per dependency that needs tables, each with the
// tables it needs, the connection they are read from, its own join tree reduced to those tables,
// and the condition and join type that attach it to the node of the dependency it depends on.
#include "makedblinktree.h"
#include "qeassert.h"
#include "qedependencygraph.h"
#include "qejointree.h"
#include "qequerynode.h"
#include "qeconnection.h"
#include "qesession.h"

#include "dbrecord.h"

#include <algorithm>
#include <memory>
#include <new>

// Each new node waits in unadoptedNodes until adoptNode hands it to the tree under root, so at any
// moment a node has one owner. The first dependency with tables supplies the root; the trees of
// later, unrelated dependencies become children of it. A failure ends the loop but leaves in root
// what was already attached. With no dependencies the result of Finish is returned and root is
// untouched.
DbResult QEDependencyGraph::BuildQueryNodes(CQEQueryNode*& root, const QETableRecordSet& S,
                                            DbErrorInfo*& chain) noexcept {
    DbResult result = Finish(S, chain);
    if (dependencies.empty())
        return result;
    try {
        result = DbErr_NoError;
        for (const auto& dependency : dependencies) {
            if (!dependency) {
                QE_ASSERT(false);
                result = DbErr_Unexpected;
                break;
            }
            // The loop makes no node for a dependency without tables, but QueryNodeFor can still
            // make one when another dependency depends on it.
            if (dependency->tablesNeeded.empty())
                continue;
            // A table dependency has no tree to copy.
            if (doingXData && dependency->joinTree) {
                result = dependency->copyJoinTree();
                if (result != DbErr_NoError) {
                    QE_ASSERT(false);
                    break;
                }
            }
            CQEQueryNode* node = nullptr;
            bool attached = false;
            result = QueryNodeFor(dependency.get(), node, attached, chain, 0);
            if (result != DbErr_NoError || !node) {
                QE_ASSERT(false);
                if (result == DbErr_NoError)
                    result = DbErr_Unexpected;
                break;
            }
            // The node, or the node it was attached below, is the root or joins it as a child
            // (a node attached below another or already the root's child is in the tree).
            CQEQueryNode* top = node;
            // If A depends on B and B on C, the round for A makes all three nodes and climbs from
            // A to C, which becomes the root. The rounds for B and C then climb to the same C and
            // add nothing.
            while (top->getParent())
                top = top->getParent();
            if (!root)
                root = adoptNode(top);
            else if (top != root)
                root->addChildNode(adoptNode(top));
            (void)attached;
        }
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
        result = DbErr_OutOfMemory;
    }
    // Runs after success and failure alike, so that a node which never reached the tree is deleted
    // and no dependency keeps a pointer to it.
    discardUnadoptedNodes();
    return result;
}

// Gives the dependency's node, making it on first use, and hangs it below the node of the
// dependency it depends on, which is made by recursion in the same way. The depth limit rests on
// the fact that a chain cannot be longer than the number of dependencies.
DbResult QEDependencyGraph::QueryNodeFor(QEDependency* dependency, CQEQueryNode*& node,
                                         bool& attached, DbErrorInfo*& chain, size_t depth) {
    node = nullptr;
    attached = false;
    if (!dependency || depth > dependencies.size()) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    // A node made earlier was attached when it was made, so it comes back with attached false even
    // if it has a parent.
    if (dependency->queryNode) {
        node = dependency->queryNode;
        return DbErr_NoError;
    }
    if (DbResult made = MakeQueryNode(*dependency, node, chain); made != DbErr_NoError)
        return made;
    if (!node) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    if (dependency->dependsOn.size() > 1) {
        // A node can be read below one other node only.
        QE_ASSERT(false);
        AddCannotRunRecord(chain, qeSession);
        // The node made above is already recorded in the dependency; it is still in
        // unadoptedNodes, so discardUnadoptedNodes deletes it and clears that pointer.
        return kDbErrCannotRunDependency;
    }
    if (dependency->dependsOn.size() == 1) {
        QEDependency* parentDependency = GetDependency(dependency->dependsOn.front());
        CQEQueryNode* parentNode = nullptr;
        bool parentAttached = false;
        if (DbResult found = QueryNodeFor(parentDependency, parentNode, parentAttached, chain,
                                          depth + 1);
            found != DbErr_NoError)
            return found;
        if (!parentNode)
            return DbErr_NoError;
        // The parent may itself still be unadopted at this point. The child then belongs to the
        // parent, and both go if the parent is discarded.
        parentNode->addChildNode(adoptNode(node));
        parentNode->setChildLookupOrder(dependency->parentJoinType);
        attached = true;
    }
    return DbErr_NoError;
}

// The node stays in a local unique_ptr until every step has passed, so an early return deletes it
// and leaves dependency.queryNode null.
DbResult QEDependencyGraph::MakeQueryNode(QEDependency& dependency, CQEQueryNode*& made,
                                          DbErrorInfo*& chain) {
    made = dependency.queryNode;
    if (made)
        return DbErr_NoError;
    auto node = std::make_unique<CQEQueryNode>();
    if (FAILED(node->init(qeSession)))
        return DbErr_Unexpected;
    // The reduction below can put another tree in this local pointer without changing which tree
    // dependency.joinTree points to.
    CComPtr<IQEJoinNode> tree = dependency.joinTree;
    IQETable* lastTable = nullptr;
    for (const QETableRecordRef& ref : dependency.tablesNeeded) {
        IQETable* table = records.tableOf(ref);
        if (!table || FAILED(node->addTable(table))) {
            QE_ASSERT(false);
            return DbErr_Unexpected;
        }
        lastTable = table;
    }
    // The last needed table alone decides the connection. Without a session or a match none is set
    // here.
    if (qeSession && lastTable)
        if (CQEConnection* connection = qeSession->findConnectionOfTable(lastTable))
            node->setConnection(static_cast<IQEConnection*>(connection));
    node->setQueryTypeFromTables();
    if (tree) {
        if (DbResult reduced = reduceToNeededTables(dependency, tree, chain);
            reduced != DbErr_NoError)
            return reduced;
    }
    if (tree && FAILED(node->setJoinInfo(tree)))
        return DbErr_Unexpected;
    node->setParentLink(dependency.parentLink);
    node->setJoinTypeWithParent(dependency.parentJoinType);
    made = node.get();
    dependency.queryNode = made;
    // From here unadoptedNodes owns the node; made and dependency.queryNode only borrow it.
    unadoptedNodes.push_back(std::move(node));
    return DbErr_NoError;
}

// Turns the join tree back into a link tree, builds a second graph from it, marks the needed
// tables there and takes the join tree of that graph's root dependency. The steps depend on each
// other in this order.
DbResult QEDependencyGraph::reduceToNeededTables(const QEDependency& dependency,
                                                 CComPtr<IQEJoinNode>& tree,
                                                 DbErrorInfo*& chain) {
    if (FAILED(SimplifyJoinTree(tree)))
        return DbErr_Unexpected;
    // The nested graph gets this graph's records, so the references in tablesNeeded name the same
    // tables in both.
    QEDependencyGraph nested(qeSession, false, records, false);
    DbRecordPtr<DbLinkTreeNode> driverTree = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
    if (!driverTree)
        return DbErr_OutOfMemory;
    if (FAILED(MakeDbLinkTree(tree, *driverTree, *this, records.tableMap())))
        return DbErr_Unexpected;
    if (DbResult built = nested.Build(driverTree.get(), chain); built != DbErr_NoError)
        return built;
    if (DbResult marked = nested.MarkNeeded(dependency.tablesNeeded, chain);
        marked != DbErr_NoError)
        return marked;
    if (DbResult finished = nested.Finish(dependency.tablesNeeded, chain);
        finished != DbErr_NoError)
        return finished;
    QEDependency* rootDependency = nested.GetDependency(nested.RootFor(dependency.tablesNeeded));
    if (!rootDependency)
        return DbErr_Unexpected;
    // The smart pointer takes its own reference, so the tree outlives the nested graph.
    tree = rootDependency->joinTree;
    return DbErr_NoError;
}

// Gives up ownership without deleting; the caller must pass the returned pointer on to a new
// owner. A node that is not in the list is returned unchanged.
CQEQueryNode* QEDependencyGraph::adoptNode(CQEQueryNode* node) noexcept {
    const auto at = std::find_if(unadoptedNodes.begin(), unadoptedNodes.end(),
                                 [node](const auto& held) { return held.get() == node; });
    if (at != unadoptedNodes.end()) {
        at->release();
        unadoptedNodes.erase(at);
    }
    return node;
}

namespace {

// A node counts as part of its own subtree, and a null node is in none, so a dependency without a
// node is passed over.
bool inSubtree(const CQEQueryNode* node, const CQEQueryNode* top) noexcept {
    for (; node; node = node->getParent())
        if (node == top)
            return true;
    return false;
}

} // namespace

void QEDependencyGraph::discardUnadoptedNodes() noexcept {
    // The dependencies forget the nodes deleted with each unadopted subtree.
    for (const auto& held : unadoptedNodes)
        for (const auto& dependency : dependencies)
            if (dependency && inSubtree(dependency->queryNode, held.get()))
                dependency->queryNode = nullptr;
    // Must come after the loop, which walks the parent pointers of the nodes deleted here.
    unadoptedNodes.clear();
}
