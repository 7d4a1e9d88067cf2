// Queries built as driver query definitions, run through the driver, give the rows of the same
// query written by hand in SQL and run with libsqlite3 directly on the sample database: every
// range operator with single values, lists and ranges; And and Or; the join types; grouping
// with each summary operation and a group selection; TopN with and without ties; sorting;
// DISTINCT; the record limit; query modifications; expression fields.
#include "querycases.h"
#include "sqlitedriver.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sqlitetest;

namespace {

// Each case gets a fixture object of its own, so it opens its own connection and shares no open
// rowset or setting with the case before it.
class SqliteQueryTest : public ::testing::TestWithParam<QueryCase> {
protected:
    Connection connection;
};

// Expected rows come from the case's hand-written SQL, actual rows from its built definition. Both
// go through comparableRows with the same case, so whatever that function evens out is evened out
// on both sides. One definition then serves every further check, which also shows that running it
// leaves it usable.
TEST_P(SqliteQueryTest, GivesTheRowsOfTheHandWrittenQuery) {
    const QueryCase& c = GetParam();
    QueryBuilder query;
    c.build(query);
    // The query is declared before the rowset and so destroyed after it. Keep that order, because
    // the rowset is made from pointers into the query's definition and options.
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
    const Rows expected = comparableRows(handRows(c.handSql, samplePath()), c);
    EXPECT_EQ(expected, comparableRows(rowset.rows(query.columnTypes()), c));
    // Two empty results compare equal, so a mistyped condition in both queries would pass
    // unnoticed. A case that is meant to give no rows has to say so through expectsNoRows.
    EXPECT_FALSE(expected.empty() && !expectsNoRows(c)) << "a case with no rows tests little";

    // The same definition as a single-table query, where it has one table, and through
    // DbBuildCommand in both forms.
    if (query.definition()->nTables == 1) {
        // The first rowset is still open here, so the definition is run a second time beside it
        // and must give the same rows.
        Rowset single(connection, QueryType_SingleTable, query.definition(), query.options(),
                      nullptr);
        EXPECT_EQ(expected, comparableRows(single.rows(query.columnTypes()), c));
    }
    // Display 0 asks for the command to run and 1 for the text to show. Both must start with the
    // same keyword.
    for (uint8_t display : {0, 1}) {
        DbChar* text = nullptr;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbBuildCommand(connection.handle(), query.definition(), query.options(),
                                           display, &text, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        // Needed before the next check, which builds a string from the pointer. Leaving the test
        // here loses no memory, as there is no text to free.
        ASSERT_NE(nullptr, text);
        // A find result of 0 means the text starts with the keyword. A TopN with a count of zero
        // or more is written with a leading WITH; a negative count gives a plain SELECT. The test
        // of nTopNInfos comes first so that element 0 is read just when it exists.
        EXPECT_EQ(
            0u, std::u16string(text).find(query.definition()->nTopNInfos &&
                                                  query.definition()->topNInfos[0]->numberToDo >= 0
                                              ? u"WITH "
                                              : u"SELECT "));
        driver().DbFreeString(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteQueryTest, ::testing::ValuesIn(queryCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // readable case name is converted. Two cases must not end up with the
                             // same converted name, or the suite fails to register.
                             return testName(param.param.name);
                         });

// Definitions the driver refuses, with their results and messages.
struct RefusedCase {
    const char* name;
    std::function<void(QueryBuilder&)> build;
    DbResult code;
    // A substring of the message, so the wording around it can change without breaking the case.
    const char* messagePart;
};

const RefusedCase kRefused[] = {
    {"others group of a TopN",
     [](QueryBuilder& q) {
         // Filled in by ordersByCustomer through a reference, so it can be used for the TopN
         // fields afterwards.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         // The sixth argument, which the next case leaves out, asks for the 'Others' group. The
         // rest is an ordinary top 2 by summed amount, so that group is the one reason to refuse.
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"amount", kMoney, QESummaryOp_Sum),
                true, 2, false, true);
     },
     DbErr_NotImplemented, "TopN 'Others' group not supported"},
    {"TopN group that is not grouped",
     [](QueryBuilder& q) {
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         // The query is grouped by customer, and status is a real column of orders but not a group
         // field. The refusal therefore concerns the grouping and not an unknown column.
         q.topN(newField(o, u"status", kText), nullptr, true, 2, false);
     },
     DbErr_InvalidArgument, "not a group field"},
    {"union join",
     [](QueryBuilder& q) {
         DbTableInfo* c = q.table(u"customers");
         DbTableInfo* p = q.table(u"products");
         q.require(newField(c, u"id", kInt));
         q.joins(join(QEUnionJoin, leaf(c), leaf(p), nullptr));
     },
     DbErr_JoinTreeNotWellFormed, "cannot be written as one SQL join"},
    {"join without a from side",
     [](QueryBuilder& q) {
         DbTableInfo* c = q.table(u"customers");
         q.require(newField(c, u"id", kInt));
         // The table itself is listed and has a required field, so the null first side of the join
         // is what the message must name.
         q.joins(join(QEInnerJoin, nullptr, leaf(c), nullptr));
     },
     DbErr_JoinTreeNotWellFormed, "no from side"},
    {"unknown link operator",
     [](QueryBuilder& q) {
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* o = q.table(u"orders", u"o");
         q.require(newField(c, u"id", kInt));
         DbFieldInfo* cid = newField(c, u"id", kInt);
         DbFieldInfo* oc = newField(o, u"customer_id", kInt);
         // Both operands are proper fields, which leaves the operator as the one thing wrong with
         // the link.
         q.joins(join(QEInnerJoin, leaf(c), leaf(o),
                      linkOperator(QEUnknownLink, fieldOperand(*cid), fieldOperand(*oc))));
         // The query runs after build has returned, when these fields are gone. The operands in
         // the join must therefore not point back to them.
         freeField(cid);
         freeField(oc);
     },
     DbErr_LinkConditionNotWellFormed, "not known"},
    {"operand that is a list",
     [](QueryBuilder& q) {
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* o = q.table(u"orders", u"o");
         q.require(newField(c, u"id", kInt));
         DbFieldInfo* cid = newField(c, u"id", kInt);
         // A list of a single value is still a list and is refused like a longer one; it is not
         // unwrapped to the value 1.
         q.joins(join(QEInnerJoin, leaf(c), leaf(o),
                      linkOperator(QEEqualLink, fieldOperand(*cid),
                                   valueOperand(listValue({integerValue(1)})))));
         freeField(cid);
     },
     DbErr_OperandNotFieldOrScalar, "neither a field nor a value"},
    {"field of no table of the query",
     [](QueryBuilder& q) {
         q.table(u"customers", u"c");
         DbTableInfo* other = q.table(u"orders", u"o");
         // A valid field goes in first, so the field of the foreign table is the one that stops
         // the query.
         q.require(newField(other, u"id", kInt));
         // A table record of the engine's that the definition does not hold.
         static DbTableInfo stranger = [] {
             // The record needs a writable, lasting buffer for its name. Table name and alias
             // share it and it is not heap memory, so nothing may free either of them.
             static char16_t name[] = u"products";
             DbTableInfo table{};
             table.size = sizeof(DbTableInfo);
             table.tableName = name;
             table.alias = name;
             return table;
         }();
         q.require(newField(&stranger, u"id", kInt));
     },
     DbErr_InvalidArgument, "belongs to no table"},
    {"unknown table", [](QueryBuilder& q) { q.require(newField(q.table(u"nosuch"), u"id", kInt)); },
     DbErr_InvalidArgument, "no table or view named 'nosuch'"},
    {"unknown column",
     [](QueryBuilder& q) { q.require(newField(q.table(u"customers"), u"nosuch", kInt)); },
     DbErr_InvalidArgument, "no such column"},
    {"less than a list",
     customersWhere(u"id", kInt, QESelectIfLessThan,
                    operand::list({operand::integer(1), operand::integer(2)}))
         .build,
     DbErr_InvalidArgument, "only be tested for equality"},
    {"like a range",
     customersWhere(u"name", kText, QESelectIfLike,
                    operand::range(operand::text(u"a"), true, operand::text(u"b"), true))
         .build,
     DbErr_InvalidArgument, "only be tested for equality"},
    {"operator out of range", customersWhere(u"id", kInt, 13, operand::integer(1)).build,
     DbErr_InvalidArgument, "not known"},
    {"parameter without a value",
     [](QueryBuilder& q) {
         DbTableInfo* c = nullptr;
         customers(q, c);
         // No parameter named 'nobody' is added to the query, so there is no value to bind. Text
         // built for display accepts such a parameter and shows its name instead.
         q.where(fieldRange(newField(c, u"id", kInt), QESelectIfEqual, parameterValue(u"nobody")));
     },
     DbErr_InvalidArgument, "No value was given for the parameter 'nobody'"},
    {"a modification that changes the database",
     [](QueryBuilder& q) {
         DbTableInfo* c = nullptr;
         customers(q, c);
         // The first text puts a second statement after a semicolon. The test counts the orders
         // afterwards, so a DELETE that had run would show.
         q.modify(true, u"customers AS c; DELETE FROM orders", u"", false, u"", u"", false, u"",
                  u"");
     },
     DbErr_InvalidArgument, "more than one SQL statement"},
};

class SqliteRefusedQueryTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    Connection connection;
};

// The refusal is expected when the rowset is opened, before any read. The checks go on after a
// failure, so a wrong code and a wrong message are reported together.
TEST_P(SqliteRefusedQueryTest, FailsWithItsMessage) {
    const RefusedCase& c = GetParam();
    QueryBuilder query;
    c.build(query);
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    EXPECT_FALSE(rowset.ok());
    EXPECT_EQ(c.code, rowset.outcome().code);
    EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find(c.messagePart))
        << u8(rowset.outcome().message);
    // Counted with libsqlite3 and not through the driver: the sample database must still hold its
    // eight orders after the refused query.
    EXPECT_EQ((Rows{{"8"}}), handRows("SELECT count(*) FROM orders", samplePath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteRefusedQueryTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) {
                             return testName(param.param.name);
                         });

// Two kinds of refusal are kept apart: query types that exist but are not offered give
// DbErr_NotImplemented, while numbers that are no accepted type give DbErr_InvalidArgument. The
// definition is a plain customers query, so the type alone decides.
TEST(SqliteQueryTypes, StoredProceduresAndAttachingAreNotOffered) {
    Connection connection;
    QueryBuilder query;
    DbTableInfo* c = nullptr;
    customers(query, c);
    for (uint32_t type :
         {uint32_t(QueryType_StoredProcedure), uint32_t(QueryType_AttachToRowset)}) {
        Rowset rowset(connection, type, query.definition(), query.options(), nullptr);
        EXPECT_EQ(DbErr_NotImplemented, rowset.outcome().code);
    }
    for (uint32_t type : {0u, 1u, 7u}) {
        Rowset rowset(connection, type, query.definition(), query.options(), nullptr);
        EXPECT_EQ(DbErr_InvalidArgument, rowset.outcome().code);
    }
}

TEST(SqliteQueryDisplay, ShowsValuesAsLiteralsAndParametersAsPlaceholders) {
    Connection connection;
    QueryBuilder query;
    DbTableInfo* c = nullptr;
    customers(query, c);
    // The three conditions cover a text holding a quote, a semicolon and a comment mark, a
    // negative number, and a parameter that has no value.
    query.where(andNode(
        {fieldRange(newField(c, u"name", kText), QESelectIfEqual, textValue(u"O'Brien; --")),
         fieldRange(newField(c, u"credit_limit", kNumber), QESelectIfGreaterThan, realValue(-2.5)),
         fieldRange(newField(c, u"id", kInt), QESelectIfEqual,
                    parameterValue(u"Server: customers.id"))}));
    // Returns the text and passes the outcome back through the reference. The text is copied
    // before it is freed, and a null text, possible after a failure, becomes an empty string.
    auto build = [&](uint8_t display, Outcome& outcome) {
        DbChar* text = nullptr;
        outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbBuildCommand(connection.handle(), query.definition(), query.options(),
                                           display, &text, chain);
        });
        std::string result = text ? u8(text) : "";
        driver().DbFreeString(text);
        return result;
    };
    Outcome outcome;
    std::string shown = build(1, outcome);
    EXPECT_EQ(DbErr_NoError, outcome.code);
    // The quote in O'Brien is doubled, and the semicolon and dashes stay inside the literal. The
    // parentheses around -2.5 keep its minus from meeting another one, as two dashes start an SQL
    // comment. The parameter appears by name in {?...}.
    EXPECT_EQ(
        "SELECT \"c\".\"id\" AS \"id\", \"c\".\"name\" AS \"name\" FROM \"main\".\"customers\" "
        "AS \"c\" WHERE (\"c\".\"name\" = 'O''Brien; --' COLLATE NOCASE AND "
        "\"c\".\"credit_limit\" > (-2.5) AND \"c\".\"id\" = {?Server: customers.id})",
        shown);
    // The same definition now fails because of the parameter without a value, which the display
    // form let through.
    build(0, outcome);
    EXPECT_EQ(DbErr_InvalidArgument, outcome.code) << "a command to run needs every value";
}

} // namespace
