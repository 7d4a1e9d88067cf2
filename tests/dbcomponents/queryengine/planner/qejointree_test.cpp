// The functions on join and link trees: equality, deep copies, simplification, the tables and
// fields a tree mentions, and trees made to contain themselves, which every walk refuses.
#include "jointesting.h"
#include "makedblinktree.h"
#include "qejointree.h"

#include "dbrecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;

// Small trees are built from three tables: `a` with two fields, and `b` and `c` with one each. The
// members are initialised in the order they are declared, so the tables have to stay above the
// fields made from them. This happens while the fixture is constructed, before SetUp runs.
class JoinTreeFunctionsTest : public zxtest::JoinTreeTest {
protected:
    CComPtr<IQETable> a = mockTable(), b = mockTable(), c = mockTable();
    CComPtr<IQEField> a1 = fieldOf(a, u"a1"), a2 = fieldOf(a, u"a2");
    CComPtr<IQEField> b1 = fieldOf(b, u"b1"), c1 = fieldOf(c, u"c1");
};

TEST_F(JoinTreeFunctionsTest, TreesAreEqualByTablesTypesAndSubtreesNotByConditions) {
    // The join of `from` and `to` is nested below a root that joins it with `c`. Differences in
    // type or table therefore lie one level down, and a comparison that looked at the root alone
    // would miss them.
    auto tree = [&](QEJoinTypeEnum type, IQETable* from, IQETable* to, IQELinkNode* links) {
        return join(QEInnerJoin, single(c).p, join(type, from, to, links).p, nullptr);
    };
    CComPtr<IQEJoinNode> first = tree(QELeftOuterJoin, a, b, equal(a1, b1));
    EXPECT_TRUE(AreJoinTreesEqual(first, first));
    // Two missing trees are equal, while a missing one differs from any real one in either
    // position.
    EXPECT_TRUE(AreJoinTreesEqual(nullptr, nullptr));
    EXPECT_FALSE(AreJoinTreesEqual(first, nullptr));
    EXPECT_FALSE(AreJoinTreesEqual(nullptr, first));
    EXPECT_TRUE(AreJoinTreesEqual(first, tree(QELeftOuterJoin, a, b, equal(a2, b1))))
        << "the conditions are not compared";
    // A tree without any condition also counts as equal. A caller that cares about the conditions
    // has to compare them itself.
    EXPECT_TRUE(AreJoinTreesEqual(first, tree(QELeftOuterJoin, a, b, nullptr)));
    EXPECT_FALSE(AreJoinTreesEqual(first, tree(QELeftOuterJoin, b, a, equal(a1, b1))))
        << "swapped sides";
    EXPECT_FALSE(AreJoinTreesEqual(first, tree(QEInnerJoin, a, b, equal(a1, b1))));
    EXPECT_FALSE(AreJoinTreesEqual(first, tree(QELeftOuterJoin, a, c, equal(a1, b1))));

    CComPtr<IQEJoinNode> enforced = tree(QELeftOuterJoin, a, b, equal(a1, b1));
    // Set on the root, unlike the type and table differences above, which are in the nested join.
    enforced->put_EnforceJoin(QETableJoinEnforcedFrom);
    EXPECT_FALSE(AreJoinTreesEqual(first, enforced));
}

TEST_F(JoinTreeFunctionsTest, ACopyIsDeepAndSharesTablesAndFields) {
    // Builds the condition a2 > 7, with a field on one side and a literal on the other, so that
    // copying is tested for both kinds of operand.
    CComPtr<IQELinkNode> literal = linkNode();
    literal->put_LinkOperator(QEGreaterThanLink);
    literal->put_FromField(a2);
    literal->put_ToValue(CComVariant(int32_t(7)));
    CComPtr<IQEJoinNode> inner = join(QEInnerJoin, b, c, equal(b1, c1));
    // The source is a left outer join of `a` with the inner join of `b` and `c`, under the
    // condition a1 = b1 And a2 > 7. It has a nested join tree and a nested link tree, so both have
    // to be copied in depth.
    CComPtr<IQEJoinNode> source =
        join(QELeftOuterJoin, a, inner.p, both(equal(a1, b1), literal));
    source->put_EnforceJoin(QETableJoinEnforcedBoth);

    CComPtr<IQEJoinNode> copy;
    ASSERT_EQ(S_OK, CopyJoinTree(*owner(), source, &copy));
    ASSERT_TRUE(copy);
    EXPECT_NE(source.p, copy.p);
    // This comparison leaves out the conditions, which is why the link tree is checked node by
    // node further down.
    EXPECT_TRUE(AreJoinTreesEqual(source, copy));
    QETableJoinEnforcedEnum enforce = QETableJoinEnforcedNotEnforced;
    copy->get_EnforceJoin(&enforce);
    EXPECT_EQ(QETableJoinEnforcedBoth, enforce);
    // Nodes are new objects in the copy, but tables and fields are the same ones. Changing a node
    // of the copy leaves the source alone, while changing a table affects both.
    EXPECT_EQ(a.p, partOf(copy.p, &IQEJoinNode::get_FromTable).p);
    CComPtr<IQEJoinNode> copiedInner = partOf(copy.p, &IQEJoinNode::get_ToSubTree);
    ASSERT_TRUE(copiedInner);
    EXPECT_NE(inner.p, copiedInner.p);
    EXPECT_EQ(b.p, partOf(copiedInner.p, &IQEJoinNode::get_FromTable).p);
    EXPECT_EQ(c.p, partOf(copiedInner.p, &IQEJoinNode::get_ToTable).p);

    CComPtr<IQELinkNode> links = partOf(copy.p, &IQEJoinNode::get_Links);
    ASSERT_TRUE(links);
    EXPECT_NE(partOf(source.p, &IQEJoinNode::get_Links).p, links.p);
    EXPECT_EQ(QEAndLink, operatorOf(links));
    CComPtr<IQELinkNode> equality = partOf(links.p, &IQELinkNode::get_FromSubTree);
    // The And node keeps its order in the copy: the equality stays on the from side and the
    // comparison with 7 on the to side.
    CComPtr<IQELinkNode> greater = partOf(links.p, &IQELinkNode::get_ToSubTree);
    ASSERT_TRUE(equality && greater);
    EXPECT_EQ(a1.p, partOf(equality.p, &IQELinkNode::get_FromField).p);
    EXPECT_EQ(b1.p, partOf(equality.p, &IQELinkNode::get_ToField).p);
    EXPECT_NE(literal.p, greater.p);
    EXPECT_EQ(QEGreaterThanLink, operatorOf(greater));
    CComVariant value;
    ASSERT_EQ(S_OK, greater->get_ToValue(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(7, value.lVal);
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(JoinTreeFunctionsTest, ACopyOfAnUnknownOperandHoldsNothing) {
    // Only the from side is filled in. The copy succeeds and leaves the to side unknown, so a
    // half-finished condition is not an error for CopyLinkTree.
    CComPtr<IQELinkNode> source = linkNode();
    source->put_LinkOperator(QEEqualLink);
    source->put_FromField(a1);
    CComPtr<IQELinkNode> copy;
    ASSERT_EQ(S_OK, CopyLinkTree(owner(), source, &copy));
    QELinkOperandTypeEnum type = QELinkFieldOperand;
    copy->get_ToOperandType(&type);
    EXPECT_EQ(QELinkUnknownOperand, type);
    EXPECT_EQ(a1.p, partOf(copy.p, &IQELinkNode::get_FromField).p);
}

TEST_F(JoinTreeFunctionsTest, CopiesRefuseNoSourceAndAnOutAlreadySet) {
    CComPtr<IQEJoinNode> copy;
    EXPECT_EQ(E_UNEXPECTED, CopyJoinTree(*owner(), nullptr, &copy));
    zxtest::Raised raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(E_UNEXPECTED, raised.code);
    CComPtr<IQEJoinNode> held = single(a);
    // A borrowed raw pointer stands for an out parameter that is already set. Overwriting it would
    // lose track of the object it refers to, so the copy is refused and the pointer stays as it
    // was.
    IQEJoinNode* set = held;
    EXPECT_EQ(E_UNEXPECTED, CopyJoinTree(*owner(), single(b), &set));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
    EXPECT_EQ(held.p, set);

    // The link copy returns the same without raising.
    CComPtr<IQELinkNode> links;
    // The two copy functions report differently: CopyJoinTree returns and raises the error, while
    // CopyLinkTree just returns it. A caller of CopyLinkTree that wants an error raised has to do
    // so itself.
    EXPECT_EQ(E_UNEXPECTED, CopyLinkTree(owner(), nullptr, &links));
    CComPtr<IQELinkNode> heldLinks = unknown();
    IQELinkNode* setLinks = heldLinks;
    EXPECT_EQ(E_UNEXPECTED, CopyLinkTree(owner(), unknown(), &setLinks));
    EXPECT_EQ(heldLinks.p, setLinks);
    CComPtr<IQELinkNode> fresh;
    EXPECT_EQ(E_UNEXPECTED, CopyLinkTree(nullptr, unknown(), &fresh)) << "no session";
    EXPECT_FALSE(takeRaised().present);
}

// The link tree of a join node before and after simplification, written as text: "?" the
// unknown node, "=ab" a comparison of the two named fields, "&(x,y)" an And node, "" none.
class SimplifyTest : public JoinTreeFunctionsTest {
protected:
    // Reads one node and moves `text` past it, calling itself for the two sides of an And. For
    // "&(?,=ab)" it consumes '&', skips '(', reads "?", skips ',', reads "=ab" and skips ')'. The
    // text is not checked, so it has to be well formed.
    CComPtr<IQELinkNode> parse(const char*& text) {
        switch (*text++) {
        case '?':
            return unknown();
        case '=': {
            // The two fields are read in separate statements because C++ does not fix the order in
            // which arguments are evaluated, and both reads move `text`. The same goes for the two
            // sides of an And below.
            IQEField* from = named(*text++);
            IQEField* to = named(*text++);
            return equal(from, to);
        }
        default: { // "&("
            ++text;
            CComPtr<IQELinkNode> left = parse(text);
            ++text; // ','
            CComPtr<IQELinkNode> right = parse(text);
            ++text; // ')'
            return both(left, right);
        }
        }
    }
    // Writes a tree in the notation that parse() reads, so that before and after can be compared
    // as text. A null node, meaning no condition, gives an empty string.
    std::string print(IQELinkNode* node) {
        if (!node)
            return "";
        switch (operatorOf(node)) {
        case QEUnknownLink:
            return "?";
        case QEAndLink:
            return "&(" + print(partOf(node, &IQELinkNode::get_FromSubTree)) + "," +
                   print(partOf(node, &IQELinkNode::get_ToSubTree)) + ")";
        // Any other operator is printed as "=", so this suits trees whose comparisons are all
        // equalities, as those from parse() are.
        default:
            return "=" + nameOf(partOf(node, &IQELinkNode::get_FromField)) +
                   nameOf(partOf(node, &IQELinkNode::get_ToField));
        }
    }

private:
    // Any letter other than 'a' or 'b' gives c1.
    IQEField* named(char name) { return name == 'a' ? a1.p : name == 'b' ? b1.p : c1.p; }
    std::string nameOf(IQEField* field) {
        // A dash marks a side with no field, or with a field other than these three, so that a
        // lost operand shows in the text.
        return field == a1.p ? "a" : field == b1.p ? "b" : field == c1.p ? "c" : "-";
    }
};

TEST_F(SimplifyTest, UnknownConditionsAreRemovedFromLinkTrees) {
    // An And with one unknown side is replaced by its other side, and an And with two unknown
    // sides disappears, working from the bottom up. In "&(&(?,=ab),=bc)" the inner And shrinks to
    // "=ab" and the outer one stays. In "&(&(?,&(?,?)),?)" nothing is left, so the join node ends
    // without links.
    const std::pair<const char*, const char*> cases[] = {
        {"=ab", "=ab"},
        {"?", ""},
        {"&(?,=ab)", "=ab"},
        {"&(=ab,?)", "=ab"},
        {"&(?,?)", ""},
        {"&(&(?,=ab),=bc)", "&(=ab,=bc)"},
        {"&(=bc,&(=ab,?))", "&(=bc,=ab)"},
        {"&(&(?,?),=bc)", "=bc"},
        {"&(&(?,&(?,?)),?)", ""},
        {"&(=ab,=bc)", "&(=ab,=bc)"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        // A separate pointer, because parse() moves the one it is given to the end of the text.
        const char* text = before;
        CComPtr<IQEJoinNode> node = join(QEInnerJoin, a, b, parse(text));
        ASSERT_EQ(S_OK, SimplifyJoinTree(node));
        // The links are read back from the same node, since simplification changes the tree in
        // place and does not return a new one.
        EXPECT_EQ(after, print(partOf(node.p, &IQEJoinNode::get_Links)));
    }
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(SimplifyTest, SimplifyingALinkTreeSaysWhetherToReplaceIt) {
    // Starts out set, so the null found after the call shows that SimplifyLinkTree cleared it.
    CComPtr<IQELinkNode> replacement = unknown();
    // S_FALSE tells the caller to put `replacement` in the node's place, and a null replacement
    // means to remove the node. S_OK means that the node itself stays.
    EXPECT_EQ(S_FALSE, SimplifyLinkTree(unknown(), replacement));
    EXPECT_FALSE(replacement);
    CComPtr<IQELinkNode> comparison = equal(a1, b1);
    EXPECT_EQ(S_OK, SimplifyLinkTree(comparison, replacement));
    EXPECT_EQ(S_FALSE, SimplifyLinkTree(both(unknown(), comparison), replacement));
    // The replacement is the comparison node that was already in the tree and not a copy of it.
    EXPECT_EQ(comparison.p, replacement.p);
    // A null tree is refused by the returned code alone, with no error raised.
    EXPECT_EQ(E_UNEXPECTED, SimplifyLinkTree(nullptr, replacement));
    EXPECT_EQ(E_UNEXPECTED, SimplifyJoinTree(nullptr));
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(SimplifyTest, ASubtreeWithoutConditionBecomesItsTable) {
    // A condition with an unknown part inside the nested join shows that simplification goes down
    // into subtrees as well.
    CComPtr<IQEJoinNode> withCondition = join(QEInnerJoin, b, c, both(unknown(), equal(b1, c1)));
    CComPtr<IQEJoinNode> node =
        join(QELeftOuterJoin, single(a).p, withCondition.p, equal(a1, b1));
    // The from subtree holds table `a` and no condition, so the table takes its place. The to
    // subtree has a condition and stays, with "&(?,=bc)" reduced to "=bc".
    ASSERT_EQ(S_OK, SimplifyJoinTree(node));
    EXPECT_FALSE(partOf(node.p, &IQEJoinNode::get_FromSubTree));
    EXPECT_EQ(a.p, partOf(node.p, &IQEJoinNode::get_FromTable).p);
    EXPECT_EQ(withCondition.p, partOf(node.p, &IQEJoinNode::get_ToSubTree).p)
        << "a subtree with a condition stays, simplified";
    EXPECT_EQ("=bc", print(partOf(withCondition.p, &IQEJoinNode::get_Links)));

    // The same replacement on the to side, where the lone table was also held in the from position
    // of its own node.
    CComPtr<IQEJoinNode> toSide = join(QEInnerJoin, a, single(c).p, equal(a1, c1));
    ASSERT_EQ(S_OK, SimplifyJoinTree(toSide));
    EXPECT_FALSE(partOf(toSide.p, &IQEJoinNode::get_ToSubTree));
    EXPECT_EQ(c.p, partOf(toSide.p, &IQEJoinNode::get_ToTable).p);

    // A subtree without condition and without table stays as it is.
    CComPtr<IQEJoinNode> empty = joinNode();
    CComPtr<IQEJoinNode> holder = join(QEInnerJoin, empty.p, b, nullptr);
    ASSERT_EQ(S_OK, SimplifyJoinTree(holder));
    // There is no table to put in its place, so the empty subtree is kept.
    EXPECT_EQ(empty.p, partOf(holder.p, &IQEJoinNode::get_FromSubTree).p);
}

// Strips the smart pointers so that a list can be compared with plain expected addresses. The
// result is borrowed and has to be used while the list is alive.
std::vector<IQETable*> pointers(const QETableList& tables) {
    std::vector<IQETable*> list;
    for (const auto& table : tables)
        list.push_back(table.p);
    return list;
}

TEST_F(JoinTreeFunctionsTest, TheTablesOfAJoinTreeComeDepthFirstPerSide) {
    // ((a, b), (c, a)): a twice.
    CComPtr<IQEJoinNode> tree =
        join(QEInnerJoin, join(QEInnerJoin, a, b, equal(a1, b1)).p,
             join(QEInnerJoin, c, a, equal(c1, a1)).p, equal(a1, c1));
    // A table that occurs twice is listed twice. The side is chosen at the root alone: the from
    // side gives both `a` and `b`, although `b` is on the to side of its own join. The list for
    // both sides is the from list followed by the to list.
    const std::pair<int, std::vector<IQETable*>> cases[] = {
        {DbLinkTreeNode_bothSides, {a, b, c, a}},
        {DbLinkTreeNode_fromSide, {a, b}},
        {DbLinkTreeNode_toSide, {c, a}},
    };
    for (const auto& [side, expected] : cases) {
        QETableList tables;
        EXPECT_EQ(S_OK, GetJoinTreeTables(tree, tables, side));
        EXPECT_EQ(expected, pointers(tables)) << "side " << side;
    }

    QETableList tables;
    EXPECT_EQ(S_OK, GetJoinTreeTables(join(QEInnerJoin, a, b, nullptr), tables,
                                      DbLinkTreeNode_fromSide));
    EXPECT_EQ(std::vector<IQETable*>{a}, pointers(tables));

    // A from side that holds a table and a subtree ends the walk of its node.
    CComPtr<IQEJoinNode> both = join(QEInnerJoin, a, b, nullptr);
    // The from side now has table `a` and a subtree with `c`. Neither is listed, and neither is
    // `b` on the to side, yet the result is S_OK, so an empty list does not mean that the walk
    // failed.
    both->put_FromSubTree(single(c));
    tables.clear();
    EXPECT_EQ(S_OK, GetJoinTreeTables(both, tables, DbLinkTreeNode_bothSides));
    EXPECT_TRUE(tables.empty());
    EXPECT_EQ(E_POINTER, GetJoinTreeTables(nullptr, tables, DbLinkTreeNode_bothSides));
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(JoinTreeFunctionsTest, TheFieldsAndTablesOfALinkTreeComeOncePerSide) {
    // The condition 1 < c1 has no field on its from side, so the walk over from fields has to pass
    // over it.
    CComPtr<IQELinkNode> literal = linkNode();
    literal->put_LinkOperator(QELessThanLink);
    literal->put_FromValue(CComVariant(int32_t(1)));
    literal->put_ToField(c1);
    // The tree reads ((a1 = b1 And a2 = b1) And (1 < c1 And a1 = c1)). The fields a1, b1 and c1
    // each occur twice on a side, which tests that repeats are dropped.
    CComPtr<IQELinkNode> tree =
        both(both(equal(a1, b1), equal(a2, b1)), both(literal, equal(a1, c1)));

    QEFieldList fields;
    EXPECT_EQ(S_OK, GetLinkTreeFromFields(tree, fields));
    // The from fields are met in the order a1, a2, a1, and the second a1 is dropped.
    EXPECT_EQ((QEFieldList{a1, a2}), fields);
    fields.clear();
    EXPECT_EQ(S_OK, GetLinkTreeToFields(tree, fields));
    // The to side of the root is walked first and gives c1, and the other half then gives b1. The
    // from walk runs the opposite way, so the two lists do not line up position by position.
    EXPECT_EQ((QEFieldList{c1, b1}), fields) << "the to side walks its own subtree first";
    QETableList tables;
    EXPECT_EQ(S_OK, GetLinkTreeFromTables(tree, tables));
    // Tables are listed once here, unlike in GetJoinTreeTables, which repeats them.
    EXPECT_EQ(std::vector<IQETable*>{a}, pointers(tables));
    tables.clear();
    EXPECT_EQ(S_OK, GetLinkTreeToTables(tree, tables));
    EXPECT_EQ((std::vector<IQETable*>{c, b}), pointers(tables));
    EXPECT_FALSE(takeRaised().present);
    EXPECT_EQ(E_POINTER, GetLinkTreeFromFields(nullptr, fields));
}

TEST_F(JoinTreeFunctionsTest, UniqueListsKeepEachObjectOnce) {
    // Entries count as the same when they are the same object. The result tells whether the list
    // grew, so false covers both a repeat and a null, and neither changes the list.
    QEFieldList fields;
    EXPECT_TRUE(AddUniqueField(fields, a1));
    EXPECT_FALSE(AddUniqueField(fields, a1));
    EXPECT_FALSE(AddUniqueField(fields, nullptr));
    EXPECT_TRUE(AddUniqueField(fields, b1));
    EXPECT_EQ((QEFieldList{a1, b1}), fields);
    QETableList tables;
    EXPECT_FALSE(ContainsTable(tables, a));
    EXPECT_TRUE(AddUniqueTable(tables, a));
    EXPECT_FALSE(AddUniqueTable(tables, a));
    EXPECT_FALSE(AddUniqueTable(tables, nullptr));
    EXPECT_TRUE(ContainsTable(tables, a));
    EXPECT_FALSE(ContainsTable(tables, b));
}

TEST_F(JoinTreeFunctionsTest, TheTableOfAFieldIsItsDatabaseTable) {
    CComPtr<IQETable> table;
    EXPECT_EQ(S_OK, GetFieldTable(a1, &table));
    EXPECT_EQ(a.p, table.p);
    // Emptied first, so that the check below shows the failed call left the pointer null.
    table.Release();
    EXPECT_EQ(E_POINTER, GetFieldTable(nullptr, &table));
    EXPECT_FALSE(table);
}

// Join and link trees made to contain themselves (the putters check nothing): every walk ends
// with E_UNEXPECTED instead of recursing until the stack ends. The cycles are broken at the end,
// or their references would keep them alive.
TEST_F(JoinTreeFunctionsTest, TreesThatContainThemselvesAreRefused) {
    // All three tables get a record in the map, so a missing table cannot be the reason why the
    // conversions below fail.
    DbTableInfo records[3];
    for (DbTableInfo& record : records)
        InitDbTableInfo(&record);
    const QETableToDbTableMap map{{a.p, &records[0]}, {b.p, &records[1]}, {c.p, &records[2]}};
    CComPtr<IQEJoinNode> loop = join(QEInnerJoin, nullptr, b, equal(a1, b1));
    // The shortest cycle: the node is its own from subtree.
    loop->put_FromSubTree(loop);
    CComPtr<IQEJoinNode> other = join(QEInnerJoin, nullptr, b, equal(a1, b1));
    CComPtr<IQEJoinNode> middle = join(QEInnerJoin, other.p, c, equal(b1, c1));
    other->put_FromSubTree(middle); // a cycle through a descendant
    // Has the same shape as `loop` but is a different object, so comparing the two means walking
    // two endless trees side by side.
    CComPtr<IQEJoinNode> twin = join(QEInnerJoin, nullptr, b, equal(a1, b1));
    twin->put_FromSubTree(twin);

    for (IQEJoinNode* tree : {loop.p, other.p}) {
        CComPtr<IQEJoinNode> copy;
        EXPECT_EQ(E_UNEXPECTED, CopyJoinTree(*owner(), tree, &copy));
        // No partly built copy is handed out when the walk is refused.
        EXPECT_FALSE(copy);
        EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
        EXPECT_EQ(E_UNEXPECTED, SimplifyJoinTree(tree));
        QETableList tables;
        EXPECT_EQ(E_UNEXPECTED, GetJoinTreeTables(tree, tables, DbLinkTreeNode_bothSides));
        // The cycles run through the from side, so limiting the walk to that side still meets
        // them.
        EXPECT_EQ(E_UNEXPECTED, GetJoinTreeTables(tree, tables, DbLinkTreeNode_fromSide));
        // A tree equals itself even when it contains itself, where a full walk could not come to
        // an end.
        EXPECT_TRUE(AreJoinTreesEqual(tree, tree));
        // Discards anything raised by the calls above, so that the check after MakeDbLinkTree sees
        // that function's own error.
        takeRaised();

        auto target = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
        EXPECT_EQ(E_UNEXPECTED, MakeDbLinkTree(tree, *target, *owner(), map));
        EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
    }
    // For two different objects the endless comparison is given up and the answer is false,
    // although their shapes match. False therefore does not prove that two such trees differ.
    EXPECT_FALSE(AreJoinTreesEqual(loop, twin)) << "the comparison stops too";

    // The And has a real comparison on its from side and itself on its to side, so the cycle lies
    // in the conditions and not in a join tree.
    CComPtr<IQELinkNode> links = both(equal(a1, b1), nullptr);
    links->put_ToSubTree(links);
    CComPtr<IQELinkNode> copy;
    EXPECT_EQ(E_UNEXPECTED, CopyLinkTree(owner(), links, &copy));
    EXPECT_FALSE(copy);
    CComPtr<IQELinkNode> replacement;
    EXPECT_EQ(E_UNEXPECTED, SimplifyLinkTree(links, replacement));
    QEFieldList fields;
    EXPECT_EQ(E_UNEXPECTED, GetLinkTreeFromFields(links, fields));
    // The from and to walks visit the sides in different orders, so both are checked against the
    // same cycle.
    EXPECT_EQ(E_UNEXPECTED, GetLinkTreeToFields(links, fields));
    QETableList tables;
    EXPECT_EQ(E_UNEXPECTED, GetLinkTreeFromTables(links, tables));
    EXPECT_EQ(E_UNEXPECTED, GetLinkTreeToTables(links, tables));
    // These link tree functions report the cycle by their result alone. MakeDbLinkCondition,
    // called next, raises it as well.
    EXPECT_FALSE(takeRaised().present);
    auto condition = NewDbRecord<DbLinkCondition>(InitDbLinkCondition);
    EXPECT_EQ(E_UNEXPECTED, MakeDbLinkCondition(links, *condition, *owner(), map));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
    // The join tree itself has no cycle here. The failure comes from its conditions and is passed
    // on by SimplifyJoinTree.
    CComPtr<IQEJoinNode> holder = join(QEInnerJoin, a, b, links);
    EXPECT_EQ(E_UNEXPECTED, SimplifyJoinTree(holder));

    // Cutting one reference per cycle is enough. `middle` still refers to `other`, but `other` no
    // longer refers back, so both can be released.
    loop->put_FromSubTree(nullptr);
    twin->put_FromSubTree(nullptr);
    other->put_FromSubTree(nullptr);
    links->put_ToSubTree(nullptr);
    // Each record set up by InitDbTableInfo at the start is given to its matching free function.
    for (DbTableInfo& record : records)
        FreeDbTableInfo(&record);
}

} // namespace
