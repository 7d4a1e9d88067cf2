// Join trees: builders, accessors, the table, join, operator and field walks with their result
// codes, copies and releases.
#include "support_testing.h"

namespace {

using zxdbtest::AssertionLog;

constexpr DbResult kEnd = DbErr_EndOfData;
constexpr DbResult kTree = DbErr_JoinTreeNotWellFormed;
constexpr DbResult kCondition = DbErr_LinkConditionNotWellFormed;

// Nodes given to a tree are released along with it, so they must come from malloc and not from the
// stack.
DbLinkTreeNode* newNode() {
    return InitDbLinkTreeNode(static_cast<DbLinkTreeNode*>(std::malloc(sizeof(DbLinkTreeNode))));
}

// Allocated like a join node, for the same reason. The operator is set through the same call that
// sets a join's type.
DbLinkCondition* newCondition(uint32_t linkOperator) {
    auto* node =
        InitDbLinkCondition(static_cast<DbLinkCondition*>(std::malloc(sizeof(DbLinkCondition))));
    DbLinkTreeSetType(node, linkOperator, nullptr);
    return node;
}

// A root whose tree is released at the end of the scope.
struct Tree {
    Tree() { InitDbLinkTreeNode(&root); }
    // Releases what hangs below the root but not the root itself, which is a member here. The
    // release must therefore leave the node in a state in which it can be released again, as one
    // test does so by hand first.
    ~Tree() { FreeDbLinkTreeNode(&root); }
    // A copied holder would own the same sides, and they would be freed twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    DbLinkTreeNode root;
};

// The same kind of holder for a link condition, with the operator of its root chosen at
// construction.
struct Condition {
    explicit Condition(uint32_t linkOperator) {
        InitDbLinkCondition(&root);
        DbLinkTreeSetType(&root, linkOperator, nullptr);
    }
    ~Condition() { FreeDbLinkCondition(&root); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    DbLinkCondition root;
};

// The tables of a full table walk, and the result that ended it.
std::vector<DbTableInfo*> tableWalk(DbLinkTreeNode* root, DbResult* end) {
    std::vector<DbTableInfo*> tables;
    DbTableInfo* table = nullptr;
    DbResult result = root->firstTable(&table, nullptr);
    // The cap of 20 stops a walk that would never end. The result is then still success, so a
    // caller's check for the end code fails instead of the test hanging.
    for (; result == DbErr_NoError && tables.size() < 20; result = root->nextTable(&table, nullptr))
        tables.push_back(table);
    *end = result;
    return tables;
}

// Same scheme for the joins; table leaves do not appear in this walk.
std::vector<DbLinkTreeNode*> joinWalk(DbLinkTreeNode* root, DbResult* end) {
    std::vector<DbLinkTreeNode*> joins;
    DbLinkTreeNode* join = nullptr;
    DbResult result = root->firstJoin(&join, nullptr);
    for (; result == DbErr_NoError && joins.size() < 20; result = root->nextJoin(&join, nullptr))
        joins.push_back(join);
    *end = result;
    return joins;
}

class JoinTree : public testing::Test {
protected:
    // The tables serve by address only. They belong to the fixture, and releasing a tree does not
    // free them.
    DbTableInfo a_{}, b_{}, c_{}, d_{};
};

TEST_F(JoinTree, TwoTablesWalkFromBeforeToThenEnd) {
    Tree tree;
    ASSERT_EQ(DbErr_NoError, tree.root.addFromSideTable(&a_, nullptr));
    ASSERT_EQ(DbErr_NoError, tree.root.addToSideTable(&b_, nullptr));
    DbResult end = 0;
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_, &b_}), tableWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);
    // The root is itself a join, so a tree of two tables yields exactly one.
    EXPECT_EQ((std::vector<DbLinkTreeNode*>{&tree.root}), joinWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);

    // Past the end the walk stays at the end until it starts over.
    DbTableInfo* table = nullptr;
    EXPECT_EQ(kEnd, tree.root.nextTable(&table, nullptr));
    EXPECT_EQ(kEnd, tree.root.nextTable(&table, nullptr));
    EXPECT_EQ(DbErr_NoError, tree.root.firstTable(&table, nullptr));
    EXPECT_EQ(&a_, table);
}

// Tables come out from left to right, while a join follows both of its sides: left, right, then
// the root.
TEST_F(JoinTree, NestedJoinsWalkInOrderAndPostOrder) {
    Tree tree;
    DbLinkTreeNode* left = newNode();
    DbLinkTreeNode* right = newNode();
    left->addFromSideTable(&a_, nullptr);
    left->addToSideTable(&b_, nullptr);
    right->addFromSideTable(&c_, nullptr);
    right->addToSideTable(&d_, nullptr);
    // From here on the root owns both subtrees, so the test must not free them itself.
    tree.root.setFromSide(left, nullptr);
    tree.root.setToSide(right, nullptr);
    EXPECT_EQ(&tree.root, left->parent);

    DbResult end = 0;
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_, &b_, &c_, &d_}), tableWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);
    EXPECT_EQ((std::vector<DbLinkTreeNode*>{left, right, &tree.root}), joinWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);
    // A second walk starts over: marks of the first one do not hide nodes.
    EXPECT_EQ(3u, joinWalk(&tree.root, &end).size());
    EXPECT_EQ(4u, tableWalk(&tree.root, &end).size());
}

// A join that has no to side yet is accepted: both walks end normally, and the root still counts
// as a join.
TEST_F(JoinTree, MissingToSideEndsAfterTheFromTable) {
    Tree tree;
    tree.root.addFromSideTable(&a_, nullptr);
    DbResult end = 0;
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_}), tableWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);
    EXPECT_EQ((std::vector<DbLinkTreeNode*>{&tree.root}), joinWalk(&tree.root, &end));
}

TEST_F(JoinTree, MissingFromSideIsReportedInTheJoinWalk) {
    // The log is open before the walk so that it catches the assertion. Unlike a missing to side,
    // a missing from side is an unexpected state and not a normal end.
    AssertionLog log;
    Tree tree;
    tree.root.addToSideTable(&b_, nullptr);
    DbLinkTreeNode* join = nullptr;
    EXPECT_EQ(DbErr_Unexpected, tree.root.firstJoin(&join, nullptr));
    EXPECT_EQ((std::vector<zxdbtest::AssertionReport>{{"dbjointree", "FALSE"}}), log.reports());
}

TEST_F(JoinTree, AnEmptyNodeAsASideIsNotWellFormed) {
    Tree tree;
    tree.root.addFromSideTable(&a_, nullptr);
    // The side exists here but is neither a table nor a join, which differs from a side that is
    // missing altogether.
    tree.root.setToSide(newNode(), nullptr);
    DbResult end = 0;
    // The from table is delivered before the walk reaches the bad side, so a caller may already
    // have used some tables when the error arrives.
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_}), tableWalk(&tree.root, &end));
    EXPECT_EQ(kTree, end);
    joinWalk(&tree.root, &end);
    EXPECT_EQ(kTree, end);
    uint32_t kind = 0;
    // The kind is written even though the call fails, and the good side can still be queried.
    EXPECT_EQ(kTree, tree.root.getToSideKind(&kind, nullptr));
    EXPECT_EQ(uint32_t{DbLinkTreeNode_NoSideKind}, kind);
    EXPECT_EQ(DbErr_NoError, tree.root.getFromSideKind(&kind, nullptr));
    EXPECT_EQ(uint32_t{DbLinkTreeNode_TableNode}, kind);
}

TEST_F(JoinTree, ErrorsBelowTheFirstLevelOnlyEndThatSubtree) {
    Tree tree;
    DbLinkTreeNode* left = newNode();
    left->addFromSideTable(&a_, nullptr);
    left->setToSide(newNode(), nullptr); // malformed below the root
    tree.root.setFromSide(left, nullptr);
    tree.root.addToSideTable(&b_, nullptr);
    DbResult end = 0;
    // The empty node sits one level deeper than in the previous test. It cuts off only the rest of
    // the left subtree, so the walk goes on to the second table and reports a normal end.
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_, &b_}), tableWalk(&tree.root, &end));
    EXPECT_EQ(kEnd, end);
}

TEST_F(JoinTree, AccessorsByNodeKind) {
    Tree tree;
    DbLinkTreeNode* subtree = nullptr;
    uint32_t kind = 0;
    DbTableInfo* table = &a_;
    // An empty node is not a join.
    EXPECT_EQ(kTree, tree.root.getToSide(&subtree, nullptr));
    EXPECT_EQ(kTree, tree.root.getFromSideKind(&kind, nullptr));
    EXPECT_EQ(uint32_t{DbLinkTreeNode_NoSideKind}, kind);
    EXPECT_EQ(kTree, tree.root.getFromSideTable(&table, nullptr));

    DbLinkTreeNode* join = newNode();
    join->addFromSideTable(&c_, nullptr);
    tree.root.setFromSide(join, nullptr);
    // A missing side is no error for these accessors: the kind says empty and the table comes back
    // as null, both with success.
    EXPECT_EQ(DbErr_NoError, tree.root.getToSideKind(&kind, nullptr));
    EXPECT_EQ(uint32_t{DbLinkTreeNode_EmptyNode}, kind); // missing
    EXPECT_EQ(DbErr_NoError, tree.root.getFromSideKind(&kind, nullptr));
    EXPECT_EQ(uint32_t{DbLinkTreeNode_JoinNode}, kind);
    EXPECT_EQ(DbErr_NoError, tree.root.getToSideTable(&table, nullptr));
    EXPECT_EQ(nullptr, table);
    // The from side holds a join, so there is no single table to return; the same question put to
    // that join finds its leaf.
    EXPECT_EQ(kTree, tree.root.getFromSideTable(&table, nullptr)); // a join, not a leaf
    EXPECT_EQ(DbErr_NoError, join->getFromSideTable(&table, nullptr));
    EXPECT_EQ(&c_, table);

    // A table leaf takes no sides.
    DbLinkTreeNode* leaf = join->fromSide;
    EXPECT_EQ(kTree, leaf->addFromSideTable(&d_, nullptr));
    // Even a null side is refused, because the kind of the node decides before the argument
    // matters.
    EXPECT_EQ(kTree, leaf->setToSide(nullptr, nullptr));
    // An occupied side is left as it is.
    EXPECT_EQ(kTree, join->addFromSideTable(&d_, nullptr));
    // The refused call has replaced neither the leaf nor the table in it.
    EXPECT_EQ(leaf, join->fromSide);
    EXPECT_EQ(&c_, leaf->table);

    uint32_t type = 0;
    EXPECT_EQ(DbErr_NoError, DbLinkTreeSetType(join, QELeftOuterJoin, nullptr));
    EXPECT_EQ(DbErr_NoError, DbLinkTreeGetType(join, &type, nullptr));
    EXPECT_EQ(uint32_t{QELeftOuterJoin}, join->joinType);
    uint64_t tag = 0;
    // The tag needs 37 bits, so storing it in 32 would lose its upper part and fail the check.
    DbLinkTreeSetTag(join, 0x1234567890ull, nullptr);
    DbLinkTreeGetTag(join, &tag, nullptr);
    EXPECT_EQ(0x1234567890ull, tag);
    EXPECT_EQ(DbErr_InvalidArgument, DbLinkTreeGetTag(nullptr, &tag, nullptr));
}

// and(equal(A.f, B.g), equal(C.h, 5))
class LinkCondition : public testing::Test {
protected:
    LinkCondition() {
        // Each table is set after the field is initialised, so that the initialisation cannot
        // clear it again.
        for (auto [field, table] :
             {std::pair{&fieldA_, &a_}, std::pair{&fieldB_, &b_}, std::pair{&fieldC_, &c_}}) {
            InitDbFieldInfo(field);
            field->table = table;
        }
        first_ = newCondition(QEEqualLink);
        second_ = newCondition(QEEqualLink);
        // The condition takes over each value it accepts. Once both comparisons are attached to
        // the root, releasing the root frees the whole structure.
        first_->addLeftValue(fieldValue(&fieldA_), nullptr);
        first_->addRightValue(fieldValue(&fieldB_), nullptr);
        second_->addLeftValue(fieldValue(&fieldC_), nullptr);
        second_->addRightValue(zxdbtest::newScalar<int32_t>(QEInt32sValue, 5), nullptr);
        condition_.root.setLeft(first_, nullptr);
        condition_.root.setRight(second_, nullptr);
    }

    // The value receives a copy of the field, so later changes to the fixture's field do not reach
    // the condition.
    static DbValue* fieldValue(const DbFieldInfo* field) {
        auto* value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        InitDbValueFromFieldInfo(value, field);
        return value;
    }

    // The tables of the fields a full field walk yields.
    std::vector<DbTableInfo*> fieldTables(DbLinkCondition* root, uint32_t side, DbResult* end) {
        std::vector<DbTableInfo*> tables;
        DbTableInfo* table = nullptr;
        DbResult result = root->firstFieldTable(&table, side, nullptr);
        for (; result == DbErr_NoError && tables.size() < 20;
             result = root->nextFieldTable(&table, side, nullptr))
            tables.push_back(table);
        *end = result;
        return tables;
    }

    // Declared ahead of the condition, the tables and fields are destroyed after it.
    DbTableInfo a_{}, b_{}, c_{};
    DbFieldInfo fieldA_, fieldB_, fieldC_;
    Condition condition_{QEAndLink};
    // These two only point into the tree that the condition owns and must not be freed.
    DbLinkCondition* first_;
    DbLinkCondition* second_;
};

TEST_F(LinkCondition, FieldWalkBySide) {
    struct Case {
        uint32_t side;
        std::vector<DbTableInfo*> tables;
    };
    // The from side means the left operand of each comparison, here A and C. The right operands
    // are B and the number 5, and the number is passed over because it is no field.
    for (const Case& c :
         {Case{DbLinkTreeNode_fromSide, {&a_, &c_}}, Case{DbLinkTreeNode_toSide, {&b_}},
          Case{DbLinkTreeNode_bothSides, {&a_, &b_, &c_}}}) {
        SCOPED_TRACE(c.side);
        DbResult end = 0;
        EXPECT_EQ(c.tables, fieldTables(&condition_.root, c.side, &end));
        EXPECT_EQ(kEnd, end);
    }
    DbFieldInfo* field = nullptr;
    // The loop has already walked the tree to its end. Clearing the visit marks lets nextField
    // begin at the first field without a call that starts the walk.
    condition_.root.resetVisits(DbLinkTree_SideVisits, nullptr);
    EXPECT_EQ(DbErr_NoError, condition_.root.nextField(&field, DbLinkTreeNode_bothSides, nullptr));
    EXPECT_NE(&fieldA_, field); // the value holds its own copy of the field
    EXPECT_EQ(&a_, field->table);
}

TEST_F(LinkCondition, OperatorWalkIsPostOrder) {
    std::vector<DbLinkCondition*> nodes;
    DbLinkCondition* node = nullptr;
    // Only operators are returned, each after its operands; the value leaves below them are left
    // out.
    DbResult result = condition_.root.firstNode(&node, nullptr);
    for (; result == DbErr_NoError && nodes.size() < 10;
         result = condition_.root.nextNode(&node, nullptr))
        nodes.push_back(node);
    EXPECT_EQ(kEnd, result);
    EXPECT_EQ((std::vector<DbLinkCondition*>{first_, second_, &condition_.root}), nodes);
}

TEST_F(LinkCondition, AFieldWithoutATableIsNotWellFormed) {
    // The change has to be made in the copy held by the operand, since altering the fixture's
    // field would have no effect.
    DbFieldInfo* copied = static_cast<DbFieldInfo*>(first_->left->value->content);
    copied->table = nullptr;
    DbTableInfo* table = nullptr;
    // This error does reach the root from two levels below, unlike the range operand in the next
    // test.
    EXPECT_EQ(kCondition, condition_.root.firstFieldTable(&table, 0, nullptr));
}

TEST_F(LinkCondition, ARangeOperandIsNeitherFieldNorScalarAndIsNotCopied) {
    DbValue* scalar = second_->right->value;
    DbRangeValue* range = static_cast<DbRangeValue*>(std::malloc(sizeof(DbRangeValue)));
    // The range is built from the old scalar, so this must come before the value is cleared. The
    // value is then turned into a range in place and takes over the allocated block.
    ConstructDbRangeValue(range, QEInt32sValue, scalar, 1, scalar, 1);
    ClearDbValue(scalar);
    scalar->kind = DbValueKind_Range;
    scalar->content = range;

    // The walk reports it at the node whose operand it is...
    DbTableInfo* table = nullptr;
    // Asked directly, the comparison first yields C and then fails on its right operand.
    EXPECT_EQ(DbErr_NoError, second_->firstFieldTable(&table, 0, nullptr));
    EXPECT_EQ(&c_, table);
    EXPECT_EQ(DbErr_OperandNotFieldOrScalar, second_->nextFieldTable(&table, 0, nullptr));
    // ...while from above it only ends that operand.
    DbResult end = 0;
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_, &b_, &c_}),
              fieldTables(&condition_.root, DbLinkTreeNode_bothSides, &end));
    EXPECT_EQ(kEnd, end);

    // The copy fills a plain local without prior initialisation. The comparison itself is copied
    // with its field operand, while the range leaves an empty right side.
    DbLinkCondition copy;
    CopyDbLinkCondition(&copy, &condition_.root);
    ASSERT_NE(nullptr, copy.right);
    EXPECT_NE(nullptr, copy.right->left);
    EXPECT_EQ(nullptr, copy.right->right);
    FreeDbLinkCondition(&copy);
}

TEST_F(LinkCondition, BuildersRefuseOccupiedOperandsAndValueLeaves) {
    // One value can be offered several times because each call refuses it and takes no ownership.
    DbValue* spare = zxdbtest::newScalar<int32_t>(QEInt32sValue, 1);
    EXPECT_EQ(kCondition, first_->addLeftValue(spare, nullptr));
    // An occupied operand cannot be cleared by passing null either.
    EXPECT_EQ(kCondition, first_->setRight(nullptr, nullptr));
    EXPECT_EQ(kCondition, first_->left->addLeftValue(spare, nullptr));
    EXPECT_EQ(kCondition, first_->left->setLeft(nullptr, nullptr));
    EXPECT_EQ(uint32_t{DbLinkCondition_ValueNode}, first_->left->nodeKind);
    zxdbtest::deleteValue(spare); // refused values stay the caller's
    // After the refusals the leaf still hangs below its comparison and carries no operator.
    EXPECT_EQ(first_, first_->left->parent);
    EXPECT_EQ(uint32_t{QEUnknownLink}, first_->left->linkOperator);
}

TEST_F(LinkCondition, CopiesKeepOperatorsAndOperandsButNoOwnerJoin) {
    Tree tree;
    tree.root.addFromSideTable(&a_, nullptr);
    tree.root.addToSideTable(&b_, nullptr);
    DbLinkCondition* condition =
        static_cast<DbLinkCondition*>(std::malloc(sizeof(DbLinkCondition)));
    // The tree needs a condition of its own, because the fixture frees the one it holds.
    CopyDbLinkCondition(condition, &condition_.root);
    EXPECT_EQ(DbErr_NoError, tree.root.setLinkCondition(condition, nullptr));
    EXPECT_EQ(&tree.root, condition->ownerJoin);
    // A tag other than zero is set on the source so that the zero in the copy proves that tags are
    // not carried over.
    DbLinkTreeSetTag(&tree.root, 99, nullptr);
    tree.root.joinType = QEInnerJoin;

    DbLinkTreeNode copy;
    CopyDbLinkTreeNode(&copy, &tree.root);
    EXPECT_EQ(uint32_t{QEInnerJoin}, copy.joinType);
    EXPECT_EQ(0u, copy.tag);
    ASSERT_NE(nullptr, copy.linkCondition);
    // The copied condition hangs on the copied join but does not point back to it; that link is
    // made by setLinkCondition.
    EXPECT_EQ(nullptr, copy.linkCondition->ownerJoin);
    // Parent links lead to the new nodes, not back into the source tree.
    EXPECT_EQ(&copy, copy.fromSide->parent);
    EXPECT_EQ(&a_, copy.fromSide->table); // tables are shared
    const DbLinkCondition* copiedFirst = copy.linkCondition->left;
    EXPECT_EQ(uint32_t{QEEqualLink}, copiedFirst->linkOperator);
    EXPECT_EQ(copy.linkCondition, copiedFirst->parent);
    DbResult end = 0;
    // Walking the copy shows that the operands came along with their tables, not just the
    // operators.
    EXPECT_EQ((std::vector<DbTableInfo*>{&a_, &c_}),
              fieldTables(copy.linkCondition, DbLinkTreeNode_fromSide, &end));
    FreeDbLinkTreeNode(&copy);
}

TEST_F(JoinTree, CopyingLeavesGivesLeavesWithoutContent) {
    Tree tree;
    tree.root.addFromSideTable(&a_, nullptr);
    DbLinkTreeNode leafCopy;
    // A leaf copied on its own keeps its kind but loses its table, although the same leaf copied
    // as a side of a join keeps it. The value leaf below behaves alike.
    CopyDbLinkTreeNode(&leafCopy, tree.root.fromSide);
    EXPECT_EQ(uint32_t{DbLinkTreeNode_TableNode}, leafCopy.nodeKind);
    EXPECT_EQ(nullptr, leafCopy.table);
    FreeDbLinkTreeNode(&leafCopy);

    Condition condition(QEEqualLink);
    condition.root.addLeftValue(zxdbtest::newScalar<int32_t>(QEInt32sValue, 1), nullptr);
    DbLinkCondition valueCopy;
    CopyDbLinkCondition(&valueCopy, condition.root.left);
    EXPECT_EQ(uint32_t{DbLinkCondition_ValueNode}, valueCopy.nodeKind);
    EXPECT_EQ(nullptr, valueCopy.value);
    FreeDbLinkCondition(&valueCopy);
}

TEST(JoinTreeRelease, FreesTheReservedPointersAndLeavesTheNodeEmpty) {
    Tree tree;
    DbTableInfo table{};
    tree.root.addFromSideTable(&table, nullptr);
    // Each node owns its reserved block, so the blocks are allocated in a way that the release can
    // free.
    tree.root.reserved1 = std::malloc(8);
    tree.root.fromSide->reserved1 = std::malloc(8);
    DbLinkCondition* condition = newCondition(QEAndLink);
    condition->reserved = std::malloc(8);
    tree.root.setLinkCondition(condition, nullptr);
    // Only the root can be inspected afterwards, as the child and the condition are gone. Its
    // pointers must be null because the holder releases the root once more at the end of the
    // scope.
    FreeDbLinkTreeNode(&tree.root);
    EXPECT_EQ(nullptr, tree.root.fromSide);
    EXPECT_EQ(nullptr, tree.root.linkCondition);
    EXPECT_EQ(nullptr, tree.root.reserved1);
}

} // namespace
