// Opening a query against the plan runner and the hand-written SQL: every object-model case of
// the shared query-case table, opened with IQEQueryInfo::OpenRowset on the SQLite driver with its
// capabilities as it reports them and narrowed, gives the rows that the plan runner gives for the
// same plan and the rows of the case's query written by hand. The cases over several tables are
// opened once more with their tables taken in turn from two connections: the tree of driver
// rowsets is read by hand (each parent record with the records its children look up for it) and
// through the composite rowset.
//
// Left out as in the planning differential: selections with an empty operand, texts outside
// ASCII, and the comparison with the hand-written rows where a plan tests a selection locally
// whose operand is another field or whose WHERE the driver was told to replace (each side keeps
// its own rule there; the plan runner follows the engine's).
#include "objectquerybuilder.h"
#include "openrowsettesting.h"
#include "planningdifferentialtesting.h"
#include "planrunner.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "iqefields.h"

#include <gtest/gtest.h>

namespace {

using namespace sqlitetest;
using namespace zxtest::differential;

// Disagreements of the rowsets over two connections whose connections cannot take selections,
// by case, whose mend lies in the child lookups: reported as skipped with the reason until then.
const std::vector<KnownFault> kKnownFaultsWithoutSelections = {};

class OpenRowsetDifferentialTest : public QueryCaseTest<zxtest::OpenRowsetTest> {
protected:
    // Opens the case with the capabilities narrowed, its tables taken in turn from that many
    // connections, and reads its rows.
    void opensAndReads(const Narrowing& narrowing, size_t nConnections) {
        const QueryCase& c = GetParam();
        if (nConnections > 1 && narrows(narrowing, kSelection)) {
            if (const char* reason = knownFault(c, kKnownFaultsWithoutSelections))
                GTEST_SKIP() << reason;
        }
        std::vector<CComPtr<IQEConnection>> connections;
        ASSERT_NO_FATAL_FAILURE(openNarrowed(narrowing, nConnections, connections));
        ObjectQueryBuilder object(session_, connections);
        c.objectModel(object);
        IQEQueryInfo* query = object.query();
        const TreeScan scan = selectionScan(query);
        if (scan.emptyOperand || scan.nonAscii)
            GTEST_SKIP() << "outside the differential: an empty operand or a text outside ASCII";

        CComPtr<IQERowset> rowset;
        const HRESULT opened = query->OpenRowset(QEOpenRowset_Default, &rowset);
        if (groups(query) && (narrows(narrowing, kGrouping) || nConnections > 1)) {
            // The planner's refusal comes back unchanged.
            EXPECT_EQ(kGroupingNotPushable, opened);
            EXPECT_FALSE(rowset);
            zxtest::takeRaised();
            return;
        }
        ASSERT_EQ(S_OK, opened) << zxtest::utf8Of(zxtest::takeRaised().message);
        ASSERT_TRUE(rowset);

        // The plan runner on a plan of its own, made as the open makes its plan.
        Planner planner;
        ASSERT_EQ(S_OK, planner->build(owner(), query, 0, 0));
        CQEQueryNode* root = planner->getRoot();
        ASSERT_TRUE(root);
        CComPtr<IQEFields> required;
        ASSERT_EQ(S_OK, query->get_RequiredFields(&required));
        const zxtest::PlanRun run = zxtest::RunPlan(*root, required);
        ASSERT_EQ(S_OK, run.hr) << run.failure;
        const Rows planned = comparableRows(run.rows, c);

        const std::vector<CComPtr<IQEField>> fields = clientFields(query);
        const bool severalRowsets = !childrenOf(rowset).empty();
        EXPECT_EQ(severalRowsets, !root->getChildren().empty());
        const ReadRows read = severalRowsets ? treeRows(rowset, fields) : flatRows(rowset, fields);
        ASSERT_EQ(S_OK, read.hr) << read.failure;
        const Rows rows = comparableRows(read.rows, c);
        EXPECT_EQ(planned, rows) << "the rows of the plan runner";

        const WhereModification modification = whereModification(query);
        const bool outside = run.localTests > 0 && (scan.fieldOperand || modification.overrides);
        if (!outside) {
            EXPECT_EQ(comparableRows(handRows(c.handSql, samplePath()), c), rows)
                << "the rows of the hand-written query";
        }

        if (severalRowsets) {
            // The same tree as one flat rowset.
            CComPtr<IQERowset> composite;
            const HRESULT wrapped = query->OpenRowset(QEOpenRowset_CreateComposite, &composite);
            ASSERT_EQ(S_OK, wrapped) << zxtest::utf8Of(zxtest::takeRaised().message);
            const ReadRows flat = flatRows(composite, fields);
            ASSERT_EQ(S_OK, flat.hr) << flat.failure;
            EXPECT_EQ(planned, comparableRows(flat.rows, c)) << "the rows of the composite rowset";
        }
    }
};

TEST_P(OpenRowsetDifferentialTest, GivesTheRowsOfThePlanRunnerAndOfTheHandWrittenQuery) {
    if (const char* reason = knownFault(GetParam()))
        GTEST_SKIP() << reason;
    for (const Narrowing& narrowing : kNarrowings) {
        SCOPED_TRACE(narrowing.name);
        opensAndReads(narrowing, 1);
        if (IsSkipped())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRowsetDifferentialTest, ::testing::ValuesIn(objectModelCases()),
                         caseTestName);

// The tables of a case taken in turn from two connections: a tree of driver rowsets.
class OpenRowsetOverTwoConnectionsTest : public OpenRowsetDifferentialTest {};

TEST_P(OpenRowsetOverTwoConnectionsTest, GivesTheRowsOfThePlanRunnerAndOfTheHandWrittenQuery) {
    if (const char* reason = knownFault(GetParam()))
        GTEST_SKIP() << reason;
    if (const char* reason = knownFault(GetParam(), kKnownFaultsOverTwoConnections))
        GTEST_SKIP() << reason;
    for (const Narrowing& narrowing : {kNarrowings[0], kNarrowings[5]}) {
        SCOPED_TRACE(narrowing.name);
        opensAndReads(narrowing, 2);
        if (IsSkipped())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRowsetOverTwoConnectionsTest,
                         ::testing::ValuesIn(severalTableCases()), caseTestName);

} // namespace
