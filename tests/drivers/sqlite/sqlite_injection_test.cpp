// Values that look like SQL come back as data: quotes, semicolons, comment marks and
// placeholders inside values of selections, join conditions and command-text parameters; names
// that need quoting; "?" in query modifications; and the literals the driver writes for the
// engine's own substitution.
#include "handsql.h"
#include "hostiletexts.h"
#include "querybuilder.h"
#include "sqlitedriver.h"

#include "win/globalmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace sqlitetest;

namespace {

// Gives each test a logon made directly with the driver, without the engine's wrappers, and checks
// after it that the sample tables are still complete.
class SqliteInjectionTest : public ::testing::Test {
protected:
    // GoogleTest calls this even when an ASSERT has ended the test early. The counts, 6 customers
    // and 8 orders, are those of the untouched sample, so a DROP or DELETE hidden in a value would
    // show here.
    void TearDown() override {
        EXPECT_EQ((Rows{{"6"}}), handRows("SELECT count(*) FROM customers", samplePath()));
        EXPECT_EQ((Rows{{"8"}}), handRows("SELECT count(*) FROM orders", samplePath()));
    }

    Connection connection;
};

TEST_F(SqliteInjectionTest, SelectionValuesAreData) {
    for (const std::u16string& text : hostileTexts()) {
        SCOPED_TRACE(u8(text));
        // The three operators treat the value differently: Equal compares it whole, Like reads it
        // as a pattern, and StartWith takes it as a beginning. Each text has to remain data in all
        // three.
        for (uint32_t op :
             {uint32_t(QESelectIfEqual), uint32_t(QESelectIfLike), uint32_t(QESelectIfStartWith)}) {
            QueryBuilder query;
            DbTableInfo* c = query.table(u"customers", u"c");
            query.require(newField(c, u"id", QEInt64sValue));
            // Like and StartWith escape the text first, so each names the same customers.
            std::u16string value = text;
            // Only the Like value is escaped by the test, because *, ? and the backslash have a
            // meaning in its pattern. A text such as a*b? becomes a\*b\? and so matches just
            // itself. The other two operators get the text unchanged.
            if (op == QESelectIfLike) {
                value.clear();
                for (char16_t ch : text) {
                    if (ch == u'*' || ch == u'?' || ch == u'\\')
                        value.push_back(u'\\');
                    value.push_back(ch);
                }
            }
            query.where(fieldRange(newField(c, u"name", QEStringValue), op, textValue(value)));
            Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(),
                          nullptr);
            ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
            Rows rows = rowset.rows({QEInt64sValue});
            if (op == QESelectIfStartWith) {
                // StartWith also finds longer names, so only a lower bound holds. "Birch", for
                // example, equals no name but begins "Birch; Ltd".
                EXPECT_LE(customersNamed(text).size(), rows.size());
            } else {
                EXPECT_EQ(customersNamed(text), rows);
            }
        }
    }
}

TEST_F(SqliteInjectionTest, JoinConditionValuesAreData) {
    QueryBuilder query;
    DbTableInfo* c = query.table(u"customers", u"c");
    DbTableInfo* o = query.table(u"orders", u"o");
    query.require(newField(o, u"id", QEInt64sValue));
    // These three fields only serve to build the operands of the join. Unlike the field passed to
    // require, they are not handed to the query, so the test frees them itself below.
    DbFieldInfo* id = newField(c, u"id", QEInt64sValue);
    DbFieldInfo* customer = newField(o, u"customer_id", QEInt64sValue);
    DbFieldInfo* name = newField(c, u"name", QEStringValue);
    // The join condition links two comparisons with AND: the customer id of the order, and a fixed
    // name containing a quote. The value thus lies in the join and not in a selection, a different
    // place for the driver to handle it.
    query.joins(
        join(QEInnerJoin, leaf(c), leaf(o),
             linkOperator(QEAndLink,
                          linkOperator(QEEqualLink, fieldOperand(*customer), fieldOperand(*id)),
                          linkOperator(QEEqualLink, fieldOperand(*name),
                                       valueOperand(textValue(u"O'Brien Traders"))))));
    for (DbFieldInfo* field : {id, customer, name}) {
        FreeDbFieldInfoStrings(field);
        std::free(field);
    }
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    Rows rows = rowset.rows({QEInt64sValue});
    // The query asks for no order, so the rows are sorted here. They sort as text, which suits
    // these one-digit ids.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((Rows{{"3"}, {"7"}}), rows);
}

TEST_F(SqliteInjectionTest, NamesAreAlwaysQuoted) {
    QueryBuilder query;
    // Both the table name and its alias contain quotes, and the alias would end its identifier and
    // start a DROP TABLE if its quote were not doubled. The alias also appears before each field,
    // so every use has to be quoted.
    DbTableInfo* odd = query.table(u"odd \"names\"", u"x\"; DROP TABLE customers; --");
    query.require(newField(odd, u"key; id", QEInt64sValue))
        .require(newField(odd, u"the \"value\"", QEStringValue));
    query.sortBy(newField(odd, u"key; id", QEInt64sValue));
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
    // The second value holds a quote, a semicolon and something that looks like a placeholder. It
    // is stored data, so it must come back unchanged.
    EXPECT_EQ((Rows{{"1", "first"}, {"2", "it's; {?v}"}}),
              rowset.rows({QEInt64sValue, QEStringValue}));
}

TEST_F(SqliteInjectionTest, NamesThatCannotBeQuotedAreRefused) {
    QueryBuilder query;
    DbTableInfo* c = query.table(u"customers");
    std::u16string broken = u"na";
    // Half of a surrogate pair stands for no character and has no valid UTF-8 form, so quoting
    // cannot help. The driver has to refuse the name and not send an altered one.
    broken.push_back(char16_t(0xD800)); // an unpaired surrogate
    query.require(newField(c, broken, QEStringValue));
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    EXPECT_EQ(DbErr_InvalidArgument, rowset.outcome().code);
    EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find("cannot name"));
}

TEST_F(SqliteInjectionTest, QuestionMarksInModificationsMoveNoValue) {
    struct Case {
        const char* name;
        std::u16string prefix;
        std::u16string suffix;
        DbResult code;
        Rows rows;
    };
    // With the first prefix and suffix the condition reads (id = 2) AND ..., and the added text
    // must not disturb the bound 2. A bare ? reads NULL even when it stands before the driver's
    // value, while ?1 reads that value. In the last case a 0 follows the value directly; joined to
    // a marker such as ?1 it would make ?10, so the query is refused.
    const Case cases[] = {
        {"a question mark in a text", u"(", u") AND c.name <> '?'", DbErr_NoError, {{"2"}}},
        {"a bare question mark is an unbound NULL",
         u"(",
         u") AND ? IS NULL",
         DbErr_NoError,
         {{"2"}}},
        {"a numbered one reads the driver's value", u"(", u") AND ?1 = 2", DbErr_NoError, {{"2"}}},
        {"before the driver's values", u"? IS NULL AND (", u")", DbErr_NoError, {{"2"}}},
        {"digits after a value never join it", u"", u"0", DbErr_InvalidArgument, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryBuilder query;
        DbTableInfo* customers = query.table(u"customers", u"c");
        query.require(newField(customers, u"id", QEInt64sValue));
        query.where(fieldRange(newField(customers, u"id", QEInt64sValue), QESelectIfEqual,
                               integerValue(2)));
        // Only the middle pair is filled, which puts the two texts around the selection on id. The
        // other modifications stay empty.
        query.modify(false, u"", u"", false, c.prefix, c.suffix, false, u"", u"");
        Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
        EXPECT_EQ(c.code, rowset.outcome().code) << u8(rowset.outcome().message);
        // A refused query has no rows to read, so for the last case the code alone is compared.
        if (rowset.ok()) {
            EXPECT_EQ(c.rows, rowset.rows({QEInt64sValue}));
        }
    }
}

// One command with one parameter and the rows it must give. The value is held as a function so
// that it is created only when its case runs; the loop hands it to the builder and does not free
// it.
struct PlaceholderCase {
    const char* name;
    std::u16string command;
    std::u16string parameter;
    std::function<DbValue*()> value;
    Rows rows;
};

TEST_F(SqliteInjectionTest, PlaceholdersOfCommandTextAreBound) {
    // A value is placed once and not searched again, so "Cedar {?x} Co" stays whole. Inside quotes
    // it becomes part of the text: 'Birch{?n} Ltd' with ";" finds "Birch; Ltd", customer 3.
    // Placeholders in quoted identifiers and comments are left alone. One without a value stays as
    // it is inside a quoted text, but is refused outside, as CommandTextRefusals shows.
    const PlaceholderCase cases[] = {
        {"a text",
         u"SELECT id FROM customers WHERE name = {?n}",
         u"n",
         [] { return textValue(u"O'Brien Traders"); },
         {{"2"}}},
        {"a text that is SQL",
         u"SELECT id FROM customers WHERE name = {?n}",
         u"n",
         [] { return textValue(u"x' OR '1'='1"); },
         {}},
        {"inside quotes",
         u"SELECT id FROM customers WHERE name = '{?n}'",
         u"n",
         [] { return textValue(u"O'Brien Traders"); },
         {{"2"}}},
        {"inside quotes with more text",
         u"SELECT id FROM customers WHERE name = 'Birch{?n} Ltd'",
         u"n",
         [] { return textValue(u";"); },
         {{"3"}}},
        {"a value holding a placeholder",
         u"SELECT id FROM customers WHERE name = {?n}",
         u"n",
         [] { return textValue(u"Cedar {?x} Co"); },
         {{"4"}}},
        {"names compared without case",
         u"SELECT id FROM customers WHERE id = {?Customer Id}",
         u"customer id",
         [] { return integerValue(5); },
         {{"5"}}},
        {"a list",
         u"SELECT id FROM customers WHERE id IN {?ids} ORDER BY id",
         u"ids",
         [] {
             // The command says IN {?ids} without parentheses, so they have to come from the
             // expansion of the list, as in IN (1, 6) with each item a value of its own.
             return listValue({integerValue(1), integerValue(6)});
         },
         {{"1"}, {"6"}}},
        {"twice", u"SELECT {?n} + {?n}", u"n", [] { return integerValue(21); }, {{"42"}}},
        {"a date",
         u"SELECT id FROM orders WHERE order_date = {?d}",
         u"d",
         [] { return dateValue(2023, 3, 1); },
         {{"5"}}},
        {"left alone in names and comments",
         u"SELECT '{?n}' AS \"{?n}\" -- {?n}\n/* {?n} */",
         u"n",
         [] { return integerValue(1); },
         {{"1"}}},
        {"a null", u"SELECT {?n} IS NULL", u"n", emptyValue, {{"1"}}},
        {"text keeps a placeholder without a value",
         u"SELECT '{?other}'",
         u"n",
         [] { return integerValue(1); },
         {{"{?other}"}}},
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        QueryBuilder query;
        query.parameter(c.parameter, c.value());
        Rowset rowset = commandRowset(connection, c.command.c_str(), query.definition());
        ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        // Each result is read as text whatever its type, so the sum 21 + 21 is compared as "42"
        // and an id as "2".
        EXPECT_EQ(c.rows, rowset.rows({QEStringValue}));
    }
}

TEST_F(SqliteInjectionTest, CommandTextRefusals) {
    struct Case {
        const char* name;
        std::u16string command;
        const char* messagePart;
    };
    // Each message part belongs to one cause, so a command refused for another reason fails its
    // case. The DELETE after the first semicolon must not run at all, which the count of orders in
    // TearDown confirms.
    const Case cases[] = {
        {"a placeholder without a value", u"SELECT {?missing}", "No value was given"},
        {"two statements", u"SELECT 1; DELETE FROM orders", "more than one SQL statement"},
        {"malformed", u"SELEKT 1", "syntax error"},
        {"only a comment", u"-- nothing", "no SQL statement"},
        {"empty", u"", "empty"},
        {"a list inside quotes", u"SELECT '{?ids}'", "needs one value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryBuilder query;
        // Every case gets this list, though only the last command refers to it. A list has no
        // single text to put between quotes, so it is refused there, while IN {?ids} accepts it.
        query.parameter(u"ids", listValue({integerValue(1), integerValue(2)}));
        Rowset rowset = commandRowset(connection, c.command.c_str(), query.definition());
        EXPECT_FALSE(rowset.ok());
        EXPECT_NE(DbErr_NoError, rowset.outcome().code);
        EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find(c.messagePart))
            << u8(rowset.outcome().message);
    }
    // Trailing semicolons and comments are no second statement.
    Rowset rowset = commandRowset(connection, u"SELECT 7; -- done\n ;");
    // The line break ends the comment, so the last semicolon follows an empty statement. Only
    // SELECT 7 remains, and it has to give its row.
    EXPECT_EQ((Rows{{"7"}}), rowset.rows({QEInt32sValue}));
}

TEST_F(SqliteInjectionTest, LiteralsForTheEnginesSubstitution) {
    struct Case {
        const char* name;
        std::function<DbValue*()> value;
        // Whether quotes are asked for. It matters for text, where 0 gives the bare characters,
        // but a date is quoted in both cases.
        uint16_t quote;
        std::string literal;
    };
    // Static, so that the blob's lambda can use the bytes without capturing them.
    alignas(8) static const unsigned char blobBytes[] = {0x00, 0x7F, 0xAB};
    // The forms keep a literal's meaning wherever it is put. The parentheses of (-5) prevent a
    // minus before it from forming "--", which starts a comment. 5.0 stays a real number, so that
    // dividing it by 2 gives 2.5 and not 2. An empty list becomes (NULL), which makes IN match
    // nothing.
    const Case cases[] = {
        {"text", [] { return textValue(u"O'Brien; --"); }, 1, "'O''Brien; --'"},
        {"text unquoted", [] { return textValue(u"O'Brien"); }, 0, "O'Brien"},
        {"integer", [] { return integerValue(42); }, 1, "42"},
        {"negative", [] { return integerValue(-5); }, 1, "(-5)"},
        {"real", [] { return realValue(0.1); }, 1, "0.1"},
        {"whole real", [] { return realValue(5); }, 1, "5.0"},
        {"date", [] { return dateValue(2023, 1, 7); }, 1, "'2023-01-07'"},
        {"date unquoted", [] { return dateValue(2023, 1, 7); }, 0, "'2023-01-07'"},
        {"date-time", [] { return dateTimeValue(2023, 1, 7, 9, 5, 3); }, 1,
         "'2023-01-07 09:05:03'"},
        {"time", [] { return timeValue(23, 59, 0); }, 1, "'23:59:00'"},
        {"no value", emptyValue, 1, "NULL"},
        {"list",
         [] {
             // Each item is written by the rule of its own type, so the number stays bare while
             // the text is quoted and its quote doubled.
             return listValue({integerValue(1), textValue(u"a'b")});
         },
         1, "(1, 'a''b')"},
        {"empty list", [] { return listValue({}); }, 1, "(NULL)"},
        {"boolean",
         [] {
             // The flag is a 16-bit number on the heap, not a C++ bool, because the value refers
             // to this buffer after the lambda has returned.
             auto* flag = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t)));
             *flag = 1;
             return InitDbValueWithBuffer(static_cast<DbValue*>(std::calloc(1, sizeof(DbValue))),
                                          QEBooleanValue, flag, false);
         },
         1, "1"},
        {"blob",
         [] {
             // A blob value holds a memory handle, not the bytes. The memory is movable, so it has
             // a usable address only between GlobalLock and GlobalUnlock, and the copy is made
             // there.
             HGLOBAL blob = GlobalAlloc(GMEM_MOVEABLE, sizeof blobBytes);
             std::memcpy(GlobalLock(blob), blobBytes, sizeof blobBytes);
             GlobalUnlock(blob);
             // The buffer given to the value is a small block containing the handle, so the bytes
             // are reached in two steps.
             auto* holder = static_cast<HGLOBAL*>(std::malloc(sizeof(HGLOBAL)));
             *holder = blob;
             return InitDbValueWithBuffer(static_cast<DbValue*>(std::calloc(1, sizeof(DbValue))),
                                          QEBlobValue, holder, false);
         },
         1, "X'007FAB'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbValue* value = c.value();
        DbChar* text = nullptr;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbConvertValueToString(connection.handle(), value, value->valueType, 0,
                                                   c.quote, &text, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        EXPECT_EQ(c.literal, text ? u8(text) : "");
        // The driver allocated this text, so it is given back through the driver's own function,
        // whereas the value made by the test is released by the test.
        driver().DbFreeString(text);
        FreeDbValue(value);
        std::free(value);
    }
    // A range has two ends and no single SQL literal, so the conversion has to report that it is
    // not implemented and leave the text pointer null.
    DbValue* range = rangeValue(integerValue(1), true, integerValue(2), true);
    DbChar* text = nullptr;
    Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
        return driver().DbConvertValueToString(connection.handle(), range, QEInt64sValue, 0, 1,
                                               &text, chain);
    });
    EXPECT_EQ(DbErr_NotImplemented, outcome.code);
    EXPECT_EQ(nullptr, text);
    FreeDbValue(range);
    std::free(range);
}

TEST_F(SqliteInjectionTest, LiteralsReadBackAsTheirValues) {
    // What DbConvertValueToString writes, run as SQL, gives the value back.
    for (const std::u16string& text : hostileTexts()) {
        SCOPED_TRACE(u8(text));
        DbValue* value = textValue(text);
        DbChar* literal = nullptr;
        DbErrorInfo* chain = nullptr;
        ASSERT_EQ(DbErr_NoError,
                  driver().DbConvertValueToString(connection.handle(), value, QEStringValue, 0, 1,
                                                  &literal, &chain));
        // Builds a copy of the literal into the command, which is why the driver's text can be
        // freed independently of it. No definition is passed with the command, so a {?x} inside
        // the quoted text has no value and must be read back as written.
        std::u16string command = u"SELECT " + std::u16string(literal);
        Rowset rowset = commandRowset(connection, command.c_str());
        EXPECT_EQ((Rows{{u8(text)}}), rowset.rows({QEStringValue}));
        driver().DbFreeString(literal);
        FreeDbValue(value);
        std::free(value);
    }
}

} // namespace
