// Reading rowsets: forward and, when asked, scrollable with bookmarks; moving back, to the last
// record and to a bookmark also without the kept rows; record counts; the fields of a command's
// rowset; binding by ordinal and by name, repeated names included; new filters.
#include "handsql.h"
#include "querybuilder.h"
#include "sqlitedriver.h"

#include <gtest/gtest.h>

using namespace sqlitetest;

namespace {

constexpr uint32_t kInt = QEInt64sValue;

// The id of the current record of a rowset over customers ordered by id.
std::string currentId(const Rowset& rowset, DbFieldBinding id) {
    return rowset.value(id, kInt);
}

// Every test runs twice, with kept rows and without, and expects the same results both times. Code
// that answers from kept rows must therefore agree with code that has to reach the record through
// the statement again.
class SqliteRowsetTest : public ::testing::TestWithParam<bool> {
protected:
    // Customers ordered by id; scrollable with bookmarks when the parameter is true.
    void open(QueryBuilder& query) {
        DbTableInfo* c = query.table(u"customers", u"c");
        // The sort is what makes the expected ids hold, since SQL promises no order without it.
        // The ids run from 1 to 6, so a record's position equals its id.
        query.require(newField(c, u"id", kInt)).sortBy(newField(c, u"id", kInt));
        if (GetParam())
            query.scrollable(true);
    }

    Connection connection;
};

// Before the first record and after the last one are positions of their own, and the steps cross
// both ends to check them.
TEST_P(SqliteRowsetTest, MovesInEveryDirection) {
    QueryBuilder query;
    open(query);
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    ASSERT_TRUE(rowset.ok());
    // Bound once, before any read. The binding has to follow the current record through all the
    // moves below.
    DbFieldBinding id = rowset.bind(1);
    struct Step {
        uint32_t direction;
        DbResult code;
        // Null where the step ends outside the records, so there is no id to compare.
        const char* id;
    };
    // Previous from record 1 reports the end and stops before the first record, so the following
    // Next gives 1 again. Two Next calls past record 6 do not add up: one Previous brings back 6,
    // and a second gives 5. First and Last work from any position.
    const Step steps[] = {
        {DbRead_Next, DbErr_NoError, "1"},       {DbRead_Next, DbErr_NoError, "2"},
        {DbRead_Previous, DbErr_NoError, "1"},   {DbRead_Previous, DbErr_EndOfData, nullptr},
        {DbRead_Next, DbErr_NoError, "1"},       {DbRead_Last, DbErr_NoError, "6"},
        {DbRead_Next, DbErr_EndOfData, nullptr}, {DbRead_Next, DbErr_EndOfData, nullptr},
        {DbRead_Previous, DbErr_NoError, "6"},   {DbRead_Previous, DbErr_NoError, "5"},
        {DbRead_First, DbErr_NoError, "1"},      {DbRead_Next, DbErr_NoError, "2"},
        {DbRead_First, DbErr_NoError, "1"},      {DbRead_Last, DbErr_NoError, "6"},
        {DbRead_Previous, DbErr_NoError, "5"},
    };
    int index = 0;
    for (const Step& step : steps) {
        // Names the step in a failure message; several steps share a direction and would otherwise
        // look alike.
        SCOPED_TRACE(index++);
        Outcome outcome = rowset.read(step.direction);
        EXPECT_EQ(step.code, outcome.code) << u8(outcome.message);
        if (step.id) {
            EXPECT_EQ(step.id, currentId(rowset, id));
        }
    }
}

// Collects a bookmark for each record on a forward pass, then jumps among them out of order.
TEST_P(SqliteRowsetTest, BookmarksReturnToTheirRecord) {
    QueryBuilder query;
    open(query);
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    DbFieldBinding id = rowset.bind(1);
    std::vector<DbBookmark> marks;
    // The first read uses DbRead_First and the later ones DbRead_Next. Any code other than success
    // ends the loop, a real failure included, so the count of six afterwards is what proves the
    // pass was complete.
    for (uint32_t direction = DbRead_First; rowset.read(direction).code == DbErr_NoError;
         direction = DbRead_Next) {
        DbBookmark mark = nullptr;
        DbBookmark again = nullptr;
        DbErrorInfo* chain = nullptr;
        ASSERT_EQ(DbErr_NoError, driver().DbGetBookmark(rowset.handle(), &mark, &chain));
        ASSERT_EQ(DbErr_NoError, driver().DbGetBookmark(rowset.handle(), &again, &chain));
        // Asking twice on one record gives the same handle, not a second one to be freed
        // separately.
        EXPECT_EQ(mark, again) << "one record, one bookmark";
        marks.push_back(mark);
    }
    ASSERT_EQ(6u, marks.size());
    // The order jumps back, forward and back again. Index i holds the bookmark of id i + 1, so
    // index 4 must give "5". The last jump, index 2, leaves record 3 current, which is why the
    // read after the loop gives "4".
    for (size_t i : {4u, 0u, 5u, 2u}) {
        EXPECT_EQ(DbErr_NoError, rowset.read(DbRead_Bookmark, marks[i]).code);
        EXPECT_EQ(std::to_string(i + 1), currentId(rowset, id));
        EXPECT_EQ(DbErr_NoError, driver().DbFreeBookmark(marks[i]));
    }
    EXPECT_EQ(DbErr_NoError, rowset.read(DbRead_Next).code);
    EXPECT_EQ("4", currentId(rowset, id)) << "reading goes on from the bookmark";
    // Neither value came from DbGetBookmark. The driver has to answer with an error and must not
    // follow the value as a pointer.
    for (DbBookmark invalid : {DbBookmark(nullptr), reinterpret_cast<DbBookmark>(intptr_t(7))})
        EXPECT_EQ(DbErr_InvalidArgument, rowset.read(DbRead_Bookmark, invalid).code);
}

TEST_P(SqliteRowsetTest, EmptyRowset) {
    QueryBuilder query;
    open(query);
    // No customer has an id above 99, so the query is valid but gives no records. The field is
    // made without a table.
    query.where(
        fieldRange(newField(nullptr, u"id", kInt), QESelectIfGreaterThan, integerValue(99)));
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    DbFieldBinding id = rowset.bind(1);
    // Each direction reports the end of data, not an error. DbRead_First comes again last, to show
    // that the moves in between changed nothing.
    for (uint32_t direction :
         {DbRead_First, DbRead_Next, DbRead_Last, DbRead_Previous, DbRead_First})
        EXPECT_EQ(DbErr_EndOfData, rowset.read(direction).code);
    Outcome failure;
    // With no current record, reading a value is a caller's error with its own message, unlike the
    // moves above.
    rowset.value(id, kInt, &failure);
    EXPECT_EQ(DbErr_InvalidArgument, failure.code);
    EXPECT_NE(std::string::npos, u8(failure.message).find("no current record"));
    DbBookmark mark = nullptr;
    // A bookmark needs a current record too, so it is refused in the same way.
    Outcome outcome = outcomeOfCall(
        [&](DbErrorInfo** chain) { return driver().DbGetBookmark(rowset.handle(), &mark, chain); });
    EXPECT_EQ(DbErr_InvalidArgument, outcome.code);
}

// Counts must be right before and during reading, must respect a record limit, and must work for
// commands as well as for built queries.
TEST_P(SqliteRowsetTest, CountsRecords) {
    auto count = [](const Rowset& rowset) {
        // Starts at -1, which no count can be, so a call that succeeds without writing its result
        // is noticed.
        int32_t n = -1;
        DbErrorInfo* chain = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the count.
        EXPECT_EQ(DbErr_NoError, driver().DbGetNRecords(rowset.handle(), 0, &n, &chain));
        return n;
    };
    QueryBuilder all;
    open(all);
    Rowset everything(connection, QueryType_Tables, all.definition(), all.options(), nullptr);
    EXPECT_EQ(6, count(everything)) << "before reading";
    EXPECT_EQ(DbErr_NoError, everything.read(DbRead_First).code);
    EXPECT_EQ(6, count(everything)) << "while reading";
    // Still record 1 after the count. If counting used the rowset's own position, the current
    // record would be lost.
    EXPECT_EQ("1", everything.value(everything.bind(1), kInt)) << "counting moved nothing";

    QueryBuilder limited;
    open(limited);
    limited.limit(4);
    Rowset four(connection, QueryType_Tables, limited.definition(), limited.options(), nullptr);
    // Six customers exist but the limit is 4. The count is of the records the rowset will give,
    // not of those that match.
    EXPECT_EQ(4, count(four));

    Rowset command = commandRowset(connection, u"SELECT id FROM orders WHERE amount > 50");
    EXPECT_EQ(4, count(command));
    Rowset pragma = commandRowset(connection, u"PRAGMA table_info(customers)");
    EXPECT_EQ(9, count(pragma));
}

TEST_P(SqliteRowsetTest, AFailedStepLeavesTheRowsetUsable) {
    // The third row overflows an integer; SQLite then starts the statement over.
    QueryBuilder query;
    // The command text does not mention this parameter, and the reads below must succeed all the
    // same.
    query.parameter(u"unused", integerValue(0));
    if (GetParam())
        query.scrollable(true);
    // The lowest 64-bit integer is written as a subtraction because its digits alone exceed the
    // range. It has no positive counterpart, so abs fails with an integer overflow. CASE evaluates
    // it for id 3 alone, so records 1 and 2 can be read.
    Rowset rowset = commandRowset(connection,
                                  u"SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) "
                                  u"ELSE id END FROM customers ORDER BY id",
                                  query.definition(), query.options());
    DbFieldBinding id = rowset.bind(1);
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_Next).code);
    EXPECT_EQ("2", currentId(rowset, id));
    // Record 2 is current when the step to record 3 fails. The position must stay at 2, though the
    // statement itself starts over: Previous then gives 1 and Next gives 2.
    Outcome failed = rowset.read(DbRead_Next);
    EXPECT_EQ(DbErr_Unexpected, failed.code);
    EXPECT_NE(std::string::npos, u8(failed.message).find("integer overflow")) << u8(failed.message);
    EXPECT_EQ("2", currentId(rowset, id)) << "the record before the failure stays current";
    EXPECT_EQ(DbErr_NoError, rowset.read(DbRead_Previous).code);
    EXPECT_EQ("1", currentId(rowset, id));
    EXPECT_EQ(DbErr_NoError, rowset.read(DbRead_Next).code);
    EXPECT_EQ("2", currentId(rowset, id));
    // The failure belongs to the row and not to the rowset: the step fails again each time it is
    // tried, and DbRead_First still works after it.
    EXPECT_EQ(DbErr_Unexpected, rowset.read(DbRead_Next).code) << "the same row fails again";
    EXPECT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    EXPECT_EQ("1", currentId(rowset, id));
}

INSTANTIATE_TEST_SUITE_P(KeptRowsOrNot, SqliteRowsetTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Shown in the test's name, so a failure tells at once whether the
                             // rows were kept.
                             return param.param ? "Scrollable" : "ForwardOnly";
                         });

// Columns taken straight from a table can use their declared type. The computed ones have none, so
// their type has to come from the value in the first row.
TEST(SqliteRowsetFields, DescribesTheColumnsOfACommand) {
    Connection connection;
    Rowset rowset = commandRowset(
        connection, u"SELECT c.id, c.name AS customer, c.joined, count(*) AS n, 2.5 * 2 AS x, "
                    u"NULL AS missing, c.logo FROM customers c GROUP BY c.id");
    ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
    DbFieldInfo** fields = nullptr;
    uint32_t count = 0;
    DbErrorInfo* chain = nullptr;
    ASSERT_EQ(DbErr_NoError,
              driver().DbFetchRowsetFields(rowset.handle(), &count, &fields, &chain));
    std::vector<std::pair<std::string, uint32_t>> described;
    for (uint32_t i = 0; i < count; ++i)
        described.emplace_back(u8(fields[i]->fieldName), fields[i]->valueType);
    // Of the computed columns, count(*) is an integer and 2.5 * 2 is the real number 5.0. NULL has
    // no type of its own and is described as a string.
    EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"id", QEInt64sValue},
                                                             {"customer", QEStringValue},
                                                             {"joined", QEDatetimeValue},
                                                             {"n", QEInt64sValue},
                                                             {"x", QENumberValue},
                                                             {"missing", QEStringValue},
                                                             {"logo", QEBlobValue}}),
              described);
    // The list belongs to the driver's caller until it is given back here, with the same count.
    // The names were put into strings of their own above.
    EXPECT_EQ(DbErr_NoError, driver().DbFreeFieldList(count, fields));
    // Describing read the first row ahead; reading still starts there.
    Rows rows = rowset.rows({QEInt64sValue, QEStringValue});
    // All six rows must still come, the first with id 1. A first row used up by the description
    // would leave five.
    ASSERT_EQ(6u, rows.size());
    EXPECT_EQ("1", rows[0][0]);
}

// The joined row has two columns called name, from customers and from products, and a third whose
// alias contains parentheses. The two name values differ, so the value read shows which column was
// bound.
TEST(SqliteRowsetBinding, ByNameWithRepeatedNames) {
    Connection connection;
    Rowset rowset = commandRowset(connection, u"SELECT c.name, p.name, c.id AS \"Total(x)\" "
                                              u"FROM customers c, products p "
                                              u"WHERE c.id = 1 AND p.id = 2");
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    struct Case {
        std::u16string name;
        // Chooses among columns of equal name, counted from 0.
        uint32_t nameIndex;
        DbResult code;
        const char* value;
    };
    // Index 1 and the suffix "(1)" both mean the second name column, and letter case is ignored.
    // Index 2 and "(2)" go past the two that exist. In "Total(x)" the parentheses hold no number,
    // so the whole text is the column's name.
    const Case cases[] = {
        {u"name", 0, DbErr_NoError, "Alder & Sons"},
        {u"NAME", 1, DbErr_NoError, "Bolt 100%"},
        {u"name(1)", 0, DbErr_NoError, "Bolt 100%"},
        {u"name", 2, DbErr_BindNameNotAccepted, nullptr},
        {u"name(2)", 0, DbErr_BindNameNotAccepted, nullptr},
        {u"Total(x)", 0, DbErr_NoError, "1"},
        {u"nosuch", 0, DbErr_BindNameNotAccepted, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.name));
        DbClientBinding binding;
        binding.bindingKind = DbBinding_ByName;
        // A local copy, because the binding takes a writable pointer.
        std::u16string name = c.name;
        binding.fieldName = name.data();
        binding.nameIndex = c.nameIndex;
        DbFieldBinding handle = nullptr;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbBindToField(rowset.handle(), &binding, &handle, chain);
        });
        // The pointer was borrowed from the local string, so it is taken back before the binding
        // goes out of scope.
        binding.fieldName = nullptr;
        EXPECT_EQ(c.code, outcome.code) << u8(outcome.message);
        // Refused names leave no handle to read from or to free.
        if (c.value) {
            EXPECT_EQ(c.value, rowset.value(handle, QEStringValue));
            EXPECT_EQ(DbErr_NoError, driver().DbFreeFieldBinding(handle));
        }
    }
    // Ordinals start at 1 and the command has three columns, so 0 and 4 are the nearest values
    // outside the range.
    for (uint32_t ordinal : {0u, 4u}) {
        DbClientBinding binding;
        binding.bindingKind = DbBinding_ByOrdinal;
        binding.ordinal = ordinal;
        DbFieldBinding handle = nullptr;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbBindToField(rowset.handle(), &binding, &handle, chain);
        });
        EXPECT_EQ(DbErr_InvalidArgument, outcome.code);
    }
}

TEST(SqliteRowsetFilter, NewFilterRunsTheQueryAgain) {
    Connection connection;
    QueryBuilder query;
    DbTableInfo* c = query.table(u"customers", u"c");
    query.require(newField(c, u"id", kInt)).sortBy(newField(c, u"id", kInt));
    query.where(
        fieldRange(newField(c, u"country", QEStringValue), QESelectIfEqual, textValue(u"NO")));
    Rowset rowset(connection, QueryType_SingleTable, query.definition(), query.options(), nullptr);
    EXPECT_EQ((Rows{{"1"}, {"3"}}), rowset.rows({kInt}));

    // The new filter's fields name the table by an alias only, as a later copy would.
    DbTableInfo other;
    InitDbTableInfo(&other);
    std::u16string alias = u"c";
    // Borrowed from the local string. It is set to null again before FreeDbTableInfo, which must
    // not be given memory that the string owns.
    other.alias = alias.data();
    DbRangeInfo* filter =
        fieldRange(newField(&other, u"id", kInt), QESelectIfGreaterThan, integerValue(4));
    DbErrorInfo* chain = nullptr;
    EXPECT_EQ(DbErr_NoError, driver().DbUpdateFilter(rowset.handle(), filter, &chain));
    // The first call releases what the range holds, the second the record itself. The rowset is
    // read after this, so the driver must not depend on the caller's filter once DbUpdateFilter
    // has returned.
    FreeDbRangeInfo(filter);
    std::free(filter);
    other.alias = nullptr;
    FreeDbTableInfo(&other);
    // The new filter replaces the old one. Joined with country = 'NO', which gives ids 1 and 3,
    // the condition id > 4 would leave no rows.
    EXPECT_EQ((Rows{{"5"}, {"6"}}), rowset.rows({kInt}));
    // A null filter removes the condition, so all six customers come back.
    EXPECT_EQ(DbErr_NoError, driver().DbUpdateFilter(rowset.handle(), nullptr, &chain));
    EXPECT_EQ(6u, rowset.rows({kInt}).size());

    // A command keeps its text; the engine filters its records itself.
    Rowset command = commandRowset(connection, u"SELECT id FROM customers WHERE id < 3");
    EXPECT_EQ(2u, command.rows({kInt}).size());
    // Accepted without an error, and the condition in the command's own text still holds: two rows
    // before and after.
    EXPECT_EQ(DbErr_NoError, driver().DbUpdateFilter(command.handle(), nullptr, &chain));
    EXPECT_EQ(2u, command.rows({kInt}).size());
}

} // namespace
