/* Helpers of the join tree: initialisers, copies and free helpers of its two node records, the
   builders, accessors and the depth-first walks, as C functions. C++ callers may use the
   member functions of DbLinkTreeNode and DbLinkCondition instead; DbLinkTreeNode_<name> and
   DbLinkCondition_<name> are the same operations.

   Each function but the initialisers, copies and free helpers takes a `context` it passes
   through unused, and returns 0, DbErr_EndOfData (the walk is finished),
   DbErr_JoinTreeNotWellFormed (801), DbErr_LinkConditionNotWellFormed (802),
   DbErr_OperandNotFieldOrScalar (803), DbErr_Unexpected (a join without a from side in the
   join walk), DbErr_OutOfMemory, or DbErr_InvalidArgument for a null node or out pointer.

   Walks write visit marks into the nodes: two walks over the same marks of one tree must not
   run at once, nor on two threads. `first...` starts a walk over, `next...` goes on.
   Table walk: the tables of the leaves, from side before to side. Join walk: the join nodes in
   post-order, the from side first, the start node last. Operator walk: the operator nodes of a
   condition in post-order. Field walk: the field operands, left before right, depth first;
   side DbLinkTreeNode_fromSide yields the left operands of each comparison, DbLinkTreeNode_toSide
   the right ones, DbLinkTreeNode_bothSides all. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_DBJOINTREE_H
#define ZXDB_SHARED_ZXDB_DBJOINTREE_H

#include "zxdb_shared/zxdb_jointree.h"
#include "zxdb_shared/zxdb_types.h"

/* What getFromSideKind and getToSideKind report: the side's node kind, DbLinkTreeNode_EmptyNode
   for a missing side, or this when the side cannot be read. */
enum { DbLinkTreeNode_NoSideKind = 3 };

/* resetVisits' `which`: the two side marks (table and field walks), or the node mark (join and
   operator walks). */
enum { DbLinkTree_SideVisits = 0, DbLinkTree_NodeVisits = 1 };

ZX_EXTERN_C_BEGIN

/* ---- Records --------------------------------------------------------------------------- */

/* An empty node. */
DbLinkTreeNode* InitDbLinkTreeNode(DbLinkTreeNode* memory);
/* An empty node with operator QEUnknownLink. */
DbLinkCondition* InitDbLinkCondition(DbLinkCondition* memory);
/* The node kind, the join type, the join sides (table leaves share their table records) and the
   link condition; marks, tags and reserved fields start at 0, and the copied condition has no
   ownerJoin. A table leaf copies as a leaf without a table. */
DbLinkTreeNode* CopyDbLinkTreeNode(DbLinkTreeNode* memory, const DbLinkTreeNode* source);
/* The node kind, the operator and the operands; a value operand that is neither a field nor a
   scalar is left out. A value leaf copies as a leaf without a value. */
DbLinkCondition* CopyDbLinkCondition(DbLinkCondition* memory, const DbLinkCondition* source);
/* The sides, the condition and the reserved pointer; the node record stays. */
void FreeDbLinkTreeNode(DbLinkTreeNode* node);
/* The operands, the value and the reserved pointer; the record stays. */
void FreeDbLinkCondition(DbLinkCondition* condition);

/* ---- Both node records (`node` is a DbLinkTreeNode or a DbLinkCondition) ---------------- */

/* The join type of a tree node, the link operator of a condition node. */
DbResult DbLinkTreeGetType(const void* node, uint32_t* outType, void* context);
DbResult DbLinkTreeSetType(void* node, uint32_t type, void* context);
DbResult DbLinkTreeGetTag(const void* node, uint64_t* outTag, void* context);
DbResult DbLinkTreeSetTag(void* node, uint64_t tag, void* context);

/* ---- Join tree nodes ------------------------------------------------------------------- */

DbResult DbLinkTreeNode_resetVisits(DbLinkTreeNode* node, uint32_t which, void* context);
DbResult DbLinkTreeNode_firstJoin(DbLinkTreeNode* root, DbLinkTreeNode** outNode, void* context);
DbResult DbLinkTreeNode_nextJoin(DbLinkTreeNode* root, DbLinkTreeNode** outNode, void* context);
DbResult DbLinkTreeNode_firstTable(DbLinkTreeNode* root, DbTableInfo** outTable, void* context);
DbResult DbLinkTreeNode_nextTable(DbLinkTreeNode* root, DbTableInfo** outTable, void* context);
DbResult DbLinkTreeNode_getLinkCondition(const DbLinkTreeNode* node, DbLinkCondition** outCondition,
                                         void* context);
DbResult DbLinkTreeNode_getToSide(const DbLinkTreeNode* node, DbLinkTreeNode** outSubtree,
                                  void* context);
DbResult DbLinkTreeNode_getFromSideKind(const DbLinkTreeNode* node, uint32_t* outKind,
                                        void* context);
DbResult DbLinkTreeNode_getToSideKind(const DbLinkTreeNode* node, uint32_t* outKind, void* context);
DbResult DbLinkTreeNode_getFromSideTable(const DbLinkTreeNode* node, DbTableInfo** outTable,
                                         void* context);
DbResult DbLinkTreeNode_getToSideTable(const DbLinkTreeNode* node, DbTableInfo** outTable,
                                       void* context);
/* The node becomes a join node and the subtree its side; what was there is replaced, not freed. */
DbResult DbLinkTreeNode_setFromSide(DbLinkTreeNode* node, DbLinkTreeNode* subtree, void* context);
DbResult DbLinkTreeNode_setToSide(DbLinkTreeNode* node, DbLinkTreeNode* subtree, void* context);
/* A new table leaf on a free side of the node, which becomes a join node. */
DbResult DbLinkTreeNode_addFromSideTable(DbLinkTreeNode* node, DbTableInfo* table, void* context);
DbResult DbLinkTreeNode_addToSideTable(DbLinkTreeNode* node, DbTableInfo* table, void* context);
/* Also sets the condition's ownerJoin; nothing is checked or freed. */
DbResult DbLinkTreeNode_setLinkCondition(DbLinkTreeNode* node, DbLinkCondition* condition,
                                         void* context);

/* ---- Link condition nodes -------------------------------------------------------------- */

DbResult DbLinkCondition_resetVisits(DbLinkCondition* condition, uint32_t which, void* context);
DbResult DbLinkCondition_firstNode(DbLinkCondition* condition, DbLinkCondition** outNode,
                                   void* context);
DbResult DbLinkCondition_nextNode(DbLinkCondition* condition, DbLinkCondition** outNode,
                                  void* context);
DbResult DbLinkCondition_nextField(DbLinkCondition* condition, DbFieldInfo** outField,
                                   uint32_t side, void* context);
/* The table of each field operand; 802 for a field without a table. */
DbResult DbLinkCondition_firstFieldTable(DbLinkCondition* condition, DbTableInfo** outTable,
                                         uint32_t side, void* context);
DbResult DbLinkCondition_nextFieldTable(DbLinkCondition* condition, DbTableInfo** outTable,
                                        uint32_t side, void* context);
/* A free operand of an empty or operator node becomes the subtree. */
DbResult DbLinkCondition_setLeft(DbLinkCondition* condition, DbLinkCondition* subtree,
                                 void* context);
DbResult DbLinkCondition_setRight(DbLinkCondition* condition, DbLinkCondition* subtree,
                                  void* context);
/* A new value leaf owning `value` on a free operand; on failure the value stays the caller's. */
DbResult DbLinkCondition_addLeftValue(DbLinkCondition* condition, DbValue* value, void* context);
DbResult DbLinkCondition_addRightValue(DbLinkCondition* condition, DbValue* value, void* context);

ZX_EXTERN_C_END

#endif
