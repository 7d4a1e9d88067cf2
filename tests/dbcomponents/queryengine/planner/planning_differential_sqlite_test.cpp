// The planner against the hand-written SQL: every object-model case of the shared query-case
// table, planned on the SQLite driver with its capabilities as it reports them and narrowed (the
// selection, null-test, Or and external-join capabilities off one at a time and together; the
// grouping capability off), and run by the plan runner twice, once with each node's selection
// sent to the driver as the rowsets' filter sends it and once with it withheld from a node that
// does not push it, gives the rows of the case's query written by hand. A narrowed plan tests
// its records locally; a grouping query without the grouping capability is refused. The cases
// over several tables are planned once more with their tables taken in turn from two
// connections to the database, which makes plans of several nodes.
//
// Left out, each side being tested by its own rule elsewhere: selections with an empty operand
// and an operator from 1 to 10 (the driver matches no row, as SQL compares with NULL; the local
// test has its own rule), also where the operand is another field that is null in a record and
// the selection is tested locally; texts outside ASCII (the local test folds case by the
// locale, the driver by its collation); and a WHERE override with a selection tested locally
// (the driver replaces the selection, the engine still tests it).
#include "objectquerybuilder.h"
#include "planningdifferentialtesting.h"
#include "planrunner.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "iqefields.h"

#include <gtest/gtest.h>

namespace {

using namespace sqlitetest;
using namespace zxtest::differential;

class PlanningDifferentialTest : public QueryCaseTest<zxtest::CatalogTest> {
protected:
    // Plans the case with the capabilities narrowed, its tables taken in turn from that many
    // connections, and runs the plan with the selections sent and withheld.
    void plansAndRuns(const Narrowing& narrowing, size_t nConnections) {
        const QueryCase& c = GetParam();
        std::vector<CComPtr<IQEConnection>> connections;
        ASSERT_NO_FATAL_FAILURE(openNarrowed(narrowing, nConnections, connections));
        ObjectQueryBuilder object(session_, connections);
        c.objectModel(object);
        IQEQueryInfo* query = object.query();
        const TreeScan scan = selectionScan(query);
        if (scan.emptyOperand || scan.nonAscii)
            GTEST_SKIP() << "outside the differential: an empty operand or a text outside ASCII";

        Planner planner;
        const HRESULT hr = planner->build(owner(), query, 0, 0);
        if (groups(query) && (narrows(narrowing, kGrouping) || nConnections > 1)) {
            EXPECT_EQ(kGroupingNotPushable, hr);
            const zxtest::Raised raised = zxtest::takeRaised();
            EXPECT_NE(std::u16string::npos,
                      raised.message.find(u"Grouping/summaries can not be pushed down"))
                << zxtest::utf8Of(raised.message);
            return;
        }
        ASSERT_EQ(S_OK, hr) << zxtest::utf8Of(zxtest::takeRaised().message);
        zxtest::takeRaised();
        CQEQueryNode* root = planner->getRoot();
        ASSERT_TRUE(root);
        CComPtr<IQEFields> clientFields;
        ASSERT_EQ(S_OK, query->get_RequiredFields(&clientFields));

        const Rows expected = comparableRows(handRows(c.handSql, samplePath()), c);
        const bool local = (narrows(narrowing, kSelection) && scan.any) ||
                           (narrows(narrowing, kOrSelections) && scan.orNode) ||
                           (narrows(narrowing, kNullTests) && scan.nullTest);
        const WhereModification modification = whereModification(query);
        for (const bool send : {true, false}) {
            if (!send && modification.any)
                continue;
            SCOPED_TRACE(send ? "selection sent" : "selection withheld");
            zxtest::PlanRunOptions options;
            options.sendSelection = send;
            const zxtest::PlanRun run = zxtest::RunPlan(*root, clientFields, options);
            ASSERT_EQ(S_OK, run.hr) << run.failure;
            // Each side by its own rule: a field operand that is null at run time is an empty
            // operand to the local test; a WHERE the driver was told to replace is still the
            // selection the engine tests.
            const bool outside =
                run.localTests > 0 && (scan.fieldOperand || modification.overrides);
            if (!outside) {
                EXPECT_EQ(expected, comparableRows(run.rows, c));
            }
            if (local) {
                EXPECT_GT(run.localTests, 0) << "a narrowed plan tests its records locally";
            }
            if (narrowing.off.empty()) {
                EXPECT_EQ(0, run.localTests) << "the driver takes every selection as reported";
            }
        }
    }
};

TEST_P(PlanningDifferentialTest, GivesTheRowsOfTheHandWrittenQuery) {
    if (const char* reason = knownFault(GetParam()))
        GTEST_SKIP() << reason;
    for (const Narrowing& narrowing : kNarrowings) {
        SCOPED_TRACE(narrowing.name);
        plansAndRuns(narrowing, 1);
    }
}

// The tables of a case taken in turn from two connections to the same database: a plan of
// several nodes whose child rows join their parents' by the parent links. Grouping over them is
// refused.
class PlanningOverTwoConnectionsTest : public PlanningDifferentialTest {};

TEST_P(PlanningOverTwoConnectionsTest, GivesTheRowsOfTheHandWrittenQuery) {
    if (const char* reason = knownFault(GetParam()))
        GTEST_SKIP() << reason;
    if (const char* reason = knownFault(GetParam(), kKnownFaultsOverTwoConnections))
        GTEST_SKIP() << reason;
    for (const Narrowing& narrowing : {kNarrowings[0], kNarrowings[5]}) {
        SCOPED_TRACE(narrowing.name);
        plansAndRuns(narrowing, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanningDifferentialTest, ::testing::ValuesIn(objectModelCases()),
                         caseTestName);

INSTANTIATE_TEST_SUITE_P(Cases, PlanningOverTwoConnectionsTest,
                         ::testing::ValuesIn(severalTableCases()),
                         caseTestName);

} // namespace
