/* The join tree of a query definition: join nodes over table leaves, each join carrying a
   link condition that is itself a tree of operators over field and value operands. */
#ifndef ZXDB_SHARED_ZXDB_JOINTREE_H
#define ZXDB_SHARED_ZXDB_JOINTREE_H

#include "zxdb_shared/zxdb_types.h"

/* DbLinkTreeNode.nodeKind */
enum { DbLinkTreeNode_JoinNode = 0, DbLinkTreeNode_TableNode = 1, DbLinkTreeNode_EmptyNode = 2 };

/* DbLinkCondition.nodeKind */
enum {
    DbLinkCondition_OperatorNode = 0,
    DbLinkCondition_ValueNode = 1,
    DbLinkCondition_EmptyNode = 2
};

/* Side selectors of the tree and condition walks: the from side (left operands), the to side
   (right operands), or both. */
enum { DbLinkTreeNode_bothSides = 0, DbLinkTreeNode_fromSide = 1, DbLinkTreeNode_toSide = 2 };

/* Well formed: a join node has a from side (its to side may be missing), each side is a join
   node or a table leaf; an operator node has both operands. The visit marks are written by the
   walks, so two walks over the same marks of one tree must not run at once. */
struct DbLinkTreeNode {
    uint32_t size;                  /* 88 */
    uint32_t joinType;              /* QEJoinTypeEnum of a join node; 0 */
    DbLinkTreeNode* fromSide;       /* owned */
    DbLinkTreeNode* toSide;         /* owned */
    DbTableInfo* table;             /* of a table leaf; not owned */
    void* reserved1;                /* the engine never sets it; freed with the node when set */
    DbLinkCondition* linkCondition; /* owned */
    DbLinkTreeNode* parent;         /* not owned; null at the root */
    uint16_t fromSideVisited;
    uint16_t toSideVisited;
    uint16_t joinVisited;
    uint32_t nodeKind; /* DbLinkTreeNode_...; 2 */
    uint64_t tag;      /* the builder's own; drivers do not touch it */
    uint16_t reserved2;
#ifdef __cplusplus
    /* The helpers of the driver-support library, each also a C function
       DbLinkTreeNode_<name>(node, ...) in zxdb_dbjointree.h. `context` is passed through
       unused. Results: 0, DbErr_EndOfData at the end of a walk, DbErr_JoinTreeNotWellFormed,
       DbErr_Unexpected for a join without a from side in the join walk, DbErr_OutOfMemory. */
    DbResult resetVisits(uint32_t which, void* context);
    DbResult firstJoin(DbLinkTreeNode** outNode, void* context);
    DbResult nextJoin(DbLinkTreeNode** outNode, void* context);
    DbResult firstTable(DbTableInfo** outTable, void* context);
    DbResult nextTable(DbTableInfo** outTable, void* context);
    DbResult getLinkCondition(DbLinkCondition** outCondition, void* context) const;
    DbResult getToSide(DbLinkTreeNode** outSubtree, void* context) const;
    DbResult getFromSideKind(uint32_t* outKind, void* context) const;
    DbResult getToSideKind(uint32_t* outKind, void* context) const;
    DbResult getFromSideTable(DbTableInfo** outTable, void* context) const;
    DbResult getToSideTable(DbTableInfo** outTable, void* context) const;
    DbResult setFromSide(DbLinkTreeNode* subtree, void* context);
    DbResult setToSide(DbLinkTreeNode* subtree, void* context);
    DbResult addFromSideTable(DbTableInfo* sideTable, void* context);
    DbResult addToSideTable(DbTableInfo* sideTable, void* context);
    DbResult setLinkCondition(DbLinkCondition* condition, void* context);
#endif
};

struct DbLinkCondition {
    uint32_t size;          /* 80 */
    uint32_t linkOperator;  /* QELinkOperatorEnum of an operator node; 4096 */
    DbLinkCondition* left;  /* owned */
    DbLinkCondition* right; /* owned */
    DbValue* value; /* of a value leaf, owned: a field (kind 4, whose table names the operand's
                       table) or a scalar (kind 1) */
    void* reserved; /* freed with the node when set */
    DbLinkCondition* parent;   /* not owned; null at the root */
    DbLinkTreeNode* ownerJoin; /* the join whose condition this is; root only, not owned */
    uint16_t leftVisited;
    uint16_t rightVisited;
    uint16_t nodeVisited;
    uint32_t nodeKind; /* DbLinkCondition_...; 2 */
    uint64_t tag;      /* the caller's own */
#ifdef __cplusplus
    /* The helpers of the driver-support library, each also a C function
       DbLinkCondition_<name>(condition, ...) in zxdb_dbjointree.h. `context` is passed through
       unused. Results: 0, DbErr_EndOfData at the end of a walk, DbErr_LinkConditionNotWellFormed,
       DbErr_OperandNotFieldOrScalar, DbErr_OutOfMemory. */
    DbResult resetVisits(uint32_t which, void* context);
    DbResult firstNode(DbLinkCondition** outNode, void* context);
    DbResult nextNode(DbLinkCondition** outNode, void* context);
    DbResult nextField(DbFieldInfo** outField, uint32_t side, void* context);
    DbResult firstFieldTable(DbTableInfo** outTable, uint32_t side, void* context);
    DbResult nextFieldTable(DbTableInfo** outTable, uint32_t side, void* context);
    DbResult setLeft(DbLinkCondition* subtree, void* context);
    DbResult setRight(DbLinkCondition* subtree, void* context);
    DbResult addLeftValue(DbValue* operand, void* context);
    DbResult addRightValue(DbValue* operand, void* context);
#endif
};

ZXDB_ASSERT_SIZE(DbLinkTreeNode, 88);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, joinType, 4);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, fromSide, 8);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, toSide, 16);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, table, 24);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, reserved1, 32);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, linkCondition, 40);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, parent, 48);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, fromSideVisited, 56);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, toSideVisited, 58);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, joinVisited, 60);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, nodeKind, 64);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, tag, 72);
ZXDB_ASSERT_OFFSET(DbLinkTreeNode, reserved2, 80);

ZXDB_ASSERT_SIZE(DbLinkCondition, 80);
ZXDB_ASSERT_OFFSET(DbLinkCondition, linkOperator, 4);
ZXDB_ASSERT_OFFSET(DbLinkCondition, left, 8);
ZXDB_ASSERT_OFFSET(DbLinkCondition, right, 16);
ZXDB_ASSERT_OFFSET(DbLinkCondition, value, 24);
ZXDB_ASSERT_OFFSET(DbLinkCondition, reserved, 32);
ZXDB_ASSERT_OFFSET(DbLinkCondition, parent, 40);
ZXDB_ASSERT_OFFSET(DbLinkCondition, ownerJoin, 48);
ZXDB_ASSERT_OFFSET(DbLinkCondition, leftVisited, 56);
ZXDB_ASSERT_OFFSET(DbLinkCondition, rightVisited, 58);
ZXDB_ASSERT_OFFSET(DbLinkCondition, nodeVisited, 60);
ZXDB_ASSERT_OFFSET(DbLinkCondition, nodeKind, 64);
ZXDB_ASSERT_OFFSET(DbLinkCondition, tag, 72);

#endif
