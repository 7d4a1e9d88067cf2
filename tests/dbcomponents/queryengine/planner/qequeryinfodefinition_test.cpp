// The driver query definition a query info builds, read as the fake driver reads it: the
// canonical text its DbBuildCommand gives back for the definition it receives.
#include "jointesting.h"
#include "queryinfotesting.h"

#include "atl/combstr.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqesortfields.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace zxtest;

// Builds query infos over two fake tables, turns each into a driver query definition and compares
// the driver's canonical text with a literal. A test fills the query's collections and properties,
// then dumpOf builds the definition, hands it to the driver's buildCommand over the open
// connection and frees it. A section such as JOIN or WHERE shows up when the query has something
// for it, so comparing the whole string also proves that nothing extra was converted. The
// connection and its two tables are opened anew for each test and released before the base fixture
// cleans up.
class QueryDefinitionTest : public JoinTreeFixture<QueryInfoTest> {
protected:
    void SetUp() override {
        JoinTreeFixture<QueryInfoTest>::SetUp();
        addFakeTable(u"A", {{u"Id", QEInt32sValue},
                            {u"Notes", QEMemoValue},
                            {u"Name", QEStringValue},
                            {u"Picture", QEBlobValue},
                            {u"Code", QEStringValue}});
        addFakeTable(u"B", {{u"Id", QEInt32sValue}, {u"ARef", QEInt32sValue}});
        fake = openFake();
        a = tableOf(fake, u"A");
        b = tableOf(fake, u"B");
    }
    void TearDown() override {
        // The tables go before the connection they came from, and the base teardown runs last, so
        // this fixture holds no COM reference while the base cleans up.
        a = b = nullptr;
        fake = nullptr;
        JoinTreeFixture<QueryInfoTest>::TearDown();
    }

    // Looks the field up by name in the table's field collection. The check is an EXPECT because
    // gtest's ASSERT macros need a function returning void, so a failed lookup is recorded and the
    // test goes on.
    CComPtr<IQEField> field(IQETable* table, const char16_t* name) {
        CComPtr<IQEField> found;
        EXPECT_EQ(S_OK, fieldsOf(table)->get_Item(CComVariant(name), &found)) << utf8Of(name);
        return found;
    }
    // Appends to the query's RequiredFields. The order of the list is the order of the FIELDS
    // section, except where the query type moves memo and blob fields.
    void require(IQEQueryInfo* query, std::initializer_list<IQEField*> fields) {
        addAll(collection(query, &IQEQueryInfo::get_RequiredFields), fields);
    }
    // A null group leaves the group field unset, which is how
    // AFailedConversionFreesThePartialDefinition gets a setting that cannot be converted. The
    // number is passed on unchanged, negative values included.
    CComPtr<IQETopNInfo> topN(IQEField* group, LONG number, bool top) {
        CComPtr<IQETopNInfo> info;
        EXPECT_EQ(S_OK, session_->CreateTopNInfo(&info));
        if (group) {
            EXPECT_EQ(S_OK, info->put_GroupField(group));
        }
        EXPECT_EQ(S_OK, info->put_NumberToDo(number));
        EXPECT_EQ(S_OK, info->put_DoTopN(top ? VARIANT_TRUE : VARIANT_FALSE));
        return info;
    }

    // The definition the query info builds, as the fake's DbBuildCommand gives it back; the
    // result of the build in *built.
    std::u16string dumpOf(IQEQueryInfo* query, bool includeSelection, HRESULT* built = nullptr) {
        DbQueryDefinition* definition = nullptr;
        QETableToDbTableMap map;
        const HRESULT hr = objectOf(query)->buildQueryDefinition(&definition, map,
                                                                 includeSelection);
        if (built)
            *built = hr;
        // A failed build must hand out nothing: the definition is still null and the map is empty.
        // The driver is not asked then, and the caller gets an empty text.
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, definition);
            EXPECT_TRUE(map.empty());
            return u"";
        }
        EXPECT_NE(nullptr, definition);
        // Every table record of the definition is in the map, under its table.
        EXPECT_EQ(definition->nTables, map.size());
        CQEConnection* connection = DriverConnectionTest::objectOf(fake);
        DbQueryOptions options;
        InitDbQueryOptions(&options);
        NQLib500::SWCharString text;
        DbErrorInfo* chain = nullptr;
        EXPECT_EQ(DbErr_NoError,
                  connection->getDbDll()->buildCommand(connection->getDllServerHandle(),
                                                       definition, &options, false, text, &chain));
        // The EXPECT above does not leave the function, so the error chain and the definition are
        // released whether or not the driver accepted the definition.
        ReleaseDbErrorInfo(chain);
        // Two steps in this order: FreeDbQueryDefinition gives back what the definition holds,
        // then std::free gives back the block itself. The other way round the first call would
        // read freed memory.
        FreeDbQueryDefinition(definition);
        std::free(definition);
        return text.str();
    }

    CComPtr<IQEConnection> fake;
    CComPtr<IQETable> a;
    CComPtr<IQETable> b;
};

// Without a join tree the tables come in the order of the required fields: A.Id first, so A, then
// B. With the tree LEFT(B, A) they come in leaf order, B then A, while FIELDS keeps the order of
// the required fields.
TEST_F(QueryDefinitionTest, TablesFollowTheLeavesOfTheJoinTree) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> aId = field(a, u"Id");
    CComPtr<IQEField> bRef = field(b, u"ARef");
    require(query, {aId, bRef});
    EXPECT_EQ(u"TABLES[A, B]; FIELDS[A.Id:4, B.ARef:4]", dumpOf(query, true));
    // B joined to A: B is the join's from side, so it comes first.
    ASSERT_EQ(S_OK, query->put_JoinInfo(join(QELeftOuterJoin, b, a, equal(bRef, aId))));
    EXPECT_EQ(u"TABLES[B, A]; FIELDS[A.Id:4, B.ARef:4]; JOIN(LEFT(B, A ON (B.ARef = A.Id)))",
              dumpOf(query, true));
}

// The tree has B as its one leaf, but the query also reads A. A is still listed, and in front, so
// the order from the fields holds here, while JOIN names B alone.
TEST_F(QueryDefinitionTest, TableOrderStaysWhenTheTreeNamesFewerTables) {
    CComPtr<IQEQueryInfo> query = newQuery();
    require(query, {field(a, u"Id"), field(b, u"Id")});
    ASSERT_EQ(S_OK, query->put_JoinInfo(single(b)));
    EXPECT_EQ(u"TABLES[A, B]; FIELDS[A.Id:4, B.Id:4]; JOIN(CROSS(B))", dumpOf(query, true));
}

TEST_F(QueryDefinitionTest, MemoAndBlobFieldsGoLastForATablesQuery) {
    CComPtr<IQEQueryInfo> query = newQuery();
    require(query, {field(a, u"Notes"), field(a, u"Name"), field(a, u"Picture"),
                    field(a, u"Code")});
    // Under QueryType_Tables, Notes, Name, Picture, Code becomes Name, Code, Notes, Picture: the
    // memo and the blob move behind the strings, and both groups keep their own order. The number
    // after a field follows its value type: 11 for the strings, 13 for the memo, 14 for the blob.
    const struct {
        uint32_t queryType;
        const char16_t* fields;
    } cases[] = {
        {QueryType_QueryInfo, u"FIELDS[A.Notes:13, A.Name:11, A.Picture:14, A.Code:11]"},
        {QueryType_Tables, u"FIELDS[A.Name:11, A.Code:11, A.Notes:13, A.Picture:14]"},
        {QueryType_SingleTable, u"FIELDS[A.Notes:13, A.Name:11, A.Picture:14, A.Code:11]"},
    };
    for (const auto& c : cases) {
        // The same query is converted three times. The last case expects the original order again,
        // so the reordering for QueryType_Tables must not touch the query's own field collection.
        objectOf(query)->setQueryType(c.queryType);
        EXPECT_EQ(u"TABLES[A]; " + std::u16string(c.fields), dumpOf(query, true))
            << "query type " << c.queryType;
    }
}

TEST_F(QueryDefinitionTest, SortingGroupingSelectionsParametersAndDistinct) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> id = field(a, u"Id");
    CComPtr<IQEField> name = field(a, u"Name");
    CComPtr<IQEField> code = field(a, u"Code");
    require(query, {id});
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, query->get_SortFields(&sorts));
    // The flag means ascending: VARIANT_FALSE gives A.Name DESC, VARIANT_TRUE gives A.Id ASC.
    ASSERT_EQ(S_OK, sorts->Add(name, VARIANT_FALSE));
    ASSERT_EQ(S_OK, sorts->Add(id, VARIANT_TRUE));
    addAll(collection(query, &IQEQueryInfo::get_GroupFields), {code, name});
    // The range on records becomes WHERE and the range on groups becomes HAVING, which is why they
    // are set separately.
    ASSERT_EQ(S_OK, query->put_RangeInfo(rangeNode(id, CComVariant(int32_t(5)))));
    ASSERT_EQ(S_OK, query->put_GroupRangeInfo(rangeNode(code, CComVariant(u"x"))));

    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, session_->CreateParameters(&parameters));
    CComPtr<IQEParameter> parameter;
    ASSERT_EQ(S_OK, parameters->MakeParameterWithId(
                        nullptr, CComBSTR(u"p1"), CComBSTR(u"p"), CComBSTR(u""), QEInputParameter,
                        QEStringValue, 10, 0, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                        CComVariant(), &parameter));
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
    // The value is paired with the parameter in the query's input values. PARAMS then shows the
    // two joined: name p, value type 11 and 'v'.
    ASSERT_EQ(S_OK, values->Add(parameter, CComVariant(u"v")));
    ASSERT_EQ(S_OK, query->put_SelectDistinctRecords(VARIANT_TRUE));

    // The expected text is split around WHERE, the one section that depends on includeSelection,
    // so both calls below share the rest.
    const std::u16string head = u"TABLES[A]; FIELDS[A.Id:4]";
    const std::u16string tail =
        u"HAVING(A.Code = 'x'); ORDER[A.Name DESC, A.Id ASC]; GROUP[A.Code, A.Name]; "
        u"PARAMS[p:1:11='v']; DISTINCT";
    EXPECT_EQ(head + u"; WHERE(A.Id = 5); " + tail, dumpOf(query, true));
    // Without the selection the group selection stays.
    EXPECT_EQ(head + u"; " + tail, dumpOf(query, false));
}

TEST_F(QueryDefinitionTest, TopNSettingsInCollectionOrder) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> name = field(a, u"Name");
    CComPtr<IQEField> code = field(a, u"Code");
    require(query, {name, code});
    CComPtr<IQETopNInfos> infos;
    ASSERT_EQ(S_OK, query->get_TopNInfos(&infos));
    // The setting on Code is added first although Code is the second required field, so TOPN shows
    // the order of its own collection. The -1 of the second setting reaches the driver as it is.
    ASSERT_EQ(S_OK, infos->Add(topN(code, 3, true)));
    ASSERT_EQ(S_OK, infos->Add(topN(name, -1, false)));
    EXPECT_EQ(u"TABLES[A]; FIELDS[A.Name:11, A.Code:11]; TOPN[A.Code TOP 3, A.Name BOTTOM -1]",
              dumpOf(query, true));
}

TEST_F(QueryDefinitionTest, AFailedConversionFreesThePartialDefinition) {
    // Everything else is built before the TopN settings; LeakSanitizer sees what is not freed.
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> aId = field(a, u"Id");
    CComPtr<IQEField> bRef = field(b, u"ARef");
    require(query, {aId, bRef});
    ASSERT_EQ(S_OK, query->put_JoinInfo(join(QEInnerJoin, a, b, equal(aId, bRef))));
    ASSERT_EQ(S_OK, query->put_RangeInfo(rangeNode(aId, CComVariant(int32_t(1)))));
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, query->get_SortFields(&sorts));
    ASSERT_EQ(S_OK, sorts->Add(aId, VARIANT_TRUE));
    CComPtr<IQETopNInfos> infos;
    ASSERT_EQ(S_OK, query->get_TopNInfos(&infos));
    ASSERT_EQ(S_OK, infos->Add(topN(aId, 1, true)));
    // The setting before this one is good, so the build fails with tables, fields, join,
    // selection, sorting and one TopN setting already converted.
    ASSERT_EQ(S_OK, infos->Add(topN(nullptr, 1, true)));
    HRESULT built = S_OK;
    // The text is not needed: dumpOf itself checks that the failed build left a null definition
    // and an empty map.
    dumpOf(query, true, &built);
    EXPECT_EQ(E_FAIL, built);
    takeRaised();
}

TEST_F(QueryDefinitionTest, ArgumentsAreChecked) {
    CComPtr<IQEQueryInfo> query = newQuery();
    QETableToDbTableMap map;
    // The output pointer is checked even though this query has nothing to convert.
    EXPECT_EQ(E_POINTER, objectOf(query)->buildQueryDefinition(nullptr, map, true));
    takeRaised();
    // A query without anything gives an empty definition.
    DbQueryDefinition* definition = nullptr;
    ASSERT_EQ(S_OK, objectOf(query)->buildQueryDefinition(&definition, map, true));
    ASSERT_NE(nullptr, definition);
    EXPECT_EQ(128u, definition->size);
    EXPECT_EQ(0u, definition->nTables);
    EXPECT_EQ(nullptr, definition->linkTree);
    // The definition was taken without dumpOf, so the test does the same two-step release itself.
    FreeDbQueryDefinition(definition);
    std::free(definition);
}

} // namespace
