// The join graph: links grouped into join trees, the merging rules of a join node (one join
// type and enforcement once linked, a reversed link only when inner, And of links between the
// same parts), the entries found for a set of tables and the rebuilding of one group's join.
#include "jointesting.h"
#include "qejoingraph.h"
#include "qelink.h"
#include "qelinks.h"

#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;

// RebuildJoin answers with this code, and raises it too, when the wanted tables do not end up in a
// single join tree.
constexpr HRESULT kTablesNotJoined = ZX_HR(0x80049025u);

// Tests name tables by the letters A to D, and the helpers turn strings such as "AB" into table
// lists and table lists back into strings. An expected entry can therefore be written as the text
// of its tables in order. Expectations compare object addresses, so the fixture holds a reference
// to each table and field until the test ends.
class JoinGraphTest : public zxtest::JoinTreeTest {
protected:
    void SetUp() override {
        zxtest::JoinTreeTest::SetUp();
        // The order of these names matters: table() and field() compute their index as the letter
        // minus 'A', so A has to land at 0 and D at 3.
        for (const char* name : {"A", "B", "C", "D"}) {
            CComPtr<IQETable> table = mockTable();
            // The map is keyed by the raw address. The reference pushed into tables_ on the next
            // line keeps that address from being reused while names_ refers to it.
            names_[table.p] = name;
            tables_.push_back(table);
            // Position 0 is field x and position 1 is field y, which is what the flag of field()
            // selects.
            fields_.push_back({fieldOf(table, u"x"), fieldOf(table, u"y")});
        }
    }

    // Accepts the letters A to D alone, as there is no range check. For example 'C' minus 'A' is
    // 2, the third table pushed in SetUp. The pointer is borrowed from tables_.
    IQETable* table(char name) { return tables_[size_t(name - 'A')]; }
    // Field x (or y) of the table.
    IQEField* field(char name, bool second = false) {
        return fields_[size_t(name - 'A')][second ? 1 : 0];
    }

    CComPtr<IQELink> link(IQEField* from, IQEField* to, QEJoinTypeEnum type = QEInnerJoin,
                          QELinkOperatorEnum op = QEEqualLink,
                          QETableJoinEnforcedEnum enforce = QETableJoinEnforcedNotEnforced) {
        CQELink* made = nullptr;
        EXPECT_EQ(S_OK, CQELink::CreateInstance(&made, owner()));
        CComPtr<IQELink> result;
        // Attach takes over the reference that CreateInstance handed out. A plain assignment would
        // add a second one that nothing releases.
        result.Attach(made);
        // A null field goes straight through to the link; BadInputIsRefused uses this to build a
        // link without a to field.
        result->put_FromField(from);
        result->put_ToField(to);
        result->put_JoinType(type);
        result->put_LinkOperator(op);
        result->put_EnforceJoin(enforce);
        return result;
    }
    // A link from field x of one table to field x of the other.
    CComPtr<IQELink> link(char from, char to, QEJoinTypeEnum type = QEInnerJoin,
                          QELinkOperatorEnum op = QEEqualLink) {
        return link(field(from), field(to), type, op);
    }
    // Adds the links in the order given. The tests depend on that order, because the first link
    // between two tables fixes the join type and enforcement that later ones are held to.
    CComPtr<IQELinks> links(const std::vector<CComPtr<IQELink>>& items) {
        CQELinks* made = nullptr;
        EXPECT_EQ(S_OK, CQELinks::CreateInstance(&made, owner()));
        CComPtr<IQELinks> result;
        result.Attach(made);
        for (const auto& item : items)
            EXPECT_EQ(S_OK, result->Add(item));
        return result;
    }
    // The order of the letters is kept, so "CA" gives C before A; FindJoinTree is tested with both
    // orders.
    QETableList tables(const std::string& names) {
        QETableList list;
        for (char name : names)
            list.push_back(CComPtr<IQETable>(table(name)));
        return list;
    }
    // The names of a table list ("ABC").
    std::string namesOf(const QETableList& list) {
        std::string text;
        for (const auto& t : list)
            text += names_.count(t.p) ? names_[t.p] : "?";
        return text;
    }
    // The tree is walked with its from side first, so the text also tells which part is on which
    // side: "CDAB" means that C and D are on the from side of the root.
    std::string tablesOf(IQEJoinNode* node) {
        QETableList list;
        EXPECT_EQ(S_OK, GetJoinTreeTables(node, list, DbLinkTreeNode_bothSides));
        return namesOf(list);
    }
    // Gives one string per entry in the graph's own order, so a test checks the grouping, the
    // table order and the entry order in one comparison.
    std::vector<std::string> entryTables(const QEJoinGraph& graph) {
        std::vector<std::string> all;
        for (const auto& entry : graph.getEntries())
            all.push_back(namesOf(entry->getTables()));
        return all;
    }
    CComPtr<IQELinkNode> linksOf(IQEJoinNode* node) {
        return partOf(node, &IQEJoinNode::get_Links);
    }
    // The smart pointer is gone when this returns, so the result is borrowed. It stays valid for
    // the fields of the fixture, which fields_ keeps alive.
    static IQEField* fromFieldOf(IQELinkNode* node) {
        return partOf(node, &IQELinkNode::get_FromField).p;
    }
    static IQEField* toFieldOf(IQELinkNode* node) {
        return partOf(node, &IQELinkNode::get_ToField).p;
    }
    static QEJoinTypeEnum joinTypeOf(IQEJoinNode* node) {
        // Starting from the unknown type means that a getter that writes nothing cannot look like
        // an inner or outer join.
        QEJoinTypeEnum type = QEUnknownJoin;
        node->get_JoinType(&type);
        return type;
    }

    std::map<IQETable*, std::string> names_;
    std::vector<CComPtr<IQETable>> tables_;
    std::vector<std::vector<CComPtr<IQEField>>> fields_;
};

TEST_F(JoinGraphTest, ThreeLinksJoinTwoTreesWithTheFromTablesTreeOnTheFromSide) {
    QEJoinGraph graph(owner());
    // The first two links make the separate trees AB and CD. The third finds B in one and C in the
    // other, and joins the two under a new root.
    ASSERT_EQ(S_OK, graph.AddLinks(links({link('A', 'B'), link('C', 'D'), link('B', 'C')}),
                                   tables("ABCD")));
    // One entry is left: the two smaller trees became sides of the new root and are no longer
    // listed by themselves.
    ASSERT_EQ(std::vector<std::string>{"ABCD"}, entryTables(graph));
    IQEJoinNode* root = graph.getEntries()[0]->joinTreeNode();
    EXPECT_EQ("AB", tablesOf(partOf(root, &IQEJoinNode::get_FromSubTree)));
    EXPECT_EQ("CD", tablesOf(partOf(root, &IQEJoinNode::get_ToSubTree)));
    // The root carries just the link that joined the two trees, with its direction unchanged: B on
    // the from side and C on the to side.
    CComPtr<IQELinkNode> condition = linksOf(root);
    EXPECT_EQ(QEEqualLink, operatorOf(condition));
    EXPECT_EQ(field('B'), fromFieldOf(condition));
    EXPECT_EQ(field('C'), toFieldOf(condition));

    // The link the other way round (C to B) still puts the tree holding its from table first.
    QEJoinGraph reversed(owner());
    ASSERT_EQ(S_OK, reversed.AddLinks(links({link('A', 'B'), link('C', 'D'), link('C', 'B')}),
                                      tables("ABCD")));
    // C is now the from table, so the tree CD goes to the from side although AB was built first.
    ASSERT_EQ(std::vector<std::string>{"CDAB"}, entryTables(reversed));
}

TEST_F(JoinGraphTest, ASecondLinkBetweenTheSameTablesIsAndedToTheFirst) {
    QEJoinGraph graph(owner());
    ASSERT_EQ(S_OK,
              graph.AddLinks(links({link('A', 'B'), link(field('A', true), field('B', true))}),
                             tables("AB")));
    ASSERT_EQ(std::vector<std::string>{"AB"}, entryTables(graph));
    // With two conditions the node's link becomes an And node: the condition already there moves
    // to its from side and the new one goes to its to side.
    CComPtr<IQELinkNode> conjunction = linksOf(graph.getEntries()[0]->joinTreeNode());
    ASSERT_EQ(QEAndLink, operatorOf(conjunction));
    CComPtr<IQELinkNode> older = partOf(conjunction.p, &IQELinkNode::get_FromSubTree);
    CComPtr<IQELinkNode> newer = partOf(conjunction.p, &IQELinkNode::get_ToSubTree);
    EXPECT_EQ(field('A'), fromFieldOf(older));
    EXPECT_EQ(field('A', true), fromFieldOf(newer));
    EXPECT_EQ(field('B', true), toFieldOf(newer));
}

TEST_F(JoinGraphTest, ALinkAgainstTheTreeIsMirroredWhenInnerAndAnIllegalCycleOtherwise) {
    {
        QEJoinGraph graph(owner());
        // The node has A on its from side, but the second link runs from B to A. For an inner
        // join, B.y < A.y can be turned round and is stored as A.y > B.y.
        ASSERT_EQ(S_OK, graph.AddLinks(links({link('A', 'B', QEInnerJoin, QEEqualLink),
                                              link(field('B', true), field('A', true), QEInnerJoin,
                                                   QELessThanLink)}),
                                       tables("AB")));
        CComPtr<IQELinkNode> conjunction = linksOf(graph.getEntries()[0]->joinTreeNode());
        ASSERT_EQ(QEAndLink, operatorOf(conjunction));
        CComPtr<IQELinkNode> stored = partOf(conjunction.p, &IQELinkNode::get_ToSubTree);
        EXPECT_EQ(field('A', true), fromFieldOf(stored));
        EXPECT_EQ(field('B', true), toFieldOf(stored));
        EXPECT_EQ(QEGreaterThanLink, operatorOf(stored));
    }
    QEJoinGraph graph(owner());
    // A left outer join keeps the rows of its from side, so swapping the sides would change the
    // result. The reversed second link cannot be mirrored and counts as a cycle.
    CComPtr<IQELinks> outer = links({link('A', 'B', QELeftOuterJoin),
                                     link(field('B', true), field('A', true), QELeftOuterJoin)});
    EXPECT_EQ(E_FAIL, graph.AddLinks(outer, tables("AB")));
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(u"This query cannot be performed. An illegal link cycle was detected.",
              raised.message);
    // The graph keeps the first link alone.
    ASSERT_EQ(std::vector<std::string>{"AB"}, entryTables(graph));
    // A plain equality instead of an And node shows that the refused link left nothing behind on
    // the node.
    EXPECT_EQ(QEEqualLink, operatorOf(linksOf(graph.getEntries()[0]->joinTreeNode())));
}

TEST_F(JoinGraphTest, ALinkedNodeKeepsItsJoinTypeAndEnforcement) {
    struct Case {
        const char* name;
        CComPtr<IQELink> second;
    };
    // Each second link differs from link('A', 'B') in one trait only, the join type or the
    // enforcement, so each case tests one rule alone.
    const Case cases[] = {
        {"another join type",
         link(field('A', true), field('B', true), QELeftOuterJoin, QEEqualLink)},
        {"another enforcement", link(field('A', true), field('B', true), QEInnerJoin, QEEqualLink,
                                     QETableJoinEnforcedFrom)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEJoinGraph graph(owner());
        // AddLinks works through the collection in order: the first link makes the node an inner
        // join without enforcement, and the second is then refused. The failure does not undo the
        // first link, so the entry can still be examined below.
        EXPECT_EQ(E_FAIL, graph.AddLinks(links({link('A', 'B'), c.second}), tables("AB")));
        EXPECT_EQ(u"If tables are already linked then the join type cannot change.",
                  takeRaised().message);
        IQEJoinNode* node = graph.getEntries()[0]->joinTreeNode();
        EXPECT_EQ(QEInnerJoin, joinTypeOf(node));
        EXPECT_EQ(QEEqualLink, operatorOf(linksOf(node)));

        // The same link on a fresh node is taken.
        QEJoinGraph fresh(owner());
        // Taken alone, the same link sets the type of a new node. This shows that the refusal came
        // from the link already present and not from the second link itself.
        EXPECT_EQ(S_OK, fresh.AddLinks(links({c.second}), tables("AB")));
        // The expected type is read from the link: left outer in the first case, inner in the
        // second.
        EXPECT_EQ(joinTypeOf(fresh.getEntries()[0]->joinTreeNode()), [&] {
            QEJoinTypeEnum type = QEUnknownJoin;
            c.second->get_JoinType(&type);
            return type;
        }());
    }
}

TEST_F(JoinGraphTest, ATableNoLinkMentionsGetsAnEntryOfItsOwn) {
    QEJoinGraph graph(owner());
    ASSERT_EQ(S_OK, graph.AddLinks(links({link('A', 'B')}), tables("ABC")));
    // Joined tables come first and leftover tables follow, each with a tree of its own.
    ASSERT_EQ((std::vector<std::string>{"AB", "C"}), entryTables(graph));
    IQEJoinNode* single = graph.getEntries()[1]->joinTreeNode();
    // A lone table sits on the from side, with no to table and no condition. Code that reads such
    // a node has to allow for both being empty.
    EXPECT_EQ(table('C'), partOf(single, &IQEJoinNode::get_FromTable).p);
    EXPECT_FALSE(partOf(single, &IQEJoinNode::get_ToTable));
    EXPECT_FALSE(linksOf(single));

    // No links at all: every table alone, also for a null collection.
    QEJoinGraph none(owner());
    ASSERT_EQ(S_OK, none.AddLinks(nullptr, tables("AB")));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), entryTables(none));
}

TEST_F(JoinGraphTest, FindJoinTreeGivesTheEntryHoldingMostTablesTheEarlierOnATie) {
    QEJoinGraph graph(owner());
    ASSERT_EQ(S_OK, graph.AddLinks(links({link('A', 'B'), link('C', 'D')}), tables("ABCD")));
    struct Case {
        std::string wanted;
        HRESULT result;
        std::string entry;
    };
    // The entries are AB and CD. "AC" finds one table in each, and the earlier entry wins; "CA"
    // shows that the order of the wanted tables does not matter. "ACD" finds one in AB and two in
    // CD, so CD wins.
    const Case cases[] = {
        {"AC", S_OK, "AB"},
        {"CA", S_OK, "AB"},
        {"ACD", S_OK, "CD"},
        {"D", S_OK, "CD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        CComPtr<IQEJoinNode> tree;
        const QETableList* entry = nullptr;
        ASSERT_EQ(c.result, graph.FindJoinTree(tables(c.wanted), &tree, &entry));
        EXPECT_EQ(c.entry, namesOf(*entry));
        EXPECT_EQ(c.entry, tablesOf(tree));
    }
    CComPtr<IQEJoinNode> tree;
    // A table that no entry holds gives S_FALSE, which is a success code. A caller has to compare
    // with S_OK, as SUCCEEDED would let the null tree through.
    EXPECT_EQ(S_FALSE, graph.FindJoinTree(QETableList{mockTable()}, &tree));
    EXPECT_FALSE(tree);
}

TEST_F(JoinGraphTest, RebuildJoinDropsTheLinksOutsideTheTreeAndNeedsOneTree) {
    QEJoinGraph first(owner());
    ASSERT_EQ(S_OK, first.AddLinks(links({link('A', 'B')}), tables("AB")));
    // A borrowed pointer: `first` has to stay in scope for as long as the seed is used, down to
    // the last RebuildJoin call.
    IQEJoinNode* seed = first.getEntries()[0]->joinTreeNode();

    CComPtr<IQELinks> collection = links({link('A', 'B'), link('B', 'C')});
    QEJoinGraph graph(owner());
    CComPtr<IQEJoinNode> rebuilt;
    // The link from B to C reaches a table outside the tree and is removed from the caller's own
    // collection, whose count falls from 2 to 1.
    ASSERT_EQ(S_OK, graph.RebuildJoin(collection, tables("AB"), seed, &rebuilt));
    EXPECT_EQ("AB", tablesOf(rebuilt));
    LONG count = 0;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    EXPECT_EQ(1, count);

    QEJoinGraph wider(owner());
    CComPtr<IQEJoinNode> none;
    // The seed tree covers A and B but not C, so the three tables cannot be brought into one tree.
    // The call fails and the out pointer stays null.
    EXPECT_EQ(kTablesNotJoined, wider.RebuildJoin(links({link('A', 'B'), link('B', 'C')}),
                                                  tables("ABC"), seed, &none));
    EXPECT_EQ(kTablesNotJoined, takeRaised().code);
    EXPECT_FALSE(none);
}

TEST_F(JoinGraphTest, BadInputIsRefused) {
    QEJoinGraph graph(owner());
    // An empty table list is refused even when the links are usable.
    EXPECT_EQ(E_POINTER, graph.AddLinks(links({link('A', 'B')}), {}));
    zxtest::Raised raised = takeRaised();
    EXPECT_EQ(E_POINTER, raised.code);
    EXPECT_EQ(u"", raised.message);

    // A link without a to field stops AddLinks before any entry is made, as the empty entry list
    // below shows.
    EXPECT_EQ(E_UNEXPECTED, graph.AddLinks(links({link(field('A'), nullptr)}), tables("AB")));
    raised = takeRaised();
    EXPECT_EQ(E_UNEXPECTED, raised.code);
    EXPECT_EQ(u"", raised.message);
    EXPECT_TRUE(graph.getEntries().empty());

    CComPtr<IQEJoinNode> tree;
    // RebuildJoin is stricter than AddLinks here: AddLinks accepts a null collection, while
    // RebuildJoin needs both a collection and a seed tree.
    EXPECT_EQ(E_INVALIDARG, graph.RebuildJoin(nullptr, tables("A"), single(table('A')), &tree));
    EXPECT_EQ(E_INVALIDARG, graph.RebuildJoin(links({}), tables("A"), nullptr, &tree));
    // Discards whatever error the two refusals left, so that it is not picked up later.
    takeRaised();

    // A field without a table leaves that table empty.
    CComPtr<IQEField> loose = fieldOf(nullptr);
    CComPtr<IQETable> from, to;
    // S_OK does not promise two tables. A caller has to test each one for null before using it.
    EXPECT_EQ(S_OK, graph.GetLinkTables(link(loose, field('B')), from, to));
    EXPECT_FALSE(from);
    EXPECT_EQ(table('B'), to.p);
}

// Swapping the operands of a comparison turns a < b into b > a, so the ordering operators change
// in pairs and mirroring twice gives the first operator back. Equality and inequality read the
// same both ways, and the divide operator is also returned unchanged.
TEST(MirrorLinkOperator, SwapsTheOrderingComparisons) {
    const std::pair<QELinkOperatorEnum, QELinkOperatorEnum> cases[] = {
        {QELessThanLink, QEGreaterThanLink},
        {QEGreaterThanLink, QELessThanLink},
        {QELessThanOrEqualLink, QEGreaterThanOrEqualLink},
        {QEGreaterThanOrEqualLink, QELessThanOrEqualLink},
        {QEEqualLink, QEEqualLink},
        {QENotEqualLink, QENotEqualLink},
        {QEDivideLink, QEDivideLink},
    };
    for (const auto& [op, mirrored] : cases)
        EXPECT_EQ(mirrored, MirrorLinkOperator(op)) << op;
}

} // namespace
