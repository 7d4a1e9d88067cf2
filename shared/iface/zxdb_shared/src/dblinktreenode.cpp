// DbLinkTreeNode: join nodes, table leaves and empty nodes of a join tree; builders, accessors,
// the join walk and the table walk.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbjointree.h"

#include <initializer_list>

namespace {

using Side = DbLinkTreeNode* DbLinkTreeNode::*;

// The node is dereferenced without a test, so callers check a side for null first. An empty side
// is a null pointer, while an empty node has a kind of its own and passes neither this test nor
// isTable.
bool isJoin(const DbLinkTreeNode* node) {
    return node->nodeKind == DbLinkTreeNode_JoinNode;
}

bool isTable(const DbLinkTreeNode* node) {
    return node->nodeKind == DbLinkTreeNode_TableNode;
}

// The output is preset to the no-side kind, so a call on a node that is not a join leaves a
// defined value behind. An absent side is a success and yields DbLinkTreeNode_EmptyNode.
DbResult sideKind(const DbLinkTreeNode* node, Side side, uint32_t* outKind) {
    if (outKind == nullptr)
        return DbErr_InvalidArgument;
    *outKind = DbLinkTreeNode_NoSideKind;
    if (!isJoin(node))
        return DbErr_JoinTreeNotWellFormed;
    const DbLinkTreeNode* subtree = node->*side;
    if (subtree == nullptr) {
        *outKind = DbLinkTreeNode_EmptyNode;
        return DbErr_NoError;
    }
    // A side that is present must be a join or a table; a child that is still an empty node makes
    // the tree malformed.
    if (!isJoin(subtree) && !isTable(subtree))
        return DbErr_JoinTreeNotWellFormed;
    *outKind = subtree->nodeKind;
    return DbErr_NoError;
}

// Success with a null table means that the side is empty. A join on that side is an error, not a
// missing table.
DbResult sideTable(const DbLinkTreeNode* node, Side side, DbTableInfo** outTable) {
    if (outTable == nullptr)
        return DbErr_InvalidArgument;
    *outTable = nullptr;
    if (!isJoin(node))
        return DbErr_JoinTreeNotWellFormed;
    const DbLinkTreeNode* subtree = node->*side;
    if (subtree == nullptr)
        return DbErr_NoError;
    if (!isTable(subtree))
        return DbErr_JoinTreeNotWellFormed;
    *outTable = subtree->table;
    return DbErr_NoError;
}

// Attaching a side turns an empty node into a join, even when the subtree is null. The node then
// owns the subtree, because FreeDbLinkTreeNode frees it, so one subtree must not hang under two
// nodes. Unlike addSideTable, this accepts an occupied side and does not release what was there.
DbResult setSide(DbLinkTreeNode* node, Side side, DbLinkTreeNode* subtree) {
    if (isTable(node))
        return DbErr_JoinTreeNotWellFormed;
    node->nodeKind = DbLinkTreeNode_JoinNode;
    node->*side = subtree;
    if (subtree != nullptr)
        subtree->parent = node;
    return DbErr_NoError;
}

DbResult addSideTable(DbLinkTreeNode* node, Side side, DbTableInfo* table) {
    if (isTable(node))
        return DbErr_JoinTreeNotWellFormed;
    // The kind changes before the side is tested, so an empty node is a join afterwards even when
    // the side is occupied or the allocation fails.
    node->nodeKind = DbLinkTreeNode_JoinNode;
    if (node->*side != nullptr)
        return DbErr_JoinTreeNotWellFormed;
    // The zeroed memory gives the leaf null sides and no condition, which FreeDbLinkTreeNode
    // relies on when it later frees the leaf.
    auto* leaf = static_cast<DbLinkTreeNode*>(std::calloc(1, sizeof(DbLinkTreeNode)));
    if (leaf == nullptr)
        return DbErr_OutOfMemory;
    leaf->size = sizeof(DbLinkTreeNode);
    leaf->nodeKind = DbLinkTreeNode_TableNode;
    leaf->table = table;
    leaf->parent = node;
    node->*side = leaf;
    return DbErr_NoError;
}

// One side of the table walk at `node`: 0 with a table, or the end of that side.
DbResult walkTableSide(DbLinkTreeNode* node, Side side, uint16_t DbLinkTreeNode::*visited,
                       DbTableInfo** outTable, void* context) {
    DbLinkTreeNode* subtree = node->*side;
    if (subtree == nullptr) {
        node->*visited = 1;
        return DbErr_EndOfData;
    }
    if (isTable(subtree)) {
        node->*visited = 1;
        *outTable = subtree->table;
        return DbErr_NoError;
    }
    if (!isJoin(subtree))
        return DbErr_JoinTreeNotWellFormed;
    // The end of a subtree, or an error inside it, only ends that side.
    if (subtree->nextTable(outTable, context) == DbErr_NoError)
        return DbErr_NoError;
    // A join side stays unmarked while its subtree still yields tables, so that the next call
    // descends into it again. Null sides and tables are marked at once, since they have nothing
    // more to give.
    node->*visited = 1;
    return DbErr_EndOfData;
}

} // namespace

// The table walk and the join walk keep separate marks, so restarting one does not disturb the
// other. The marks live in the nodes, so two walks of the same kind over one tree share their
// progress.
DbResult DbLinkTreeNode::resetVisits(uint32_t which, void* context) {
    if (which == DbLinkTree_SideVisits) {
        fromSideVisited = 0;
        toSideVisited = 0;
    } else {
        joinVisited = 0;
    }
    if (!isJoin(this))
        return DbErr_JoinTreeNotWellFormed;
    for (DbLinkTreeNode* subtree : {fromSide, toSide}) {
        // Table leaves need no reset, because both walks set their marks on join nodes.
        if (subtree == nullptr || isTable(subtree))
            continue;
        if (!isJoin(subtree))
            return DbErr_JoinTreeNotWellFormed;
        if (const DbResult result = subtree->resetVisits(which, context); result != DbErr_NoError)
            return result;
    }
    return DbErr_NoError;
}

DbResult DbLinkTreeNode::firstJoin(DbLinkTreeNode** outNode, void* context) {
    // A reset that stops at a malformed side leaves the rest to nextJoin, which reports it.
    resetVisits(DbLinkTree_NodeVisits, context);
    return nextJoin(outNode, context);
}

// Returns joins bottom-up, from side before to side. Each call starts again at this node and finds
// its place by the marks. For a join A with join B (tables t1, t2) on its from side and table t3
// on its to side, the calls give B, then A, then the end of data.
DbResult DbLinkTreeNode::nextJoin(DbLinkTreeNode** outNode, void*) {
    if (outNode == nullptr)
        return DbErr_InvalidArgument;
    if (joinVisited != 0)
        return DbErr_EndOfData;
    DbLinkTreeNode* current = this;
    for (;;) {
        if (!isJoin(current))
            return DbErr_JoinTreeNotWellFormed;
        DbLinkTreeNode* from = current->fromSide;
        // A join without a from side is reported as unexpected, whereas a null to side is accepted
        // further down.
        if (from == nullptr) {
            ZXDB_REPORT("FALSE", "dbjointree");
            return DbErr_Unexpected;
        }
        if (!isJoin(from) && !isTable(from))
            return DbErr_JoinTreeNotWellFormed;
        if (isJoin(from) && from->joinVisited == 0) {
            current = from;
            continue;
        }
        DbLinkTreeNode* to = current->toSide;
        // The from side is finished at this point, so once the to side has no unvisited join
        // either, the current join is the next result.
        if (to == nullptr || isTable(to) || (isJoin(to) && to->joinVisited != 0)) {
            current->joinVisited = 1;
            *outNode = current;
            return DbErr_NoError;
        }
        if (!isJoin(to))
            return DbErr_JoinTreeNotWellFormed;
        current = to;
    }
}

// The result of the reset is not used, because nextTable checks the kinds of the nodes it reaches.
DbResult DbLinkTreeNode::firstTable(DbTableInfo** outTable, void* context) {
    resetVisits(DbLinkTree_SideVisits, context);
    return nextTable(outTable, context);
}

// Returns tables from left to right. With join B (t1, t2) on the from side and t3 on the to side,
// the first two calls go through B and give t1 and t2. In the third, B reports its end, the from
// side is marked, and the same call goes on to t3.
DbResult DbLinkTreeNode::nextTable(DbTableInfo** outTable, void* context) {
    if (outTable == nullptr)
        return DbErr_InvalidArgument;
    if (fromSideVisited == 0) {
        if (!isJoin(this))
            return DbErr_JoinTreeNotWellFormed;
        const DbResult result = walkTableSide(this, &DbLinkTreeNode::fromSide,
                                              &DbLinkTreeNode::fromSideVisited, outTable, context);
        // The end of the from side moves the walk on to the to side; a table found or a malformed
        // from side goes straight back to the caller.
        if (result != DbErr_EndOfData)
            return result;
    }
    if (toSideVisited != 0)
        return DbErr_EndOfData;
    if (!isJoin(this))
        return DbErr_JoinTreeNotWellFormed;
    return walkTableSide(this, &DbLinkTreeNode::toSide, &DbLinkTreeNode::toSideVisited, outTable,
                         context);
}

// The condition stays owned by the node. The kind is not checked, so a node without a condition
// gives null and success.
DbResult DbLinkTreeNode::getLinkCondition(DbLinkCondition** outCondition, void*) const {
    if (outCondition == nullptr)
        return DbErr_InvalidArgument;
    *outCondition = linkCondition;
    return DbErr_NoError;
}

// A null subtree with success means an empty to side. The returned subtree still belongs to this
// node.
DbResult DbLinkTreeNode::getToSide(DbLinkTreeNode** outSubtree, void*) const {
    if (outSubtree == nullptr)
        return DbErr_InvalidArgument;
    if (!isJoin(this))
        return DbErr_JoinTreeNotWellFormed;
    *outSubtree = toSide;
    return DbErr_NoError;
}

DbResult DbLinkTreeNode::getFromSideKind(uint32_t* outKind, void*) const {
    return sideKind(this, &DbLinkTreeNode::fromSide, outKind);
}

DbResult DbLinkTreeNode::getToSideKind(uint32_t* outKind, void*) const {
    return sideKind(this, &DbLinkTreeNode::toSide, outKind);
}

DbResult DbLinkTreeNode::getFromSideTable(DbTableInfo** outTable, void*) const {
    return sideTable(this, &DbLinkTreeNode::fromSide, outTable);
}

DbResult DbLinkTreeNode::getToSideTable(DbTableInfo** outTable, void*) const {
    return sideTable(this, &DbLinkTreeNode::toSide, outTable);
}

DbResult DbLinkTreeNode::setFromSide(DbLinkTreeNode* subtree, void*) {
    return setSide(this, &DbLinkTreeNode::fromSide, subtree);
}

DbResult DbLinkTreeNode::setToSide(DbLinkTreeNode* subtree, void*) {
    return setSide(this, &DbLinkTreeNode::toSide, subtree);
}

// The new leaf points to the caller's table and does not own it; freeing the tree leaves the table
// alone.
DbResult DbLinkTreeNode::addFromSideTable(DbTableInfo* sideTable, void*) {
    return addSideTable(this, &DbLinkTreeNode::fromSide, sideTable);
}

DbResult DbLinkTreeNode::addToSideTable(DbTableInfo* sideTable, void*) {
    return addSideTable(this, &DbLinkTreeNode::toSide, sideTable);
}

// The node takes over the condition, which FreeDbLinkTreeNode frees, and the condition gets a link
// back to its join.
DbResult DbLinkTreeNode::setLinkCondition(DbLinkCondition* condition, void*) {
    linkCondition = condition;
    if (condition != nullptr)
        condition->ownerJoin = this;
    return DbErr_NoError;
}

// A new node is empty until setSide or addSideTable makes it a join.
extern "C" DbLinkTreeNode* InitDbLinkTreeNode(DbLinkTreeNode* memory) {
    zxdb::freshRecord(memory);
    memory->nodeKind = DbLinkTreeNode_EmptyNode;
    return memory;
}

namespace {

// Expects a fresh join whose sides are null. Adding a table can then fail for lack of memory
// alone, which is why no other result is checked. A child that is neither table nor join is left
// out of the copy.
void copySides(DbLinkTreeNode* memory, const DbLinkTreeNode* source) {
    struct SideCopy {
        Side side;
        DbResult (DbLinkTreeNode::*addTable)(DbTableInfo*, void*);
    };
    static constexpr SideCopy kSides[] = {
        {&DbLinkTreeNode::fromSide, &DbLinkTreeNode::addFromSideTable},
        {&DbLinkTreeNode::toSide, &DbLinkTreeNode::addToSideTable}};
    for (const SideCopy& copy : kSides) {
        const DbLinkTreeNode* subtree = source->*copy.side;
        if (subtree == nullptr)
            continue;
        if (isTable(subtree)) {
            // Tables are shared with the source, not copied.
            if ((memory->*copy.addTable)(subtree->table, nullptr) == DbErr_OutOfMemory)
                throw std::bad_alloc();
        } else if (isJoin(subtree)) {
            // The copy recurses through CopyDbLinkTreeNode, and setSide then points the new
            // child's parent at the copy instead of the source.
            DbLinkTreeNode* node = zxdb::heap::newCopy(subtree, CopyDbLinkTreeNode);
            setSide(memory, copy.side, node);
        }
    }
}

} // namespace

// The parent and the visit marks are not taken from the source, so the copy is a root until the
// caller attaches it.
extern "C" DbLinkTreeNode* CopyDbLinkTreeNode(DbLinkTreeNode* memory,
                                              const DbLinkTreeNode* source) {
    InitDbLinkTreeNode(memory);
    if (source == nullptr)
        return memory;
    memory->nodeKind = source->nodeKind;
    memory->joinType = source->joinType;
    // FreeDbLinkTreeNode serves as the clean-up of a half-filled copy; it can do so because it
    // tests each side and the condition for null.
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            if (isJoin(source))
                copySides(memory, source);
            // The copied condition records no owning join.
            if (source->linkCondition != nullptr)
                memory->linkCondition =
                    zxdb::heap::newCopy(source->linkCondition, CopyDbLinkCondition);
        },
        FreeDbLinkTreeNode);
}

// Frees what the node owns but not the node's own record, which may be the caller's storage. Child
// records are released by the loop, after their contents.
extern "C" void FreeDbLinkTreeNode(DbLinkTreeNode* node) {
    if (node == nullptr)
        return;
    for (DbLinkTreeNode** subtree : {&node->fromSide, &node->toSide}) {
        if (*subtree != nullptr) {
            FreeDbLinkTreeNode(*subtree);
            zxdb::heap::release(*subtree);
        }
    }
    if (node->linkCondition != nullptr) {
        FreeDbLinkCondition(node->linkCondition);
        zxdb::heap::release(node->linkCondition);
    }
    zxdb::heap::release(node->reserved1);
}
