// The driver rowset on zxdb_sqlite.so and its sample database: the rows of one-node queries equal
// the rows of the same query written by hand in SQL, read forward, backward and by bookmark.
#include "driverrowsettesting.h"

#include "iqesortfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

struct RowsCase {
    const char* name;
    // The node's command text, also the hand-written query.
    const char* sql;
};

// The plain TEST_F tests further down share this fixture but get no parameter, so they must not
// call GetParam; they hand their own SQL to commandRowset.
class QERowsetSqliteTest : public SampleRowsetTest, public ::testing::WithParamInterface<RowsCase> {
protected:
    CComPtr<IQERowset> commandRowset(const std::string& sql) {
        return openRowset(sample_, commandQuery(utf16Of(sql)));
    }
};

TEST_P(QERowsetSqliteTest, RowsEqualTheHandWrittenQuery) {
    CComPtr<IQERowset> rowset = commandRowset(GetParam().sql);
    ASSERT_TRUE(rowset);
    const Rows expected = handRows(GetParam().sql, ZXSQLITE_SAMPLE_DB);
    // Neither list is sorted here, so row order counts. The cases without ORDER BY expect the
    // rowset to give the rows in the same order as the plain SQL read.
    EXPECT_EQ(expected, allRows(rowset));
    // Again from the first record, then from the last back to the first.
    EXPECT_EQ(expected, allRows(rowset));
    Rows backward = expected;
    std::reverse(backward.begin(), backward.end());
    // NoRows leaves the expected list empty and skips the backward read, so this test says nothing
    // about reading an empty rowset from its end.
    if (!expected.empty()) {
        EXPECT_EQ(backward, allRowsBackward(rowset));
    }
}

// The closing lambda makes the case name the last part of the test's name, as in
// Sample/QERowsetSqliteTest.RowsEqualTheHandWrittenQuery/OneTable. Names must therefore be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Sample, QERowsetSqliteTest,
    ::testing::Values(
        RowsCase{"OneTable", "SELECT id, name, city, country FROM customers"},
        RowsCase{"Sorted", "SELECT id, name FROM customers ORDER BY name DESC"},
        RowsCase{"Selection", "SELECT id, customer_id, status FROM orders WHERE customer_id = 2"},
        RowsCase{"TwoTables", "SELECT c.name, o.id, o.status FROM customers c JOIN orders o ON "
                              "o.customer_id = c.id ORDER BY o.id"},
        RowsCase{"Expression", "SELECT id, id * 2, upper(name) FROM customers ORDER BY id"},
        RowsCase{"NoRows", "SELECT id FROM customers WHERE id < 0"}),
    [](const ::testing::TestParamInfo<RowsCase>& param) { return std::string(param.param.name); });

// Uses a connection of its own instead of sample_, because the Thread Safe logon value has to be
// there before Open. The check is on the rows: a join whose values come from two tables must match
// the plain SQL read.
TEST_F(QERowsetSqliteTest, AConnectionThatIsNotThreadSafeCarriesEachRecordsValuesInOneRequest) {
    CComPtr<IQEConnection> carried = connect(u"zxdb_sqlite.dll");
    ASSERT_EQ(S_OK, setLogon(carried, u"Data File", CComVariant(utf16Of(ZXSQLITE_SAMPLE_DB))));
    ASSERT_EQ(S_OK, setLogon(carried, u"Thread Safe", CComVariant(u"No")));
    ASSERT_EQ(S_OK, carried->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    const char* sql = "SELECT c.name, o.id, o.amount FROM customers c JOIN orders o ON "
                      "o.customer_id = c.id ORDER BY o.id";
    CComPtr<IQERowset> rowset = openRowset(carried, commandQuery(utf16Of(sql)));
    ASSERT_TRUE(rowset);
    EXPECT_EQ(handRows(sql, ZXSQLITE_SAMPLE_DB), allRows(rowset));
}

TEST_F(QERowsetSqliteTest, BookmarksReturnToTheirRecords) {
    const char* sql = "SELECT id, name FROM customers ORDER BY id";
    const Rows expected = handRows(sql, ZXSQLITE_SAMPLE_DB);
    // The loop at the end jumps to records 2, 0, the last and 1, so fewer than three rows would
    // index past the lists.
    ASSERT_GE(expected.size(), 3u);
    CComPtr<IQERowset> rowset = commandRowset(sql);
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    std::vector<CComVariant> marks;
    HRESULT hr = S_OK;
    // The mark of the current record is taken before moving on, so the last record gets one too.
    // Any result but S_OK ends the loop; if a move fails early, the list is too short and the size
    // check below stops the test.
    while (hr == S_OK) {
        CComVariant mark;
        EXPECT_EQ(S_OK, rowset->get_Bookmark(&mark)) << utf8Of(takeRaised().message);
        marks.push_back(mark);
        hr = rowset->MoveNext();
    }
    ASSERT_EQ(expected.size(), marks.size());
    // The order goes back and forth on purpose: a put_Bookmark that could only step forward from
    // the current record would fail here. With exactly three rows the last index is 2 again.
    for (size_t i : {size_t(2), size_t(0), expected.size() - 1, size_t(1)}) {
        EXPECT_EQ(S_OK, rowset->put_Bookmark(marks[i])) << utf8Of(takeRaised().message);
        EXPECT_EQ(expected[i], currentRow(rowset));
    }
}

TEST_F(QERowsetSqliteTest, MemoAndBlobFieldsAskedFirstAreBoundLastAndListedFirst) {
    CComPtr<IQEField> notes = fieldOf(sample_, u"customers", u"notes");
    CComPtr<IQEField> logo = fieldOf(sample_, u"customers", u"logo");
    CComPtr<IQEField> id = fieldOf(sample_, u"customers", u"id");
    CComPtr<IQEField> name = fieldOf(sample_, u"customers", u"name");
    // The memo and blob fields are asked for ahead of id and name. Both the column names and the
    // values must keep this order, whatever order the driver reads them in.
    CComPtr<IQERowset> rowset = openRowset(sample_, tablesQuery({notes, logo, id, name}));
    ASSERT_TRUE(rowset);
    EXPECT_EQ((std::vector<std::u16string>{u"notes", u"logo", u"id", u"name"}),
              columnNames(rowset));
    // The driver reads them last, the columns are bound by ordinal in that order, and each
    // value still lands in its own column.
    EXPECT_EQ(handRows("SELECT notes, logo, id, name FROM customers", ZXSQLITE_SAMPLE_DB),
              allRows(rowset));
}

TEST_F(QERowsetSqliteTest, ATableNodeSortsAsTheDriverIsAsked) {
    CComPtr<IQEField> country = fieldOf(sample_, u"customers", u"country");
    CComPtr<IQEField> id = fieldOf(sample_, u"customers", u"id");
    CComPtr<IQEField> name = fieldOf(sample_, u"customers", u"name");
    CComPtr<IQEQueryInfo> query = tablesQuery({name, country, id});
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, query->get_SortFields(&sorts));
    // The flag means ascending: VARIANT_FALSE for country matches "country DESC" in the SQL below
    // and VARIANT_TRUE for id matches "id ASC". Country is added first and is the main key; id
    // orders customers of the same country.
    ASSERT_EQ(S_OK, sorts->Add(country, VARIANT_FALSE));
    ASSERT_EQ(S_OK, sorts->Add(id, VARIANT_TRUE));
    CComPtr<IQERowset> rowset = openRowset(sample_, query);
    ASSERT_TRUE(rowset);
    const Rows expected =
        handRows("SELECT name, country, id FROM customers ORDER BY country DESC, id ASC",
                 ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(expected, allRows(rowset));
    // The backward read must be the exact reverse, including the order of customers within one
    // country.
    Rows backward = expected;
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, allRowsBackward(rowset));
}

TEST_F(QERowsetSqliteTest, ATwoTableNodeGivesTheJoinedRows) {
    CComPtr<IQEField> customer = fieldOf(sample_, u"customers", u"name");
    CComPtr<IQEField> order = fieldOf(sample_, u"orders", u"id");
    CComPtr<IQEQueryInfo> query = tablesQuery({customer, order});
    // The two tables without a join between them: every combination.
    CComPtr<IQERowset> rowset = openRowset(sample_, query);
    ASSERT_TRUE(rowset);
    Rows rows = allRows(rowset);
    Rows expected = handRows("SELECT c.name, o.id FROM customers c, orders o", ZXSQLITE_SAMPLE_DB);
    // Neither query states an order, so both lists are sorted before they are compared. Repeated
    // rows stay in the lists, so a missing or doubled combination still shows: 3 customers and 4
    // orders would have to give 12 rows.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, rows);
}

TEST_F(QERowsetSqliteTest, AnUnnamedExpressionIsBoundByItsOrdinal) {
    CComPtr<IQERowset> rowset = commandRowset("SELECT id, 7 FROM customers ORDER BY id");
    ASSERT_TRUE(rowset);
    const std::vector<std::u16string> names = columnNames(rowset);
    // Just the number of names is fixed. What the column of the constant 7 is called is left open,
    // while its value is checked with the rows.
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(handRows("SELECT id, 7 FROM customers ORDER BY id", ZXSQLITE_SAMPLE_DB),
              allRows(rowset));
}

} // namespace

namespace {

// A selection that the rowset tests itself: made from the fields of the node's table.
struct LocalCase {
    const char* name;
    const char16_t* table;
    std::vector<const char16_t*> fields;
    // Builds the selection; the query info is given for parameters.
    std::function<CComPtr<IQERangeInfoNode>(class LocalSelectionTest&, IQEQueryInfo*)> selection;
    const char* sql;
};

// The using lines make the base class's helpers public, because the lambdas in the case table
// below are not members and reach them through the reference they are given.
class LocalSelectionTest : public SampleRowsetTest {
public:
    using DriverRowsetTest::between;
    using DriverRowsetTest::combine;
    using DriverRowsetTest::parameter;
    using DriverRowsetTest::range;
    CComPtr<IQEField> field(const char16_t* table, const char16_t* name) {
        return fieldOf(sample_, table, name);
    }
    // A node query over the fields with the selection, evaluated by the rowset.
    CComPtr<IQEQueryInfo> localQuery(const LocalCase& test) {
        // Holds a reference to each field while the second vector passes plain pointers to
        // tablesQuery. When this vector grows, the pointers stay good, since the field objects
        // themselves do not move.
        std::vector<CComPtr<IQEField>> held;
        std::vector<IQEField*> fields;
        for (const char16_t* name : test.fields) {
            held.push_back(field(test.table, name));
            fields.push_back(held.back());
        }
        CComPtr<IQEQueryInfo> query = tablesQuery(fields);
        // The selection is built after the query because the Parameter case has to register its
        // value with this very query.
        EXPECT_EQ(S_OK, query->put_RangeInfo(test.selection(*this, query)));
        // Must be set before the rowset is opened on the query; from then on the rowset tests the
        // records itself.
        objectOf(query)->setEvaluateSelectionLocally(true);
        return query;
    }
};

// Kept apart from LocalSelectionTest so that the plain child test at the end can use the helpers
// without needing a parameter.
class LocalSelectionRowsTest : public LocalSelectionTest,
                               public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalSelectionRowsTest, RowsEqualTheHandWrittenQuery) {
    CComPtr<IQERowset> rowset = openRowset(sample_, localQuery(GetParam()));
    ASSERT_TRUE(rowset);
    Rows rows = allRows(rowset);
    Rows expected = handRows(GetParam().sql, ZXSQLITE_SAMPLE_DB);
    // The SQL of the cases has no ORDER BY, so the comparison is of sorted lists: which rows are
    // kept counts, not their order.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, rows);
}

// The order must be that of the select list in the SQL of the cases that use it, as rows are
// compared value by value.
const std::vector<const char16_t*> kCustomer = {u"id", u"name", u"city", u"country"};

INSTANTIATE_TEST_SUITE_P(
    Sample, LocalSelectionRowsTest,
    ::testing::Values(
        LocalCase{"And", u"customers", kCustomer,
                  [](LocalSelectionTest& s, IQEQueryInfo*) {
                      // Both conditions must hold: a Norwegian customer with id 1 is dropped, and
                      // so is one with id 3 from elsewhere.
                      return s.combine(
                          QERange_AndNode,
                          {s.range(s.field(u"customers", u"id"), QESelectIfGreaterThan,
                                   CComVariant(int32_t(1))),
                           s.range(s.field(u"customers", u"country"), QESelectIfEqual,
                                   CComVariant(u"NO"))});
                  },
                  "SELECT id, name, city, country FROM customers WHERE " "id > 1 AND country = 'NO'"},
        LocalCase{"OrWithANullTest", u"customers", kCustomer,
                  [](LocalSelectionTest& s, IQEQueryInfo*) {
                      // One true condition is enough. The null test takes no value, and a customer
                      // without a city is kept whatever its id.
                      return s.combine(QERange_OrNode,
                                       {s.range(s.field(u"customers", u"city"), QESelectIfIsNull),
                                        s.range(s.field(u"customers", u"id"), QESelectIfEqual,
                                                CComVariant(int32_t(2)))});
                  },
                  "SELECT id, name, city, country FROM customers WHERE " "city IS NULL OR id = 2"},
        LocalCase{"NotNull", u"customers", kCustomer,
                  [](LocalSelectionTest& s, IQEQueryInfo*) {
                      return s.range(s.field(u"customers", u"country"), QESelectIfNotIsNull);
                  },
                  "SELECT id, name, city, country FROM customers WHERE " "country IS NOT NULL"},
        LocalCase{"Range", u"customers", kCustomer,
                  [](LocalSelectionTest& s, IQEQueryInfo*) {
                      // The range includes its start and excludes its end: ids 2, 3 and 4 are kept
                      // and 5 is not, although the operator is the one for equality.
                      return s.range(s.field(u"customers", u"id"), QESelectIfEqual,
                                     s.between(2, 5));
                  },
                  "SELECT id, name, city, country FROM customers WHERE " "id >= 2 AND id < 5"},
        LocalCase{"Parameter", u"customers", kCustomer,
                  [](LocalSelectionTest& s, IQEQueryInfo* query) {
                      // "Not less than" includes the bound, so id 4 itself is kept. The bound
                      // comes from the query's parameter value, not from the selection.
                      return s.range(s.field(u"customers", u"id"), QESelectIfNotLessThan,
                                     s.parameter(query, CComVariant(int32_t(4))));
                  },
                  "SELECT id, name, city, country FROM customers WHERE " "id >= 4"},
        LocalCase{"FieldAgainstField", u"orders", {u"id", u"customer_id", u"status"},
                  [](LocalSelectionTest& s, IQEQueryInfo*) {
                      CComPtr<IQEField> customer = s.field(u"orders", u"customer_id");
                      // The compared value is itself a field, passed as an IDispatch in the
                      // variant. The variant holds its own reference, so the local pointer may go
                      // at the end of the lambda. Order 5 of customer 2 is kept, order 1 of
                      // customer 2 is not, and an order without a customer is dropped.
                      return s.range(s.field(u"orders", u"id"), QESelectIfGreaterThan,
                                     CComVariant(static_cast<IDispatch*>(customer.p)));
                  },
                  "SELECT id, customer_id, status FROM orders WHERE customer_id IS NOT NULL AND "
                  "id > customer_id"}),
    [](const ::testing::TestParamInfo<LocalCase>& param) { return std::string(param.param.name); });

TEST_F(LocalSelectionTest, AChildGivesTheRowsOfItsParentsLinkValuesAndItsOwnSelection) {
    CComPtr<IQEField> status = field(u"orders", u"status");
    CComPtr<IQEField> customer = field(u"orders", u"customer_id");
    CComPtr<IQEQueryInfo> query = tablesQuery({field(u"orders", u"id"), customer, status});
    // This is the child's own selection. The condition on the parent's customer is passed
    // separately to childRowset, and a record must meet both.
    ASSERT_EQ(S_OK, query->put_RangeInfo(range(status, QESelectIfEqual, CComVariant(u"shipped"))));
    objectOf(query)->setEvaluateSelectionLocally(true);
    // The parent's current customer is 1.
    CComPtr<IQERowset> rowset =
        childRowset(sample_, query, range(customer, QESelectIfEqual, CComVariant(int32_t(1))));
    ASSERT_TRUE(rowset);
    ASSERT_EQ(S_OK, objectOf(rowset)->execute()) << utf8Of(takeRaised().message);
    Rows rows = allRows(rowset);
    Rows expected = handRows(
        "SELECT id, customer_id, status FROM orders WHERE customer_id = 1 AND status = 'shipped'",
        ZXSQLITE_SAMPLE_DB);
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, rows);
}

} // namespace
