// The needed tables of a built dependency graph and the reduction of its root join tree, over
// tables of one SQLite file and of two: the root subtree kept for the tables a query reads, a
// comparison over a table nothing needs pruned and its table cut, the cut of a cross-data tree
// whose condition moves into the parent link of the dependency read second, the table-relation
// join that needs every table of a connection the query reads, the failures, and the query nodes
// made from the dependencies.
#include "dependencygraphtesting.h"
#include "qequeryinfo.h"
#include "qequerynode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class FinishTest : public zxtest::SplitRuleTest {
protected:
    // "needed" of every dependency, in order: "A|AB|".
    std::string needed(const QEDependencyGraph& g) {
        std::string text;
        for (size_t i = 0; i < g.getDependencies().size(); ++i)
            text += (i ? "|" : "") + namesOf(g.getDependencies()[i]->tablesNeeded);
        return text;
    }
    std::string nameOf(IQETable* t) { return t ? std::string(1, names_[t]) : "-"; }
    std::string tablesOf(const CQEQueryNode& node) {
        std::string text;
        for (IQETable* t : node.getTables())
            text += nameOf(t);
        return text;
    }
    std::string fieldName(IQEField* field) {
        for (const auto& [name, f] : fields_)
            if (f.p == field)
                return std::string(1, name);
        return field ? "?" : "-";
    }
    // A link tree as "A=B", "&(x,y)", "?" for no condition.
    std::string shape(IQELinkNode* node) {
        if (!node)
            return "";
        switch (operatorOf(node)) {
        case QEAndLink:
            return "&(" + shape(partOf(node, &IQELinkNode::get_FromSubTree)) + "," +
                   shape(partOf(node, &IQELinkNode::get_ToSubTree)) + ")";
        case QEUnknownLink:
            return "?";
        default:
            return fieldName(partOf(node, &IQELinkNode::get_FromField)) + "=" +
                   fieldName(partOf(node, &IQELinkNode::get_ToField));
        }
    }
    // A join tree as "(from to:links)", a side a table, a subtree or "-".
    std::string shape(IQEJoinNode* node) {
        if (!node)
            return "none";
        auto side = [&](auto subGetter, auto tableGetter) {
            CComPtr<IQEJoinNode> sub = partOf(node, subGetter);
            return sub ? shape(sub.p) : nameOf(partOf(node, tableGetter));
        };
        return "(" + side(&IQEJoinNode::get_FromSubTree, &IQEJoinNode::get_FromTable) + " " +
               side(&IQEJoinNode::get_ToSubTree, &IQEJoinNode::get_ToTable) + ":" +
               shape(partOf(node, &IQEJoinNode::get_Links).p) + ")";
    }
    void enterSample(const std::string& names) {
        const char16_t* tables[] = {u"customers", u"orders", u"products"};
        for (size_t i = 0; i < names.size(); ++i)
            enter(names[i], sampleTable(tables[i]));
    }
    QEDependencyGraph& plan(bool xData, IQEJoinNode* tree, const std::string& S) {
        QEDependencyGraph& g = graph(xData);
        EXPECT_EQ(DbErr_NoError, build(g, tree));
        EXPECT_EQ(DbErr_NoError, g.MarkNeeded(set(S), chain_));
        EXPECT_EQ(DbErr_NoError, g.Finish(set(S), chain_));
        return g;
    }
};

TEST_F(FinishTest, TrimmingKeepsTheSubtreeOfTheNeededTables) {
    // C joined to the subtree A-B, on either side, with S = {A, B}: the root dependency is the
    // one of A-B, its tree stays whole, and C's dependency needs nothing.
    enterSample("ABC");
    for (bool cFrom : {false, true}) {
        SCOPED_TRACE(cFrom ? "C on the from side" : "C on the to side");
        CComPtr<IQEJoinNode> ab = link('A', 'B');
        CComPtr<IQEJoinNode> tree =
            cFrom ? link(table('C'), ab, 'C', 'A') : link(ab, table('C'), 'B', 'C');
        QEDependencyGraph& g = plan(false, tree, "AB");
        EXPECT_EQ("A|AB|", needed(g));
        ASSERT_EQ(1, g.RootFor(set("AB")));
        EXPECT_EQ(ab.p, g.GetDependency(1)->joinTree.p);
        EXPECT_EQ("(A B:A=B)", shape(g.GetDependency(1)->joinTree.p));
        EXPECT_EQ(nullptr, chain_);
    }
}

TEST_F(FinishTest, TrimmingPrunesAComparisonOverATableNothingNeedsAndCutsTheTable) {
    // (A-B) joined to C on B = C and A = C, S = {A, C}: B is needed by nobody, so both of its
    // comparisons go and the A-B join keeps A alone.
    enterSample("ABC");
    CComPtr<IQEJoinNode> tree =
        join(QEInnerJoin, link('A', 'B'), table('C'),
             both(equal(fields_['B'], fields_['C']), equal(fields_['A'], fields_['C'])));
    QEDependencyGraph& g = plan(false, tree, "AC");
    EXPECT_EQ((Descriptions{"0:A/A/", "1:AB/B/A>0", "2:ABC/C/AB>1"}), describe(g));
    EXPECT_EQ("A||AC", needed(g));
    EXPECT_EQ(tree.p, g.GetDependency(g.RootFor(set("AC")))->joinTree.p);
    EXPECT_EQ("((A -:) C:&(?,A=C))", shape(tree.p));
    EXPECT_EQ(S_OK, SimplifyJoinTree(tree));
    EXPECT_EQ("(A C:A=C)", shape(tree.p));
}

TEST_F(FinishTest, TrimmingCutsAnUnneededFromTable) {
    // (A-B) joined to C on B = C with S = {B, C}: A goes, B takes its place on the from side.
    enterSample("ABC");
    CComPtr<IQEJoinNode> tree = link(link('A', 'B'), table('C'), 'B', 'C');
    QEDependencyGraph& g = plan(false, tree, "BC");
    EXPECT_EQ("|B|BC", needed(g));
    EXPECT_EQ("((B -:) C:B=C)", shape(tree.p));
    EXPECT_EQ(S_OK, SimplifyJoinTree(tree));
    EXPECT_EQ("(B C:B=C)", shape(tree.p));
}

TEST_F(FinishTest, CrossDataCutsWhereTheTreePassesToAnotherDependency) {
    // A joined to B on A = B: split apart (another file, or a join type that always splits),
    // B's dependency is the root, its tree keeps B alone, and the comparison with the join type
    // becomes its parent link.
    struct Case {
        const char* name;
        bool otherFile;
        QEJoinTypeEnum type;
        const char* dependencies;
        const char* rootTree;
        const char* parentLink;
        int32_t parentJoinType;
    };
    const Case cases[] = {
        {"left outer over two SQLite files", true, QELeftOuterJoin, "A|B", "(B -:)", "A=B",
         QELeftOuterJoin},
        {"left outer on one SQLite file", false, QELeftOuterJoin, "AB", "(A B:A=B)", "", 0},
        {"parallel on one file", false, QEParallelJoin, "A|B", "(B -:)", "A=B", QEParallelJoin},
        {"series on one file", false, QESeriesJoin, "A|B", "(B -:)", "A=B", QESeriesJoin},
        {"product on one file", false, QEProductJoin, "A|B", "(B -:)", "A=B", QEProductJoin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_ = std::make_unique<QETableRecords>();
        names_.clear();
        enter('A', c.otherFile ? otherFileTable() : sampleTable(u"customers"));
        enter('B', sampleTable(u"orders"));
        CComPtr<IQEJoinNode> tree = link('A', 'B', c.type);
        QEDependencyGraph& g = plan(true, tree, "AB");
        EXPECT_EQ(c.dependencies, needed(g));
        QEDependency* root = g.GetDependency(g.RootFor(set("AB")));
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(c.rootTree, shape(root->joinTree.p));
        EXPECT_EQ(c.parentLink, shape(root->parentLink.p));
        EXPECT_EQ(c.parentJoinType, root->parentJoinType);
        // The root's tree was copied before the cut: the client's tree keeps its condition.
        EXPECT_EQ("(A B:A=B)", shape(tree.p));
        if (root->id == 1) {
            EXPECT_EQ(nullptr, g.GetDependency(0)->joinTree.p);
        }
    }
}

TEST_F(FinishTest, CrossDataMovesTheConditionIntoTheSubtreeOfAnotherDependency) {
    // A of the second file joined to B-C of the first on A = B: the B-C join is a dependency
    // of its own, read first; A's condition moves into its parent link.
    enter('A', otherFileTable());
    enter('B', sampleTable(u"customers"));
    enter('C', sampleTable(u"orders"));
    CComPtr<IQEJoinNode> tree = link(table('A'), link('B', 'C'), 'A', 'B');
    QEDependencyGraph& g = plan(true, tree, "ABC");
    EXPECT_EQ((Descriptions{"0:BC/BC/", "1:ABC/A/B>0"}), describe(g));
    EXPECT_EQ("BC|A", needed(g));
    QEDependency* root = g.GetDependency(1);
    EXPECT_EQ("A=B", shape(root->parentLink.p));
    EXPECT_EQ(QEInnerJoin, root->parentJoinType);
    EXPECT_EQ("(A (B C:B=C):)", shape(root->joinTree.p));
    EXPECT_EQ("(B C:B=C)", shape(g.GetDependency(0)->joinTree.p));
    EXPECT_EQ("(A (B C:B=C):A=B)", shape(tree.p));
}

TEST_F(FinishTest, ATableRelationJoinNeedsTheTablesOfTheConnectionsTheQueryReads) {
    struct Case {
        const char* name;
        bool otherFile;
        const char* needed;
    };
    const Case cases[] = {
        {"both on one file", false, "AB"},
        {"on two files", true, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_ = std::make_unique<QETableRecords>();
        names_.clear();
        enter('A', sampleTable(u"customers"));
        enter('B', c.otherFile ? otherFileTable() : sampleTable(u"orders"));
        QEDependencyGraph& g = graph(true);
        ASSERT_EQ(DbErr_NoError, build(g, link('A', 'B', QETableRelationJoin)));
        EXPECT_EQ(DbErr_NoError, g.MarkNeeded(set("A"), chain_));
        EXPECT_EQ(c.needed, needed(g));
    }
}

TEST_F(FinishTest, WithoutARootDependencyMarkingAndFinishingFail) {
    enterSample("ABC");
    QEDependencyGraph& g = graph(false);
    ASSERT_EQ(DbErr_NoError, build(g, link('A', 'B')));
    EXPECT_EQ(DbErr_NoError, g.MarkNeeded(set(""), chain_));
    EXPECT_EQ("|", needed(g));
    EXPECT_EQ(kDbErrNoRootDependency, g.MarkNeeded(set("C"), chain_));
    EXPECT_EQ(DbErr_Unexpected, g.Finish(set("C"), chain_));
    EXPECT_EQ(DbErr_Unexpected, graph(true).Finish(set("A"), chain_));
}

TEST_F(FinishTest, EachDependencyThatNeedsTablesBecomesANodeBelowTheOneItDependsOn) {
    struct Case {
        const char* name;
        bool otherFile; // A in the second file
        QEJoinTypeEnum type;
        const char* rootTables;
        const char* rootJoin;
        const char* childTables;
        const char* parentLink;
        bool outer;
        QEChildLookupOrderEnum lookup;
    };
    const Case cases[] = {
        {"left outer over two files", true, QELeftOuterJoin, "A", "none", "B", "A=B", true,
         QEChildLookup_AllCombinations},
        {"inner over two files", true, QEInnerJoin, "A", "none", "B", "A=B", false,
         QEChildLookup_AllCombinations},
        {"parallel on one file", false, QEParallelJoin, "A", "none", "B", "A=B", true,
         QEChildLookup_AllAtOnce},
        {"series on one file", false, QESeriesJoin, "A", "none", "B", "A=B", true,
         QEChildLookup_OneAtATime},
        {"inner on one file", false, QEInnerJoin, "AB", "(A B:A=B)", "", "", true,
         QEChildLookup_AllCombinations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_ = std::make_unique<QETableRecords>();
        names_.clear();
        enter('A', c.otherFile ? otherFileTable() : sampleTable(u"customers"));
        enter('B', sampleTable(u"orders"));
        CComPtr<IQEJoinNode> tree = link('A', 'B', c.type);
        QEDependencyGraph& g = graph(true);
        ASSERT_EQ(DbErr_NoError, build(g, tree));
        ASSERT_EQ(DbErr_NoError, g.MarkNeeded(set("AB"), chain_));
        CQEQueryNode* made = nullptr;
        ASSERT_EQ(DbErr_NoError, g.BuildQueryNodes(made, set("AB"), chain_));
        std::unique_ptr<CQEQueryNode> root(made);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(c.rootTables, tablesOf(*root));
        CComPtr<IQEJoinNode> rootJoin;
        root->getJoinInfo(&rootJoin);
        EXPECT_EQ(c.rootJoin, shape(rootJoin.p));
        EXPECT_EQ(c.lookup, root->getChildLookupOrder());
        if (!*c.childTables) {
            EXPECT_TRUE(root->getChildren().empty());
            EXPECT_EQ(uint32_t(QueryType_Tables), root->getQueryType());
            continue;
        }
        ASSERT_EQ(1u, root->getChildren().size());
        const CQEQueryNode& child = *root->getChildren().front();
        EXPECT_EQ(root.get(), child.getParent());
        EXPECT_EQ(c.childTables, tablesOf(child));
        EXPECT_EQ(c.parentLink, shape(child.getParentLink().p));
        EXPECT_EQ(c.outer, child.getDoOuterJoinWithParent());
        EXPECT_NE(nullptr, child.getQueryInfo());
        EXPECT_EQ(uint32_t(QueryType_Tables), child.getQueryType());
        // Each node reads through the connection of its tables.
        CComPtr<IQEConnection> rootConnection, childConnection;
        table('A')->get_Connection(&rootConnection);
        table('B')->get_Connection(&childConnection);
        EXPECT_TRUE(root->getConnection() == rootConnection.p);
        EXPECT_TRUE(child.getConnection() == childConnection.p);
        // The client's tree keeps its condition.
        EXPECT_EQ("(A B:A=B)", shape(tree.p));
    }
}

TEST_F(FinishTest, ANodeBelowTwoOthersCannotBePlanned) {
    enter('A', sampleTable(u"customers"));
    enter('B', sampleTable(u"orders"));
    QEDependencyGraph& g = graph(true);
    ASSERT_EQ(DbErr_NoError, build(g, link('A', 'B', QEParallelJoin)));
    ASSERT_EQ(DbErr_NoError, g.MarkNeeded(set("AB"), chain_));
    ASSERT_EQ(2u, g.getDependencies().size());
    g.getDependencies()[1]->dependsOn.push_back(0);
    CQEQueryNode* made = nullptr;
    EXPECT_EQ(801u, g.BuildQueryNodes(made, set("AB"), chain_));
    std::unique_ptr<CQEQueryNode> root(made);
    ASSERT_NE(nullptr, chain_);
    EXPECT_EQ(801u, chain_->errorCode);
    // The node that could not be placed is gone, and its dependency forgets it.
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(nullptr, g.getDependencies()[1]->queryNode);
}

} // namespace
