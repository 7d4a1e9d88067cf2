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
#include "catalogtesting.h"
#include "connectionproperties.h"
#include "jointesting.h"
#include "objectquerybuilder.h"
#include "planrunner.h"
#include "qecompositequeryinfo.h"
#include "qeproperty.h"
#include "querycases.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefields.h"
#include "iqeparameter.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sqlitetest;

constexpr uint32_t kGrouping = 135;
constexpr uint32_t kSelection = 136;
constexpr uint32_t kNullTests = 137;
constexpr uint32_t kOrSelections = 138;
constexpr uint32_t kExternalJoins = 1019;
constexpr HRESULT kGroupingNotPushable = HRESULT(0x80049013);

const char16_t* capabilityName(uint32_t id) {
    switch (id) {
    case kGrouping:
        return u"Can Push Down Grouping";
    case kSelection:
        return u"Can Push Down Selection";
    case kNullTests:
        return u"Can Push Down Select Is Null";
    case kOrSelections:
        return u"Can Push Down Or Selections";
    default:
        return u"Can Support External Joins";
    }
}

struct Narrowing {
    const char* name;
    std::vector<uint32_t> off;
};

const Narrowing kNarrowings[] = {
    {"as reported", {}},
    {"selection off", {kSelection}},
    {"null tests off", {kNullTests}},
    {"or selections off", {kOrSelections}},
    {"external joins off", {kExternalJoins}},
    {"all four off", {kSelection, kNullTests, kOrSelections, kExternalJoins}},
    {"grouping off", {kGrouping}},
};

bool narrows(const Narrowing& narrowing, uint32_t id) {
    for (uint32_t off : narrowing.off)
        if (off == id)
            return true;
    return false;
}

// What a selection tree holds, as the push-down decisions and the left-out rules see it.
struct TreeScan {
    bool any = false;
    bool orNode = false;
    bool nullTest = false;
    bool emptyOperand = false;
    bool nonAscii = false;
    // An operand that is another field of the record, empty where that field is null.
    bool fieldOperand = false;
};

void scanValue(const VARIANT& value, TreeScan& scan) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        scan.emptyOperand = true;
    } else if (value.vt == VT_BSTR && value.bstrVal) {
        for (const OLECHAR* c = value.bstrVal; *c; ++c)
            if (*c > 0x7F)
                scan.nonAscii = true;
    } else if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        CComQIPtr<IQEParameter> parameter{value.punkVal};
        CComQIPtr<IQEField> field{value.punkVal};
        if (field && !parameter)
            scan.fieldOperand = true;
    } else if ((value.vt & VT_ARRAY) && value.parray) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        for (LONG i = lower; i <= upper; ++i) {
            CComVariant element;
            if (SUCCEEDED(SafeArrayGetElement(value.parray, &i, &element)))
                scanValue(element, scan);
        }
    }
}

void scanTree(IQERangeInfoNode* node, TreeScan& scan) {
    if (!node)
        return;
    scan.any = true;
    QERangeNodeTypeEnum type = QERange_AndNode;
    node->get_NodeType(&type);
    if (type == QERange_FieldRangeNode) {
        QERangeOperatorEnum op = QESelectIfEqual;
        node->get_Operator(&op);
        if (op == QESelectIfIsNull || op == QESelectIfNotIsNull) {
            scan.nullTest = true;
            return;
        }
        CComVariant value;
        node->get_Value(&value);
        scanValue(value, scan);
        return;
    }
    if (type == QERange_OrNode)
        scan.orNode = true;
    CComPtr<IQERangeInfoNodes> children;
    LONG count = 0;
    if (SUCCEEDED(node->get_ChildNodes(&children)) && SUCCEEDED(children->get_Count(&count))) {
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERangeInfoNode> child;
            if (SUCCEEDED(children->get_Item(i, &child)))
                scanTree(child, scan);
        }
    }
}

bool groups(IQEQueryInfo* query) {
    CComPtr<IQEFields> fields;
    LONG count = 0;
    return SUCCEEDED(query->get_GroupFields(&fields)) && SUCCEEDED(fields->get_Count(&count)) &&
           count > 0;
}

struct WhereModification {
    bool any = false;
    bool overrides = false;
};

WhereModification whereModification(IQEQueryInfo* query) {
    WhereModification modification;
    CComPtr<IQEQueryOptions> options;
    CComPtr<IQEQueryModifications> changes;
    if (FAILED(query->get_QueryOptions(&options)) ||
        FAILED(options->get_SQLModifications(&changes)) || !changes)
        return modification;
    VARIANT_BOOL overrideWhere = VARIANT_FALSE;
    changes->get_OverrideWhere(&overrideWhere);
    using M = IQEQueryModifications;
    modification.overrides = overrideWhere == VARIANT_TRUE;
    modification.any = modification.overrides ||
                       !zxtest::textOf<M>(changes, &M::get_WherePrefix).empty() ||
                       !zxtest::textOf<M>(changes, &M::get_WhereSuffix).empty();
    return modification;
}

// Disagreements found by this test whose mend lies in code outside it, by case: the side at
// fault and why. Such a case is reported as skipped with the reason until the mend lands.
struct KnownFault {
    const char* caseName;
    const char* reason;
};

const std::vector<KnownFault> kKnownFaults = {};

// The same over two connections.
const std::vector<KnownFault> kKnownFaultsOverTwoConnections = {
    {"right outer join",
     "the table of the link's from side becomes the parent node and the other its outer-joined "
     "child, so a right outer link gives the rows of a left outer one"},
    {"full outer join",
     "as the right outer join: the rows of the child's side without a parent row are lost"},
    {"one table twice under two aliases",
     "a text link between two nodes is tested ignoring case, as the query's case sensitivity "
     "says; the driver compares a join's texts exactly (Lyon and lyon)"},
};

const char* knownFault(const QueryCase& c, const std::vector<KnownFault>& faults) {
    for (const KnownFault& fault : faults)
        if (std::string(fault.caseName) == c.name)
            return fault.reason;
    return nullptr;
}

const char* knownFault(const QueryCase& c) {
    return knownFault(c, kKnownFaults);
}

// The planner object, released at the end.
class Planner {
public:
    Planner() : planner_(new CQECompositeQueryInfo(false, false, false, false)) {
        planner_->AddRef();
    }
    ~Planner() { planner_->Release(); }
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    CQECompositeQueryInfo* operator->() const { return planner_; }

private:
    CQECompositeQueryInfo* planner_;
};

class PlanningDifferentialTest : public zxtest::CatalogTest,
                                 public ::testing::WithParamInterface<QueryCase> {
protected:
    // Turns a capability off where the planner reads it: the connection's property of that name.
    void narrow(IQEConnection* connection, uint32_t id) {
        CComPtr<IQEProperties> properties;
        ASSERT_EQ(S_OK, connection->get_Properties(&properties));
        CComPtr<IQEProperty> property;
        ASSERT_EQ(S_OK, properties->get_Item(CComVariant(capabilityName(id)), &property))
            << zxtest::utf8Of(capabilityName(id));
        // The client cannot change a capability; the engine's own setter can.
        ASSERT_EQ(S_OK,
                  static_cast<CQEProperty*>(property.p)->setValueAsIs(CComVariant(int32_t(0))));
        ASSERT_FALSE(GetConnectionPropertyBool(connection, id, true));
    }

    // Plans the case with the capabilities narrowed, its tables taken in turn from that many
    // connections, and runs the plan with the selections sent and withheld.
    void plansAndRuns(const Narrowing& narrowing, size_t nConnections) {
        const QueryCase& c = GetParam();
        std::vector<CComPtr<IQEConnection>> connections;
        for (size_t i = 0; i < nConnections; ++i) {
            connections.push_back(openSqlite());
            ASSERT_TRUE(connections.back());
            for (uint32_t id : narrowing.off)
                narrow(connections.back(), id);
        }
        ObjectQueryBuilder object(session_, connections);
        c.objectModel(object);
        IQEQueryInfo* query = object.query();
        CComPtr<IQERangeInfoNode> selection;
        query->get_RangeInfo(&selection);
        zxtest::takeRaised();
        TreeScan scan;
        scanTree(selection, scan);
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
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             return zxtest::caseNameOf(param.param.name);
                         });

// The object-model cases over two tables or more.
std::vector<QueryCase> severalTableCases() {
    std::vector<QueryCase> cases;
    for (const QueryCase& c : objectModelCases()) {
        QueryBuilder driver;
        c.build(driver);
        if (driver.definition()->nTables >= 2)
            cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanningOverTwoConnectionsTest,
                         ::testing::ValuesIn(severalTableCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             return zxtest::caseNameOf(param.param.name);
                         });

} // namespace
