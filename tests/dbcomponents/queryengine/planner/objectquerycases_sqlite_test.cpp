// The object-model form of the shared query cases: each case's query info, made through the
// engine's interfaces over a connection to the sample database, says what the case's driver
// definition says (its tables, required, sort and group fields with their summaries and
// directions, the shape of its selections, its links, TopN settings, distinct flag, record limit
// and modifications), and the case's hand-written query runs on the sample.
#include "catalogtesting.h"
#include "jointesting.h"
#include "objectquerybuilder.h"
#include "querycases.h"
#include "sqlitedriver.h"

#include "atl/combstr.h"
#include "iqelinks.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonodes.h"
#include "iqesortfield.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetopninfos.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace sqlitetest;

// Builds each shared case twice, through the engine's query interfaces and as driver records, and
// checks that both say the same. The describe() overloads turn fields and selection trees from
// either side into one text form, so the two versions of each must change together or equal
// queries will compare as different. Links and TopN settings are compared by number, flags and
// limits by value. Last, the case's hand-written SQL runs on the sample database, independent of
// both built forms. Null driver text is read as empty text.
std::u16string textOfDb(const DbChar* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A field described as both sides can: its name, and the summary over the summarised field.
std::string describe(IQEField* field) {
    if (!field)
        return "<none>";
    // Whether the object offers IQESummaryField decides the form. A summary with operation value 1
    // over a field named amount becomes "1(amount)", and a summary over a summary nests further
    // through the recursion.
    CComQIPtr<IQESummaryField> summary{field};
    if (summary) {
        QESummaryOpTypeEnum op = QESummaryOp_None;
        EXPECT_EQ(S_OK, summary->get_SummaryOperation(&op));
        CComPtr<IQEField> summarized;
        EXPECT_EQ(S_OK, summary->get_SummarizedField(&summarized));
        return std::to_string(int(op)) + "(" + describe(summarized) + ")";
    }
    return zxtest::utf8Of(zxtest::textOf<IQEField>(field, &IQEField::get_Name));
}

std::string describe(const DbFieldInfo* field) {
    if (!field)
        return "<none>";
    const std::string name = zxtest::utf8Of(textOfDb(field->fieldName));
    // The driver record carries the operation beside the name of the summarised field, so this
    // side writes one level at most, in the same "operation(name)" form.
    if (field->summaryOperation != QESummaryOp_None)
        return std::to_string(field->summaryOperation) + "(" + name + ")";
    return name;
}

// A null collection gives an empty list. The order of the fields is kept, so two lists with the
// same fields in a different order are unequal.
std::vector<std::string> describe(IQEFields* fields) {
    std::vector<std::string> names;
    LONG count = 0;
    if (fields) {
        EXPECT_EQ(S_OK, fields->get_Count(&count));
    }
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        // get_Item also looks fields up by name, so the index goes in as an integer variant to
        // select by position.
        EXPECT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(i)), &field));
        names.push_back(describe(field));
    }
    return names;
}

// A selection tree as nested text: kinds, fields and operators.
std::string describe(IQERangeInfoNode* node) {
    // No selection is empty text on both sides, which lets a missing node equal a null driver
    // pointer.
    if (!node)
        return "";
    QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
    EXPECT_EQ(S_OK, node->get_NodeType(&type));
    if (type == QERange_FieldRangeNode) {
        CComPtr<IQEField> field;
        QERangeOperatorEnum op = QESelectIfEqual;
        EXPECT_EQ(S_OK, node->get_Field(&field));
        EXPECT_EQ(S_OK, node->get_Operator(&op));
        // Only the field and the operator's number are written. Operand values stay out of the
        // text, so a difference in them does not show here.
        return describe(field) + " " + std::to_string(int(op));
    }
    // Every type other than a field range or an And is written as "or(". Two ranges on amount and
    // city under an And, with operators 4 and 0, give "and(amount 4, city 0)"; child order counts.
    std::string text = type == QERange_AndNode ? "and(" : "or(";
    CComPtr<IQERangeInfoNodes> children;
    EXPECT_EQ(S_OK, node->get_ChildNodes(&children));
    LONG count = 0;
    EXPECT_EQ(S_OK, children->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQERangeInfoNode> child;
        EXPECT_EQ(S_OK, children->get_Item(i, &child));
        text += (i ? ", " : "") + describe(child);
    }
    return text + ")";
}

std::string describe(const DbRangeInfo* node) {
    if (!node)
        return "";
    // The operator is printed as a bare number, so the driver's values have to match those of
    // QERangeOperatorEnum for the texts to agree.
    if (node->nodeKind == DbRangeNode_FieldRange)
        return describe(node->fieldRange->field) + " " +
               std::to_string(node->fieldRange->rangeOperator);
    std::string text = node->nodeKind == DbRangeNode_And ? "and(" : "or(";
    for (uint32_t i = 0; i < node->nChildren; ++i)
        text += (i ? ", " : "") + describe(node->children[i]);
    return text + ")";
}

// The comparisons between two fields in a driver join tree.
size_t fieldComparisons(const DbLinkCondition* condition) {
    // Null conditions and operand leaves count as zero, which ends the recursion.
    if (!condition || condition->nodeKind != DbLinkCondition_OperatorNode)
        return 0;
    // An And is not counted itself, only what lies below it: and(equal, and(equal, less)) gives 1
    // + (1 + 1) = 3. Any other operator counts as one without a look at its operands.
    if (condition->linkOperator == QEAndLink)
        return fieldComparisons(condition->left) + fieldComparisons(condition->right);
    return 1;
}

// Table leaves and empty sides add nothing. Three tables joined by two nodes with one equality
// each give 1 + 1 = 2.
size_t fieldComparisons(const DbLinkTreeNode* node) {
    if (!node || node->nodeKind != DbLinkTreeNode_JoinNode)
        return 0;
    return fieldComparisons(node->linkCondition) + fieldComparisons(node->fromSide) +
           fieldComparisons(node->toSide);
}

std::u16string modificationText(IQEQueryModifications* changes,
                                HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*getter)(BSTR*)) {
    return zxtest::textOf<IQEQueryModifications>(changes, getter);
}

class ObjectQueryCasesTest : public zxtest::CatalogTest,
                             public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ObjectQueryCasesTest, SaysWhatTheDriverDefinitionSays) {
    const QueryCase& c = GetParam();
    CComPtr<IQEConnection> connection = openSqlite();
    ASSERT_TRUE(connection);
    ObjectQueryBuilder object(session_, connection);
    c.objectModel(object);
    QueryBuilder driver;
    c.build(driver);
    const DbQueryDefinition& d = *driver.definition();
    IQEQueryInfo* q = object.query();

    // The set holds distinct pointers, so a table listed more than once by the builder counts
    // once.
    std::set<IQETable*> tables;
    for (const auto& table : object.tables())
        tables.insert(table.p);
    EXPECT_EQ(d.nTables, tables.size());

    CComPtr<IQEFields> required;
    ASSERT_EQ(S_OK, q->get_RequiredFields(&required));
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < d.nRequiredFields; ++i)
        expected.push_back(describe(d.requiredFields[i]));
    EXPECT_EQ(expected, describe(required));

    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, q->get_SortFields(&sorts));
    LONG nSorts = 0;
    ASSERT_EQ(S_OK, sorts->get_Count(&nSorts));
    // This has to be an ASSERT: the loop below indexes the driver's array up to the object's count
    // and would read past its end if that count were larger.
    ASSERT_EQ(d.nSortFields, uint32_t(nSorts));
    for (LONG i = 0; i < nSorts; ++i) {
        CComPtr<IQEField> field;
        VARIANT_BOOL ascending = VARIANT_FALSE;
        ASSERT_EQ(S_OK, sorts->GetSortInfo(CComVariant(int32_t(i)), &field, &ascending));
        EXPECT_EQ(describe(d.sortFields[i]->field), describe(field));
        // VARIANT_TRUE is -1 while the driver flag is just non-zero, so both are reduced to bool
        // before they are compared.
        EXPECT_EQ(d.sortFields[i]->ascending != 0, ascending == VARIANT_TRUE);
    }

    CComPtr<IQEFields> groups;
    ASSERT_EQ(S_OK, q->get_GroupFields(&groups));
    expected.clear();
    for (uint32_t i = 0; i < d.nGroupFields; ++i)
        expected.push_back(describe(d.groupFields[i]->field));
    EXPECT_EQ(expected, describe(groups));

    CComPtr<IQERangeInfoNode> selection;
    // The result is ignored because a query without a selection is a valid case: the pointer stays
    // null and is described as empty text.
    q->get_RangeInfo(&selection); // E_FAIL without one
    EXPECT_EQ(describe(d.recordSelection), describe(selection));
    CComPtr<IQERangeInfoNode> groupSelection;
    q->get_GroupRangeInfo(&groupSelection);
    EXPECT_EQ(describe(d.groupSelection), describe(groupSelection));
    // Takes the error that a missing selection may have raised, so it is not left pending for the
    // calls that follow.
    zxtest::takeRaised();

    CComPtr<IQELinks> links;
    ASSERT_EQ(S_OK, q->get_Links(&links));
    LONG nLinks = 0;
    ASSERT_EQ(S_OK, links->get_Count(&nLinks));
    // The object model lists links flat, while the driver spreads them over the conditions of its
    // join tree, so only the totals are compared. One join on two equalities under an And must
    // match two links.
    EXPECT_EQ(fieldComparisons(d.linkTree), size_t(nLinks));

    CComPtr<IQETopNInfos> topN;
    ASSERT_EQ(S_OK, q->get_TopNInfos(&topN));
    LONG nTopN = 0;
    ASSERT_EQ(S_OK, topN->get_Count(&nTopN));
    EXPECT_EQ(d.nTopNInfos, uint32_t(nTopN));

    VARIANT_BOOL distinct = VARIANT_FALSE;
    ASSERT_EQ(S_OK, q->get_SelectDistinctRecords(&distinct));
    EXPECT_EQ(d.selectDistinct != 0, distinct == VARIANT_TRUE);

    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, q->get_QueryOptions(&options));
    ULONG limit = 0;
    ASSERT_EQ(S_OK, options->get_MaxRecordsToRead(&limit));
    EXPECT_EQ(driver.options()->maxRecordsToRead, limit);
    // The modifications are compared only if the driver form has them; otherwise nothing is
    // checked about those of the object form.
    if (const DbQueryModifications* m = driver.options()->queryModifications) {
        CComPtr<IQEQueryModifications> changes;
        ASSERT_EQ(S_OK, options->get_SQLModifications(&changes));
        using M = IQEQueryModifications;
        EXPECT_EQ(textOfDb(m->fromSuffix), modificationText(changes, &M::get_FromSuffix));
        EXPECT_EQ(textOfDb(m->wherePrefix), modificationText(changes, &M::get_WherePrefix));
        EXPECT_EQ(textOfDb(m->whereSuffix), modificationText(changes, &M::get_WhereSuffix));
        EXPECT_EQ(textOfDb(m->orderByPrefix), modificationText(changes, &M::get_OrderByPrefix));
        VARIANT_BOOL overrideWhere = VARIANT_FALSE;
        ASSERT_EQ(S_OK, changes->get_OverrideWhere(&overrideWhere));
        EXPECT_EQ(m->overrideWhere != 0, overrideWhere == VARIANT_TRUE);
    }

    const Rows rows = handRows(c.handSql, samplePath());
    // The rows themselves are not compared with anything here. The check is that the SQL returns
    // rows, or none for the cases that expect none.
    EXPECT_EQ(expectsNoRows(c), rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectQueryCasesTest, ::testing::ValuesIn(objectModelCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             // GoogleTest needs names that are unique and free of spaces and
                             // punctuation. As caseNameOf drops such characters, two cases must
                             // differ in more than those.
                             return zxtest::caseNameOf(param.param.name);
                         });

} // namespace
