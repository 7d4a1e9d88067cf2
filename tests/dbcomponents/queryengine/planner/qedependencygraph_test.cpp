// The dependency graph over driver join trees converted from the planner's join trees: the
// dependencies of trimming mode, the cross-data split rule over real connections (one and two
// SQLite files, the fake for a driver that cannot take external joins, the registry value that
// says so), the shape that cannot be run, the lookups, the widening through enforced joins and a
// plan that does not depend on where the table records lie in memory.
#include "configkeys.h"
#include "dependencygraphtesting.h"
#include "registryvalues.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using zxtest::DependencyGraphTest;
using zxtest::JoinSide;
using zxtest::SplitRuleTest;
using zxtest::takeRaised;

// Without the cross-data rule, a join whose to side is a plain table takes that table into its own
// dependency, so the two tables give two dependencies: one for A, and one for the join that adds
// B.
TEST_F(DependencyGraphTest, TrimmingModeGivesEveryTableADependencyOfItsOwn) {
    enterMock('A'), enterMock('B');
    QEDependencyGraph& g = graph(false);
    ASSERT_EQ(DbErr_NoError, build(g, link('A', 'B')));
    // Each description reads id, tables covered, tables the dependency owns, outside tables its
    // conditions use, then the ids it depends on. "1:AB/B/A>0" covers A and B, owns B, refers to A
    // and so waits for dependency 0.
    EXPECT_EQ((Descriptions{"0:A/A/", "1:AB/B/A>0"}), describe(g));
    EXPECT_EQ(2u, g.getNextId());
    EXPECT_EQ(nullptr, chain_);
}

// Every join here is parallel, so nothing can be merged. The top join would have to follow both
// the A-B side and the C-D side, and the build gives up with 801, leaving the user's message in
// chain_.
TEST_F(DependencyGraphTest, AShapeWhoseJoinsAllSplitCannotBeRun) {
    for (char name : std::string("ABCD"))
        enterMock(name);
    CComPtr<IQEJoinNode> tree = link(link('A', 'B', QEParallelJoin), link('C', 'D', QEParallelJoin),
                                     'B', 'C', QEParallelJoin);
    QEDependencyGraph& g = graph(true);
    EXPECT_EQ(801u, build(g, tree));
    ASSERT_NE(nullptr, chain_);
    EXPECT_EQ(801u, chain_->errorCode);
    EXPECT_EQ(std::u16string(u"This query cannot be performed. The link order requires Many to "
                             u"One query configuration, which is not supported. Please "
                             u"rearrange the links."),
              std::u16string(chain_->message));
    // The dependencies made before stay; the discarded table dependency of C took id 2.
    EXPECT_EQ((Descriptions{"0:A/A/", "1:AB/B/A>0"}), describe(g));
    // The id counter does not step back when a dependency is discarded, so it can run ahead of the
    // number of dependencies kept: 3 here, with only 0 and 1 listed.
    EXPECT_EQ(3u, g.getNextId());
}

TEST_F(DependencyGraphTest, TheLookupsFindTheirDependency) {
    enterMock('A'), enterMock('B'), enterMock('C');
    CComPtr<IQEJoinNode> tree = link('A', 'B');
    QEDependencyGraph& g = graph(false);
    EXPECT_EQ(-1, g.RootFor(set("A")));
    // An empty set gives 0 even before anything is built, so a result of 0 does not prove that a
    // dependency exists. A set that no dependency covers gives -1.
    EXPECT_EQ(0, g.RootFor(set("")));
    // The driver tree is kept in a variable because DependencyOfOrigin finds a dependency by the
    // address of the driver node it was built from.
    DbLinkTreeNode* driver = driverTree(tree);
    ASSERT_EQ(DbErr_NoError, g.Build(driver, chain_));

    // The lowest id that covers the set wins: A is in the trees of both 0 and 1 and gives 0, while
    // B first appears in 1, so B alone gives the same answer as A and B together.
    EXPECT_EQ(0, g.RootFor(set("A")));
    EXPECT_EQ(1, g.RootFor(set("AB")));
    EXPECT_EQ(1, g.RootFor(set("B")));
    EXPECT_EQ(0, g.RootFor(set("")));
    EXPECT_EQ(-1, g.RootFor(set("C")));
    EXPECT_EQ(nullptr, g.GetDependency(-1));
    EXPECT_EQ(nullptr, g.GetDependency(2));

    QEDependency* joined = g.GetDependency(1);
    EXPECT_EQ(joined, g.DependencyOfOrigin(driver));
    // Ownership is narrower than coverage. Dependency 1 covers A through its join tree, yet A
    // still belongs to dependency 0, which brought it in.
    EXPECT_EQ(g.GetDependency(0), g.OwnerOfTable(table('A')));
    EXPECT_EQ(joined, g.OwnerOfTable(table('B')));
    EXPECT_EQ(nullptr, g.OwnerOfTable(table('C')));
    // Conditions do not count: the same join on another condition is the same tree.
    CComPtr<IQEJoinNode> other = join(QEInnerJoin, table('A'), table('B'), unknown());
    EXPECT_EQ(joined, g.DependencyOfTree(other));
    // A dependency of a single table carries no join tree, so a search by tree cannot find
    // dependency 0 even though it stands for A. For the same reason copyJoinTree fails on it
    // further down.
    EXPECT_EQ(nullptr, g.DependencyOfTree(single(table('A'))));

    QETableRecordSet tables;
    EXPECT_EQ(S_OK, joined->getJoinTreeTables(tables));
    EXPECT_EQ("AB", namesOf(tables));
    // This reference keeps the old tree alive across the copy, so the new tree cannot land on the
    // same address and the pointer comparison means something.
    CComPtr<IQEJoinNode> before;
    joined->getJoinTree(&before);
    EXPECT_EQ(DbErr_NoError, joined->copyJoinTree());
    EXPECT_NE(before.p, joined->joinTree.p);
    EXPECT_TRUE(AreJoinTreesEqual(before, joined->joinTree));
    EXPECT_EQ(DbErr_Unexpected, g.GetDependency(0)->copyJoinTree());
    takeRaised();

    // The first condition becomes the parent link as it is; the second is combined with it under
    // an And node. Neither call touches parentJoinType, which stays 0.
    EXPECT_EQ(S_OK, joined->addParentLink(equal(fields_['A'], fields_['B'])));
    EXPECT_EQ(QEEqualLink, operatorOf(joined->parentLink));
    EXPECT_EQ(S_OK, joined->addParentLink(equal(fields_['B'], fields_['A'])));
    EXPECT_EQ(QEAndLink, operatorOf(joined->parentLink));
    EXPECT_EQ(0, joined->parentJoinType);
}

// ExpandForEnforcedJoins adds to S the side of an enforced join that must come along when the
// other side is used. From pulls the from table in when the to table is used, To works the other
// way round, and Both does either.
TEST_F(DependencyGraphTest, EnforcedJoinsPullTheirOtherSideIn) {
    enterMock('A'), enterMock('B');
    struct Case {
        QETableJoinEnforcedEnum enforce;
        // A table in T triggers the widening just as one in S does, but is not itself added to S.
        std::string T, S, widened;
    };
    // With From enforced on A-B, S = {B} grows to {A, B}, while T = {B} with an empty S gives {A}
    // alone. S = {A} stays as it is, since the to side is not required by the from side.
    const Case cases[] = {
        {QETableJoinEnforcedFrom, "", "B", "AB"},       {QETableJoinEnforcedFrom, "B", "", "A"},
        {QETableJoinEnforcedFrom, "", "A", "A"},        {QETableJoinEnforcedTo, "", "A", "AB"},
        {QETableJoinEnforcedTo, "A", "", "B"},          {QETableJoinEnforcedTo, "", "B", "B"},
        {QETableJoinEnforcedBoth, "", "A", "AB"},       {QETableJoinEnforcedBoth, "", "B", "AB"},
        {QETableJoinEnforcedNotEnforced, "", "B", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enforce) + " T=" + c.T + " S=" + c.S);
        CComPtr<IQEJoinNode> tree = link('A', 'B');
        tree->put_EnforceJoin(c.enforce);
        QETableRecordSet S = set(c.S);
        // The graph is never built here: the widening reads the driver tree and the two sets, not
        // the dependencies.
        EXPECT_EQ(S_OK, graph(false).ExpandForEnforcedJoins(driverTree(tree), set(c.T), S));
        EXPECT_EQ(c.widened, namesOf(S));
    }
    // A missing tree has no joins to enforce and counts as success, unlike in Build, where a null
    // tree is an error.
    QETableRecordSet S;
    EXPECT_EQ(S_OK, graph(false).ExpandForEnforcedJoins(nullptr, set("A"), S));
}

// A bushy tree of ten tables: ((01)(23))((45)(67)) joined to (89), each join on a table of its
// from side and one of its to side.
CComPtr<IQEJoinNode>
bushy(const std::function<CComPtr<IQEJoinNode>(JoinSide, JoinSide, char, char)>& link,
      const std::function<IQETable*(char)>& table) {
    // The last two arguments name the tables whose fields are compared. They always sit next to
    // each other across the join, such as 3 and 4 where the two halves meet.
    auto leaf = [&](char a, char b) { return link(table(a), table(b), a, b); };
    CComPtr<IQEJoinNode> m1 = link(leaf('0', '1'), leaf('2', '3'), '1', '2');
    CComPtr<IQEJoinNode> m2 = link(leaf('4', '5'), leaf('6', '7'), '5', '6');
    CComPtr<IQEJoinNode> n1 = link(m1, m2, '3', '4');
    return link(n1, leaf('8', '9'), '7', '8');
}

// The same tree is planned twice, with the table records laid out in opposite address order. If a
// step let pointer order decide the order of tables or dependencies, the two plans would differ.
TEST_F(DependencyGraphTest, APlanDoesNotDependOnWhereTheRecordsLie) {
    std::vector<Descriptions> plans;
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "records in ascending addresses" : "in descending addresses");
        // Driver trees point straight at the table records, so graphs and trees are dropped before
        // the records they refer to are replaced.
        graphs_.clear();
        trees_.clear();
        records_ = std::make_unique<QETableRecords>();
        names_.clear();
        // All ten records are allocated before any is assigned, so their addresses are distinct
        // and can be sorted. Table 0 then gets the lowest address in the first pass and the
        // highest in the second.
        std::vector<DbRecordPtr<DbTableInfo>> memory;
        for (int i = 0; i < 10; ++i)
            memory.push_back(NewDbRecord<DbTableInfo>(InitDbTableInfo));
        std::sort(memory.begin(), memory.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.get() < b.get() : a.get() > b.get();
        });
        for (int i = 0; i < 10; ++i) {
            // These records are made by hand, and a table that is not linkable would be split off
            // by the cross-data rule, which would spoil the single dependency expected from the
            // second graph.
            memory[size_t(i)]->isLinkable = 1;
            CComPtr<IQETable> t = mockTable();
            mocks_[t.p] = true;
            enter(char('0' + i), t, true, std::move(memory[size_t(i)]));
        }
        auto linkOf = [this](JoinSide from, JoinSide to, char a, char b) {
            return link(from, to, a, b);
        };
        auto tableOf = [this](char name) { return table(name); };
        CComPtr<IQEJoinNode> tree = bushy(linkOf, tableOf);

        QEDependencyGraph& trimming = graph(false);
        DbLinkTreeNode* driver = driverTree(tree);
        ASSERT_EQ(DbErr_NoError, trimming.Build(driver, chain_));
        // The nested walks leave the outer one alone: every join node is the origin of exactly
        // one dependency, in post-order.
        std::vector<DbLinkTreeNode*> origins, joins;
        // Dependencies made for a lone table have no origin. Five tables (0, 2, 4, 6, 8) get one
        // of those and the nine joins make the rest, hence ids 0 to 13.
        for (const auto& d : trimming.getDependencies())
            if (d->origin)
                origins.push_back(d->origin);
        DbLinkTreeNode* node = nullptr;
        for (DbResult r = driver->firstJoin(&node, nullptr); r == DbErr_NoError;
             r = driver->nextJoin(&node, nullptr))
            joins.push_back(node);
        EXPECT_EQ(9u, joins.size());
        EXPECT_EQ(joins, origins);
        Descriptions plan = describe(trimming);

        // The same tree under the cross-data rule falls into one dependency, since nothing in it
        // calls for a split. The "x" prefix tells its lines from the trimming ones.
        QEDependencyGraph& together = graph(true);
        ASSERT_EQ(DbErr_NoError, build(together, tree));
        for (const std::string& line : describe(together))
            plan.push_back("x" + line);
        plans.push_back(plan);
    }
    ASSERT_EQ(2u, plans.size());
    EXPECT_EQ(plans[0], plans[1]);
    // A join of two joins owns no table: "4:0123//12>1,3" covers four tables, compares fields of 1
    // and 2, and waits for the dependencies of both halves.
    EXPECT_EQ((Descriptions{"0:0/0/", "1:01/1/0>0", "2:2/2/", "3:23/3/2>2", "4:0123//12>1,3",
                            "5:4/4/", "6:45/5/4>5", "7:6/6/", "8:67/7/6>7", "9:4567//56>6,8",
                            "10:01234567//34>4,9", "11:8/8/", "12:89/9/8>11",
                            "13:0123456789//78>10,12", "x0:0123456789/0123456789/"}),
              plans[0]);
}

// Two tables share a dependency unless their connections differ, the join type always splits, or a
// table is not linkable. A table-relation join is exempt from the connection test, and
// keepTogether overrides both the connection and the join type.
TEST_F(SplitRuleTest, TheSplitRuleSeparatesWhatOneDriverQueryCannotRead) {
    struct Case {
        const char* name;
        QEJoinTypeEnum type;
        bool otherFile;
        bool linkable;
        bool keepTogether;
        Descriptions expected;
    };
    const Descriptions one{"0:AB/AB/"}, two{"0:A/A/", "1:AB/B/A>0"};
    const Case cases[] = {
        {"one connection, inner, linkable", QEInnerJoin, false, true, false, one},
        {"left outer on one connection", QELeftOuterJoin, false, true, false, one},
        {"two SQLite files", QEInnerJoin, true, true, false, two},
        {"parallel", QEParallelJoin, false, true, false, two},
        {"series", QESeriesJoin, false, true, false, two},
        {"product", QEProductJoin, false, true, false, two},
        {"table relation over two files", QETableRelationJoin, true, true, false, one},
        {"a table that cannot be linked", QEInnerJoin, false, false, false, two},
        {"two files kept together", QEInnerJoin, true, true, true, one},
        {"parallel kept together", QEParallelJoin, false, true, true, one},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The letters A and B are entered again for each case, so the records and names of the
        // case before must go first.
        records_ = std::make_unique<QETableRecords>();
        names_.clear();
        enter('A', c.otherFile ? otherFileTable() : sampleTable(u"customers"));
        enter('B', sampleTable(u"orders"), c.linkable);
        QEDependencyGraph& g = graph(true, c.keepTogether);
        EXPECT_EQ(DbErr_NoError, build(g, link('A', 'B', c.type)));
        EXPECT_EQ(c.expected, describe(g));
    }
}

// A on one connection, B, C and D on another: ((A-B) join C on B-C) join D on A-D. Once A-B is
// split off, the group of C and D reaches out twice (to B and to A): the rule on several joins
// decides whether they stay together.
struct SeveralJoinsCase {
    const char* name;
    QEJoinTypeEnum lastJoin;
    // What the fake driver answers about external joins. The SQLite run skips the cases where this
    // is false.
    bool externalJoins;
    bool registryForbids;
};
// The first case alone meets all the conditions for staying together; each of the others breaks
// exactly one of them.
const SeveralJoinsCase kSeveralJoins[] = {
    {"all inner, external joins", QEInnerJoin, true, false},
    {"an outer join", QELeftOuterJoin, true, false},
    {"all inner, no external joins", QEInnerJoin, false, false},
    {"all inner, forbidden by the registry", QEInnerJoin, true, true},
};
// Together, dependency 2 owns C and D and refers to both A and B. Apart, C waits for dependency 1
// because of B, while D needs A alone and hangs directly on dependency 0.
const std::vector<std::string> kTogether{"0:A/A/", "1:AB/B/A>0", "2:ABCD/CD/AB>1"};
const std::vector<std::string> kApart{"0:A/A/", "1:AB/B/A>0", "2:ABC/C/B>1", "3:ABCD/D/A>0"};

class SeveralJoinsTest : public SplitRuleTest,
                         public ::testing::WithParamInterface<SeveralJoinsCase> {
protected:
    // Table a must come from another connection than b, c and d; otherwise A-B is not split and
    // neither expected plan applies.
    void plan(IQETable* a, IQETable* b, IQETable* c, IQETable* d) {
        enter('A', a), enter('B', b), enter('C', c), enter('D', d);
        CComPtr<IQEJoinNode> tree = link(link(link('A', 'B'), table('C'), 'B', 'C'), table('D'),
                                         'A', 'D', GetParam().lastJoin);
        QEDependencyGraph& g = graph(true);
        ASSERT_EQ(DbErr_NoError, build(g, tree));
        const bool apart = GetParam().lastJoin != QEInnerJoin || !GetParam().externalJoins ||
                           GetParam().registryForbids;
        EXPECT_EQ(apart ? kApart : kTogether, describe(g));
    }
    // Must run before plan, so that the value is in place when the graph is built. It outweighs a
    // driver that does accept external joins.
    void forbidInRegistry() {
        if (GetParam().registryForbids)
            zxtest::setRegistryText(HKEY_CURRENT_USER,
                                    std::u16string(kDatabaseKey) + u"\\QueryBuilder\\JoinBuilder",
                                    u"CannotSupportExternalJoins", u"1");
    }
};

TEST_P(SeveralJoinsTest, OnTheFakeDriver) {
    forbidInRegistry();
    fake_.setInfo(DbInfo_CanSupportExternalJoins, GetParam().externalJoins ? 1 : 0);
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
        addFakeTable(name, {{u"id", QEInt32sValue}});
    // Two connections to the same driver are enough to separate A from the rest: the rule compares
    // connections, not drivers.
    CComPtr<IQEConnection> first = openFake(), second = openFake();
    plan(tableOf(second, u"a"), tableOf(first, u"b"), tableOf(first, u"c"), tableOf(first, u"d"));
}

TEST_P(SeveralJoinsTest, OnTwoSqliteFiles) {
    if (!GetParam().externalJoins)
        GTEST_SKIP() << "the SQLite driver always takes external joins";
    forbidInRegistry();
    plan(otherFileTable(), sampleTable(u"customers"), sampleTable(u"orders"),
         sampleTable(u"products"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SeveralJoinsTest, ::testing::ValuesIn(kSeveralJoins),
                         [](const ::testing::TestParamInfo<SeveralJoinsCase>& param) {
                             // Test names in googletest may not contain spaces or commas, so the
                             // readable case name has to be converted.
                             return zxtest::caseNameOf(param.param.name);
                         });

// Each broken input must come back as an error code from the walk. The same tree is damaged,
// repaired and damaged in another way, so each check fails for its own reason.
TEST_F(DependencyGraphTest, AMalformedDriverTreeGivesTheWalksCode) {
    enterMock('A'), enterMock('B');
    QEDependencyGraph& g = graph(true);
    EXPECT_EQ(DbErr_Unexpected, g.Build(nullptr, chain_));
    // A join node whose from side is missing.
    DbRecordPtr<DbLinkTreeNode> broken = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
    // The node is declared a join while its sides are left unset. The check asks for any failure,
    // not for a particular code.
    DbLinkTreeSetType(broken.get(), QEInnerJoin, nullptr);
    broken->nodeKind = DbLinkTreeNode_JoinNode;
    EXPECT_NE(DbErr_NoError, g.Build(broken.get(), chain_));
    // A driver tree whose table the records do not know.
    DbLinkTreeNode* tree = driverTree(link('A', 'B'));
    // A properly initialised record that was never entered in records_, so the failure comes from
    // the lookup and not from the record's contents.
    DbTableInfo stranger;
    InitDbTableInfo(&stranger);
    tree->fromSide->table = &stranger;
    EXPECT_EQ(DbErr_Unexpected, graph(false).Build(tree, chain_));
    // The known record goes back before the stranger is freed, so the tree holds no dangling
    // pointer and the next check fails because of the tag alone.
    tree->fromSide->table = records_->find(table('A'))->record;
    FreeDbTableInfo(&stranger);
    // A join node without its planner join node.
    tree->tag = 0;
    EXPECT_EQ(DbErr_Unexpected, graph(false).Build(tree, chain_));
    QETableRecordSet S;
    // The widening needs the planner's join node as well. It reports an HRESULT and raises an
    // error, where Build returns a driver code.
    EXPECT_EQ(E_UNEXPECTED, graph(false).ExpandForEnforcedJoins(tree, set("A"), S));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
}

} // namespace
