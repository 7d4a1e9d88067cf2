// Test support for running the shared object-model query cases through the planner on SQLite:
// connections whose driver capabilities a test turns off to narrow a plan, what a case's
// selection tree holds (as the push-down decisions and the left-out rules see it), the known
// disagreements whose mend lies outside the tests, a planner object released at the end, and the
// cases over several tables.
#ifndef ZX_TESTS_PLANNINGDIFFERENTIALTESTING_H
#define ZX_TESTS_PLANNINGDIFFERENTIALTESTING_H

#include "catalogtesting.h"
#include "connectionproperties.h"
#include "jointesting.h"
#include "qecompositequeryinfo.h"
#include "qeproperty.h"
#include "querycases.h"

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

namespace zxtest::differential {

using namespace sqlitetest;

inline constexpr uint32_t kGrouping = 135;
inline constexpr uint32_t kSelection = 136;
inline constexpr uint32_t kNullTests = 137;
inline constexpr uint32_t kOrSelections = 138;
inline constexpr uint32_t kExternalJoins = 1019;
inline constexpr HRESULT kGroupingNotPushable = HRESULT(0x80049013);

inline const char16_t* capabilityName(uint32_t id) {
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

inline const Narrowing kNarrowings[] = {
    {"as reported", {}},
    {"selection off", {kSelection}},
    {"null tests off", {kNullTests}},
    {"or selections off", {kOrSelections}},
    {"external joins off", {kExternalJoins}},
    {"all four off", {kSelection, kNullTests, kOrSelections, kExternalJoins}},
    {"grouping off", {kGrouping}},
};

inline bool narrows(const Narrowing& narrowing, uint32_t id) {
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

inline void scanValue(const VARIANT& value, TreeScan& scan) {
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

inline void scanTree(IQERangeInfoNode* node, TreeScan& scan) {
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

inline bool groups(IQEQueryInfo* query) {
    CComPtr<IQEFields> fields;
    LONG count = 0;
    return SUCCEEDED(query->get_GroupFields(&fields)) && SUCCEEDED(fields->get_Count(&count)) &&
           count > 0;
}

struct WhereModification {
    bool any = false;
    bool overrides = false;
};

inline WhereModification whereModification(IQEQueryInfo* query) {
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
    modification.any = modification.overrides || !textOf<M>(changes, &M::get_WherePrefix).empty() ||
                       !textOf<M>(changes, &M::get_WhereSuffix).empty();
    return modification;
}

// Disagreements found by this test whose mend lies in code outside it, by case: the side at
// fault and why. Such a case is reported as skipped with the reason until the mend lands.
struct KnownFault {
    const char* caseName;
    const char* reason;
};

inline const std::vector<KnownFault> kKnownFaults = {};

// The same over two connections.
inline const std::vector<KnownFault> kKnownFaultsOverTwoConnections = {
    {"right outer join",
     "the table of the link's from side becomes the parent node and the other its outer-joined "
     "child, so a right outer link gives the rows of a left outer one"},
    {"full outer join",
     "as the right outer join: the rows of the child's side without a parent row are lost"},
    {"one table twice under two aliases",
     "a text link between two nodes is tested ignoring case, as the query's case sensitivity "
     "says; the driver compares a join's texts exactly (Lyon and lyon)"},
};

inline const char* knownFault(const QueryCase& c, const std::vector<KnownFault>& faults) {
    for (const KnownFault& fault : faults)
        if (std::string(fault.caseName) == c.name)
            return fault.reason;
    return nullptr;
}

inline const char* knownFault(const QueryCase& c) {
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

// Turns a capability of the connection off where the planner reads it: the connection's property
// of that name.
inline void narrow(IQEConnection* connection, uint32_t id) {
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_Properties(&properties));
    CComPtr<IQEProperty> property;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(capabilityName(id)), &property))
        << utf8Of(capabilityName(id));
    // The client cannot change a capability; the engine's own setter can.
    ASSERT_EQ(S_OK, static_cast<CQEProperty*>(property.p)->setValueAsIs(CComVariant(int32_t(0))));
    ASSERT_FALSE(GetConnectionPropertyBool(connection, id, true));
}

// What the query's record selection holds.
inline TreeScan selectionScan(IQEQueryInfo* query) {
    CComPtr<IQERangeInfoNode> selection;
    query->get_RangeInfo(&selection);
    takeRaised();
    TreeScan scan;
    scanTree(selection, scan);
    return scan;
}

// A test of the shared query cases over a fixture that opens connections to the sample database.
template <class Fixture>
class QueryCaseTest : public Fixture, public ::testing::WithParamInterface<QueryCase> {
protected:
    // That many connections to the sample database, each with the capabilities narrowed.
    void openNarrowed(const Narrowing& narrowing, size_t count,
                      std::vector<CComPtr<IQEConnection>>& connections) {
        for (size_t i = 0; i < count; ++i) {
            connections.push_back(this->openSqlite());
            ASSERT_TRUE(connections.back());
            for (uint32_t id : narrowing.off)
                ASSERT_NO_FATAL_FAILURE(narrow(connections.back(), id));
        }
    }
};

// A case's name as its test's name.
inline std::string caseTestName(const ::testing::TestParamInfo<QueryCase>& param) {
    return caseNameOf(param.param.name);
}

// The object-model cases over two tables or more.
inline std::vector<QueryCase> severalTableCases() {
    std::vector<QueryCase> cases;
    for (const QueryCase& c : objectModelCases()) {
        QueryBuilder driver;
        c.build(driver);
        if (driver.definition()->nTables >= 2)
            cases.push_back(c);
    }
    return cases;
}

} // namespace zxtest::differential

#endif
