// The conversion of join trees into the driver's join-tree records: the type word, table
// leaves by the table map, conditions with field and value operands, and the join nodes kept
// in the tags.
#include "jointesting.h"
#include "makedblinktree.h"
#include "qejointree.h"

#include "dbrecord.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using zxtest::takeRaised;

// Builds small join trees over mock tables, converts them and checks the resulting driver records
// one pointer and one type word at a time. The fixture pairs each mock table with a table record
// through a map, and the conversion makes leaves that point at those records, so the checks
// compare addresses rather than contents. The converted tree lives in the fixture: a reference
// returned by convert() is good only until the next convert() replaces that tree. Raised errors
// are collected with takeRaised(), which also serves to show that a conversion raised nothing.
constexpr HRESULT kNotWellFormed = HRESULT(0x80049025u);

class MakeDbLinkTreeTest : public zxtest::JoinTreeTest {
protected:
    void SetUp() override {
        zxtest::JoinTreeTest::SetUp();
        for (auto* record : {&aRecord, &bRecord, &cRecord})
            InitDbTableInfo(record);
        // The map is keyed by the bare table pointer; the members a, b and c hold the references
        // that keep those keys valid for the whole test.
        tables = {{a.p, &aRecord}, {b.p, &bRecord}, {c.p, &cRecord}};
    }
    void TearDown() override {
        for (auto* record : {&aRecord, &bRecord, &cRecord})
            FreeDbTableInfo(record);
        zxtest::JoinTreeTest::TearDown();
    }

    // The converted tree, freed with the test.
    DbLinkTreeNode& convert(IQEJoinNode* node, HRESULT expected = S_OK) {
        converted = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
        EXPECT_EQ(expected, MakeDbLinkTree(node, *converted, *owner(), tables));
        return *converted;
    }
    // The address is widened to 64 bits, so the tag has the same width whatever the pointer size.
    // Tests that compare tags keep the node in a local variable, so its address still belongs to
    // it when checked.
    static uint64_t tagOf(IQEJoinNode* node) {
        return uint64_t(reinterpret_cast<uintptr_t>(node));
    }
    // A null side gives false, and a leaf over another record fails even if that record has the
    // same contents.
    static bool isLeafOf(const DbLinkTreeNode* side, const DbTableInfo& record) {
        return side && side->nodeKind == DbLinkTreeNode_TableNode && side->table == &record;
    }

    CComPtr<IQETable> a = mockTable(), b = mockTable(), c = mockTable();
    // Members are initialised in declaration order, so the tables must stay declared above the
    // fields made from them.
    CComPtr<IQEField> a1 = fieldOf(a, u"a1"), b1 = fieldOf(b, u"b1"), c1 = fieldOf(c, u"c1");
    // Declared before the converted tree and therefore destroyed after it, because the tree's
    // leaves and field records point at these structs.
    DbTableInfo aRecord, bRecord, cRecord;
    QETableToDbTableMap tables;
    DbRecordPtr<DbLinkTreeNode> converted;
};

TEST_F(MakeDbLinkTreeTest, ASingleTableIsACrossJoinWithAFromLeaf) {
    CComPtr<IQEJoinNode> node = single(a);
    const DbLinkTreeNode& tree = convert(node);
    // single() sets QEInnerJoin; with no condition on the node the conversion writes QECrossJoin
    // instead.
    EXPECT_EQ(uint32_t(QECrossJoin), tree.joinType);
    EXPECT_EQ(uint32_t(DbLinkTreeNode_JoinNode), tree.nodeKind);
    EXPECT_TRUE(isLeafOf(tree.fromSide, aRecord));
    EXPECT_EQ(nullptr, tree.toSide);
    EXPECT_EQ(nullptr, tree.linkCondition);
    EXPECT_EQ(tagOf(node), tree.tag);
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(MakeDbLinkTreeTest, TheTypeIsTheJoinsUnlessItHasNoCondition) {
    // An And over two unknown nodes carries no condition once simplified, so the left outer join
    // turns into a cross join. The next check reaches the same result without simplifying, from a
    // lone unknown node at the top.
    CComPtr<IQEJoinNode> simplified = join(QELeftOuterJoin, a, b, both(unknown(), unknown()));
    ASSERT_EQ(S_OK, SimplifyJoinTree(simplified));
    EXPECT_EQ(uint32_t(QECrossJoin), convert(simplified).joinType);
    EXPECT_EQ(uint32_t(QECrossJoin), convert(join(QELeftOuterJoin, a, b, unknown())).joinType)
        << "a top operator unknown";

    const DbLinkTreeNode& tree =
        convert(join(QELeftOuterJoin, a, b, both(equal(a1, b1), equal(b1, a1))));
    EXPECT_EQ(uint32_t(QELeftOuterJoin), tree.joinType);
    EXPECT_TRUE(isLeafOf(tree.fromSide, aRecord));
    EXPECT_TRUE(isLeafOf(tree.toSide, bRecord));
    const DbLinkCondition* top = tree.linkCondition;
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(&tree, top->ownerJoin);
    EXPECT_EQ(uint32_t(QEAndLink), top->linkOperator);
    ASSERT_TRUE(top->left && top->right);
    EXPECT_EQ(uint32_t(QEEqualLink), top->left->linkOperator);
    // The path is the And, then its left comparison a1 = b1, then that comparison's left operand.
    // An operand is a condition node of its own whose value wraps a field record.
    const DbLinkCondition* leftField = top->left->left;
    ASSERT_NE(nullptr, leftField);
    EXPECT_EQ(uint32_t(DbLinkCondition_ValueNode), leftField->nodeKind);
    ASSERT_NE(nullptr, leftField->value);
    EXPECT_EQ(uint32_t(DbValueKind_FieldInfo), leftField->value->kind);
    const auto* field = static_cast<const DbFieldInfo*>(leftField->value->content);
    EXPECT_EQ(u"a1", std::u16string(field->fieldName));
    // The field's table is found through the same map as the leaves, so it must be the very record
    // and not a copy.
    EXPECT_EQ(&aRecord, field->table);
    EXPECT_EQ(&bRecord,
              static_cast<const DbFieldInfo*>(top->left->right->value->content)->table);
}

TEST_F(MakeDbLinkTreeTest, ALiteralBecomesAValueLeafAndAnUnknownOperandStaysEmpty) {
    CComPtr<IQELinkNode> literal = linkNode();
    literal->put_LinkOperator(QEGreaterThanLink);
    // The from part holds the literal 5 and the to part the field b1, which become the left scalar
    // and the right field of the condition.
    literal->put_FromValue(CComVariant(int32_t(5)));
    literal->put_ToField(b1);
    const DbLinkTreeNode& tree = convert(join(QEInnerJoin, a, b, literal));
    const DbLinkCondition* condition = tree.linkCondition;
    ASSERT_NE(nullptr, condition);
    EXPECT_EQ(uint32_t(QEGreaterThanLink), condition->linkOperator);
    ASSERT_NE(nullptr, condition->left);
    ASSERT_NE(nullptr, condition->left->value);
    EXPECT_EQ(uint32_t(DbValueKind_Scalar), condition->left->value->kind);
    ASSERT_NE(nullptr, condition->right);
    EXPECT_EQ(uint32_t(DbValueKind_FieldInfo), condition->right->value->kind);

    // Only the to field is set. The conversion still returns S_OK and leaves the left operand null
    // instead of making an empty value node.
    CComPtr<IQELinkNode> halfKnown = linkNode();
    halfKnown->put_LinkOperator(QEEqualLink);
    halfKnown->put_ToField(b1);
    const DbLinkTreeNode& other = convert(join(QEInnerJoin, a, b, halfKnown));
    ASSERT_NE(nullptr, other.linkCondition);
    EXPECT_EQ(nullptr, other.linkCondition->left);
    EXPECT_NE(nullptr, other.linkCondition->right);
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(MakeDbLinkTreeTest, ATableTheMapLacksLeavesItsSideEmpty) {
    CComPtr<IQETable> unknownTable = mockTable();
    const DbLinkTreeNode& tree = convert(join(QEInnerJoin, a, unknownTable, nullptr));
    EXPECT_TRUE(isLeafOf(tree.fromSide, aRecord));
    EXPECT_EQ(nullptr, tree.toSide);
    EXPECT_FALSE(takeRaised().present);

    // A field of such a table in the condition is the field conversion's failure, returned.
    CComPtr<IQEField> stray = fieldOf(unknownTable);
    // Both joined tables are in the map here, so the failure can come only from the stray field
    // inside the condition.
    convert(join(QEInnerJoin, a, b, equal(a1, stray)), kNotWellFormed);
}

TEST_F(MakeDbLinkTreeTest, EveryDriverJoinIsTaggedWithItsJoinNode) {
    CComPtr<IQEJoinNode> inner = join(QEInnerJoin, b, c, equal(b1, c1));
    CComPtr<IQEJoinNode> left = join(QEInnerJoin, a, b, equal(a1, b1));
    // Table b is a leaf in both subtrees, which the walk below shows by returning four tables for
    // three records.
    CComPtr<IQEJoinNode> top = join(QEFullOuterJoin, left.p, inner.p, equal(a1, c1));
    const DbLinkTreeNode& tree = convert(top);
    EXPECT_EQ(tagOf(top), tree.tag);
    EXPECT_EQ(uint32_t(QEFullOuterJoin), tree.joinType);
    ASSERT_TRUE(tree.fromSide && tree.toSide);
    EXPECT_EQ(tagOf(left), tree.fromSide->tag);
    EXPECT_EQ(tagOf(inner), tree.toSide->tag);
    EXPECT_EQ(&tree, tree.toSide->parent);
    EXPECT_TRUE(isLeafOf(tree.toSide->toSide, cRecord));

    // The driver's walk finds the tables, from side before to side.
    std::vector<DbTableInfo*> walked;
    DbTableInfo* table = nullptr;
    // The walk keeps its position inside the tree, and any result other than DbErr_NoError ends
    // the loop.
    for (DbResult result = converted->firstTable(&table, nullptr); result == DbErr_NoError;
         result = converted->nextTable(&table, nullptr))
        walked.push_back(table);
    EXPECT_EQ((std::vector<DbTableInfo*>{&aRecord, &bRecord, &bRecord, &cRecord}), walked);
}

TEST_F(MakeDbLinkTreeTest, ASideWithATableAndASubtreeTakesTheSubtree) {
    CComPtr<IQEJoinNode> node = join(QEInnerJoin, a, b, equal(a1, b1));
    CComPtr<IQEJoinNode> subtree = join(QEInnerJoin, c, b, equal(c1, b1));
    // join() has already put table a on the from side, so this side now has both; the tag tells
    // the converted subtree from a leaf of a.
    node->put_FromSubTree(subtree);
    const DbLinkTreeNode& tree = convert(node);
    ASSERT_NE(nullptr, tree.fromSide);
    EXPECT_EQ(tagOf(subtree), tree.fromSide->tag);
}

TEST_F(MakeDbLinkTreeTest, NoJoinNodeIsRaised) {
    convert(nullptr, E_POINTER);
    zxtest::Raised raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(E_POINTER, raised.code);
    // The condition conversion is called directly, since a null condition inside a tree is
    // accepted and would never give E_POINTER.
    auto condition = NewDbRecord<DbLinkCondition>(InitDbLinkCondition);
    EXPECT_EQ(E_POINTER, MakeDbLinkCondition(nullptr, *condition, *owner(), tables));
    EXPECT_EQ(E_POINTER, takeRaised().code);
}

TEST_F(MakeDbLinkTreeTest, TheSupportLibrarysRefusalsAreRaised) {
    // A target that is already a table leaf refuses sides: 801.
    DbLinkTreeNode& tree = convert(nullptr, E_POINTER);
    // The null conversion serves only to get an initialised record owned by the fixture. Its error
    // is taken here so that the later takeRaised() reports the refusal and not this one.
    takeRaised();
    tree.nodeKind = DbLinkTreeNode_TableNode;
    EXPECT_EQ(kNotWellFormed, MakeDbLinkTree(single(a), tree, *owner(), tables));
    zxtest::Raised raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(kNotWellFormed, raised.code);
    // The record is marked empty again before the fixture frees it, so that it is not released as
    // a table leaf that has no table.
    tree.nodeKind = DbLinkTreeNode_EmptyNode;
}

} // namespace
