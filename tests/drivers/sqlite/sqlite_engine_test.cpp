// The SQLite driver as the engine reaches it: the module found on a session's driver search
// path and loaded by a driver instance, logons through the instance, the catalog of the sample
// database and the query cases through the driver-call wrappers (whose rows equal those of the
// hand-written SQL), and values that look like SQL coming back as data.
#include "enginedriver.h"
#include "hostiletexts.h"
#include "querycases.h"

#include "dbdllmodulemap.h"

#include <gtest/gtest.h>

using namespace sqlitetest;
using NQLib500::SWCharString;

namespace {

// A logon the driver refuses.
constexpr DbResult kLogonFailed = 200;

// Adds nothing to EngineDriverTest. It only groups the tests that need no shared session, because
// each makes its own sessions with the search path or logon it wants to try.
class SqliteEngineTest : public EngineDriverTest {};

// Every case goes through a session of its own, since the search path belongs to the session. The
// instance is asked to load the module, and only a loaded one is asked for its thread safety and
// type.
TEST_F(SqliteEngineTest, TheDriverIsFoundOnTheSearchPath) {
    struct Case {
        const char* name;
        SWCharString searchPath;
        SWCharString driverName;
        DbResult code;
    };
    const SWCharString folder = driverModuleFolder();
    // The first five cases must all end at the same module. In the second the search has to go on
    // after a folder that lacks it, and in the third the path is nothing but a variable to be
    // expanded. The last has the right search path but a folder in the driver name, and is
    // expected to be refused all the same.
    const Case cases[] = {
        {"the folder of the modules", folder, kSqliteDriverName, DbErr_NoError},
        {"after a folder without it", u"/nowhere;" + folder.str(), kSqliteDriverName,
         DbErr_NoError},
        {"through a variable", u"%ZXQE_TEST_DRIVERS%", kSqliteDriverName, DbErr_NoError},
        {"the module's own file name", folder, u"zxdb_sqlite.so", DbErr_NoError},
        {"without an extension, in capitals", folder, u"ZXDB_SQLITE", DbErr_NoError},
        {"a name with a folder in it", folder, u"../bin/zxdb_sqlite.so", DbErr_ModuleNotLoaded},
    };
    // Must come before the loop, because the third case's path has a meaning only while this
    // variable is set. The last argument, 1, overwrites a value the process may already have.
    ASSERT_EQ(0, setenv("ZXQE_TEST_DRIVERS", u8(folder.str()).c_str(), 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession session(c.searchPath);
        DbRefPtr<DbDll> instance = session.newInstance(c.driverName);
        // An instance is expected even for the driver name that cannot be loaded. Making it does
        // not report the failure; verifyInitialized below does.
        ASSERT_TRUE(instance);
        Outcome outcome = engineOutcomeOfCall(
            [&](DbErrorInfo** chain) { return instance->verifyInitialized(chain); });
        EXPECT_EQ(c.code, outcome.code) << u8(outcome.message);
        // The refused case ends here, as the questions that follow need a loaded module.
        if (c.code != DbErr_NoError) {
            EXPECT_NE(std::string::npos, u8(outcome.message).find("could not be loaded"));
            continue;
        }
        EXPECT_TRUE(instance->getIsThreadSafe());
        SWCharString type;
        // The type does not follow the name used for loading: "ZXDB_SQLITE" and "zxdb_sqlite.so"
        // both have to answer "SQLite".
        EXPECT_EQ(DbErr_NoError, instance->fetchDatabaseType(type, nullptr));
        EXPECT_EQ(u"SQLite", type);
    }
    unsetenv("ZXQE_TEST_DRIVERS");
}

// The order of the steps is the test: a load that fails, a second session that fails because of
// the first, the clearing, and then a load that works. Moving the clearing up would leave nothing
// remembered to observe.
TEST_F(SqliteEngineTest, ADriverNotFoundStaysSoUntilTheFailuresAreCleared) {
    EngineSession elsewhere(u"/nowhere;/tmp");
    DbRefPtr<DbDll> missing = elsewhere.newInstance();
    Outcome outcome =
        engineOutcomeOfCall([&](DbErrorInfo** chain) { return missing->verifyInitialized(chain); });
    EXPECT_EQ(DbErr_ModuleNotLoaded, outcome.code);
    // The whole text is compared, so a change of wording or of the module name shown in it fails
    // here.
    EXPECT_EQ("The database connector 'zxdb_sqlite.dll' could not be loaded. The correct version "
              "of the database client for this database type might not be installed.",
              u8(outcome.message));

    // This session has the default search path, with which the load at the end succeeds. Its first
    // failure can therefore come only from the remembered one, which shows that the memory reaches
    // beyond the session that caused it.
    EngineSession session;
    EXPECT_EQ(DbErr_ModuleNotLoaded, session.newInstance()->verifyInitialized(nullptr))
        << "the failed module is remembered";
    EXPECT_EQ(DbErr_NoError, ClearFailedDriverModules());
    // A new instance is made instead of asking the earlier one again, so the check covers the
    // cleared module list and not the state of an instance that has already failed.
    EXPECT_EQ(DbErr_NoError, session.newInstance()->verifyInitialized(nullptr));
}

TEST_F(SqliteEngineTest, LogonThroughTheInstance) {
    struct Case {
        const char* name;
        std::string dataFile;
        DbResult code;
        const char* messagePart;
    };
    // Each refusal has a cause of its own. The driver module stands in as a file that exists but
    // holds no database, and the URI names the real sample database, so it is refused for the form
    // of its name and not for a missing file. The message parts keep the causes apart.
    const Case cases[] = {
        {"the sample database", samplePath(), DbErr_NoError, ""},
        {"a missing file", "/nowhere/none.sqlite", kLogonFailed, "does not exist"},
        {"a file that is no database", ZXSQLITE_MODULE, kLogonFailed, "is not an SQLite database"},
        {"a URI name", "file:" + samplePath() + "?mode=rw", kLogonFailed, "URI"},
    };
    EngineSession session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused logon still leaves an object whose outcome can be read. That is why the result
        // is compared with the case here instead of being asserted, and why ok() has to agree with
        // the code.
        EngineConnection connection(session, Logon(c.dataFile));
        EXPECT_EQ(c.code, connection.logonOutcome().code);
        EXPECT_EQ(c.code == DbErr_NoError, connection.ok());
        EXPECT_NE(std::string::npos, u8(connection.logonOutcome().message).find(c.messagePart))
            << u8(connection.logonOutcome().message);
    }
    EngineConnection connection(session);
    ASSERT_TRUE(connection.ok());
    SWCharString server;
    EXPECT_EQ(DbErr_NoError,
              connection.dll().fetchServerName(connection.handle(), server, nullptr));
    // The server name is expected to be the file's absolute path with links resolved, which
    // realpath gives. With a null second argument it allocates the result, so the test frees it.
    // The file has to exist, or there would be no path to compare.
    char* canonical = realpath(samplePath().c_str(), nullptr);
    EXPECT_EQ(std::string(canonical), u8(server.str()));
    std::free(canonical);
}

TEST_F(SqliteEngineTest, CapabilitiesThroughTheInstance) {
    // Pairs of an information id and the answer expected for it. The last two expect 0, so a
    // driver that answered every id with a nonzero value would fail on them.
    const std::pair<uint32_t, uint32_t> answers[] = {
        {1, 1},   {2, 1},  {3, 1},  {4, 1},           {5, 1},  {14, 1}, {15, 1},
        {16, 47}, {26, 1}, {36, 1}, {18, 0x00220022}, {11, 0}, {24, 0},
    };
    EngineSession session;
    EngineConnection connection(session);
    ASSERT_TRUE(connection.ok());
    for (const auto& [id, expected] : answers) {
        SCOPED_TRACE(id);
        // A start value that is none of the expected answers. If getInfo returned DbErr_NoError
        // without writing, a variable starting at 0 would pass for ids 11 and 24, while this one
        // fails.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(DbErr_NoError,
                  connection.dll().getInfo(connection.handle(), id, &value, nullptr));
        EXPECT_EQ(expected, value);
    }
}

// ---- The catalog ----

class SqliteEngineCatalogTest : public EngineDriverTest {
protected:
    // Looks a table up by name with default options and returns its record, which the field, index
    // and key calls take as input. A failure is recorded but does not stop the test, so callers
    // check the result for null before using it.
    DbRecordPtr<DbTableInfo> table(const char16_t* name) {
        DbRecordPtr<DbTableInfo> record;
        DbTableInfoOptions options;
        Outcome outcome = engineOutcomeOfCall([&](DbErrorInfo** chain) {
            return connection.dll().fetchTableInfo(connection.handle(), name, &options, record,
                                                   chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        return record;
    }

    // Declared before the connection because members are built in this order and the connection is
    // made from the session. They are destroyed in reverse, so the session outlives its
    // connection.
    EngineSession session;
    EngineConnection connection{session};
};

TEST_F(SqliteEngineCatalogTest, Tables) {
    DbRecordList<DbTableInfo> tables;
    Outcome outcome = engineOutcomeOfCall([&](DbErrorInfo** chain) {
        // The null options ask for the unfiltered list, which has to contain the view as well as
        // the tables.
        return connection.dll().fetchTableList(connection.handle(), nullptr, nullptr, 1, tables,
                                               chain);
    });
    ASSERT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    std::vector<std::pair<std::string, uint32_t>> found;
    for (const auto& record : tables)
        found.emplace_back(u8(record->qualifiedName), record->tableType);
    // The order is compared too. Views and tables share one list sorted by name, so
    // customer_totals comes before customers, as "_" sorts before "s". The name with quotes in it
    // is returned bare, without SQL quoting.
    EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{
                  {"customer_totals", QETableType_View},
                  {"customers", QETableType_BaseTable},
                  {"odd \"names\"", QETableType_BaseTable},
                  {"order_lines", QETableType_BaseTable},
                  {"orders", QETableType_BaseTable},
                  {"products", QETableType_BaseTable},
              }),
              found);

    // The list options, kept by the wrapper as well as by the driver.
    DbTableListOptions options;
    options.includeViews = 0;
    // The option's member is a pointer to non-const text, hence the cast of the literal. The
    // capitals check that the pattern ignores case: "ORDER%" has to find order_lines and orders.
    options.matchTableName = const_cast<DbChar*>(u"ORDER%");
    // The list from the first call is passed in again, so the call must replace its content. If it
    // appended, found would hold eight entries instead of two.
    ASSERT_EQ(DbErr_NoError, connection.dll().fetchTableList(connection.handle(), &options, nullptr,
                                                             1, tables, nullptr));
    found.clear();
    for (const auto& record : tables)
        found.emplace_back(u8(record->tableName), record->tableType);
    // The plain 1 is the type these two tables had as QETableType_BaseTable in the unfiltered
    // list.
    EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"order_lines", 1}, {"orders", 1}}),
              found);
}

TEST_F(SqliteEngineCatalogTest, FieldsWithTheirTypes) {
    using Field = std::pair<std::string, uint32_t>;
    // Works in two steps, since the field call needs the table's record and not its name. When the
    // table is not found it returns an empty list, so the comparison fails without a null record
    // being used.
    auto fields = [&](const char16_t* name) {
        DbRecordPtr<DbTableInfo> record = table(name);
        DbRecordList<DbFieldInfo> list;
        EXPECT_NE(nullptr, record);
        if (!record)
            return std::vector<Field>{};
        Outcome outcome = engineOutcomeOfCall([&](DbErrorInfo** chain) {
            return connection.dll().fetchTableFields(connection.handle(), record.get(), 0, nullptr,
                                                     nullptr, list, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        std::vector<Field> result;
        for (const auto& field : list)
            result.emplace_back(u8(field->fieldName), field->valueType);
        return result;
    };
    EXPECT_EQ((std::vector<Field>{{"id", QEInt64sValue},
                                  {"name", QEStringValue},
                                  {"city", QEStringValue},
                                  {"country", QEStringValue},
                                  {"credit_limit", QENumberValue},
                                  {"joined", QEDatetimeValue},
                                  {"is_active", QEBooleanValue},
                                  {"notes", QEMemoValue},
                                  {"logo", QEBlobValue}}),
              fields(u"customers"));
    // The name carries the schema, "main.", and still has to lead to the orders table.
    EXPECT_EQ((std::vector<Field>{{"id", QEInt64sValue},
                                  {"customer_id", QEInt64sValue},
                                  {"order_date", QEDateValue},
                                  {"ship_time", QETimeValue},
                                  {"amount", QECurrencyValue},
                                  {"status", QEStringValue}}),
              fields(u"main.orders"));
    // The table name is passed as a quoted identifier: the outer quotes enclose it and each inner
    // quote is doubled, so it stands for odd "names". The field names come back bare, with their
    // semicolon, space and quotes kept.
    EXPECT_EQ((std::vector<Field>{{"key; id", QEInt64sValue}, {"the \"value\"", QEStringValue}}),
              fields(u"\"odd \"\"names\"\"\""));
}

TEST_F(SqliteEngineCatalogTest, IndexesAndForeignKeys) {
    using Index = std::tuple<std::string, std::vector<std::string>, DbFlag, DbFlag>;
    DbRecordPtr<DbTableInfo> orders = table(u"orders");
    DbRecordPtr<DbTableInfo> lines = table(u"order_lines");
    // Both records are used through get() below, so the test stops here if either lookup gave
    // nothing.
    ASSERT_TRUE(orders && lines);
    DbRecordList<DbIndexInfo> indexes;
    ASSERT_EQ(DbErr_NoError, connection.dll().fetchTableIndexes(connection.handle(), orders.get(),
                                                                indexes, nullptr));
    std::vector<Index> found;
    for (const auto& index : indexes) {
        std::vector<std::string> names;
        // An index may cover several fields, so its nFields names are collected in index order and
        // compared as a list.
        for (uint32_t f = 0; f < index->nFields; ++f)
            names.push_back(u8(index->fieldNames[f]));
        found.emplace_back(u8(index->indexName), names, index->isPrimaryKey,
                           index->hasUniqueValues);
    }
    // The primary key is reported as an index too, first, with both flags set. The plain index on
    // customer_id has neither.
    EXPECT_EQ((std::vector<Index>{{"PK_orders", {"id"}, 1, 1},
                                  {"idx_orders_customer", {"customer_id"}, 0, 0}}),
              found);

    using Key = std::tuple<std::string, std::string, std::string, std::vector<std::string>>;
    // Lists the foreign keys of the child table. A null parent means keys to any table, while a
    // given parent keeps only those that point to it.
    auto keys = [&](const DbTableInfo* parent, const DbTableInfo* child) {
        DbRecordList<DbForeignKeyInfo> list;
        EXPECT_EQ(DbErr_NoError, connection.dll().getForeignKeyInfo(connection.handle(), parent,
                                                                    child, list, nullptr));
        std::vector<Key> result;
        for (const auto& key : list) {
            const DbForeignKeyColumns* columns = key->keyColumns;
            std::vector<std::string> pairs;
            // Each column pair becomes one string with the referencing column first, such as
            // "order_id=id". A key over several columns would give several strings in key order.
            for (uint32_t c = 0; c < columns->nColumns; ++c)
                pairs.push_back(u8(columns->foreignKeyColumnNames[c]) + "=" +
                                u8(columns->primaryKeyColumnNames[c]));
            result.emplace_back(u8(key->foreignKeyName), u8(columns->foreignKeyTableName),
                                u8(columns->primaryKeyTableName), pairs);
        }
        return result;
    };
    // The expected names are "FK_", the child table and a number counted from 0 within that table.
    const Key linesToProducts{"FK_order_lines_0", "order_lines", "products", {"product_id=id"}};
    const Key linesToOrders{"FK_order_lines_1", "order_lines", "orders", {"order_id=id"}};
    EXPECT_EQ((std::vector<Key>{linesToProducts, linesToOrders}), keys(nullptr, lines.get()));
    // Naming the parent drops the key to products, but the remaining one is still
    // FK_order_lines_1. The number belongs to the key and is not counted anew for the filtered
    // list.
    EXPECT_EQ((std::vector<Key>{linesToOrders}), keys(orders.get(), lines.get()));
    EXPECT_EQ((std::vector<Key>{{"FK_orders_0", "orders", "customers", {"customer_id=id"}}}),
              keys(nullptr, orders.get()));
}

// ---- Queries ----

class SqliteEngineQueryTest : public EngineDriverTest,
                              public ::testing::WithParamInterface<QueryCase> {
protected:
    // GoogleTest builds a new fixture for each parameter, so every query case runs with its own
    // session and logon, and nothing carries over from one case to the next.
    EngineSession session;
    EngineConnection connection{session};
};

// The same question is answered twice: by the hand-written SQL on the sample file, and by the
// definition that the case builds, sent through the engine's wrappers. Both results pass through
// comparableRows with the same case, so any adjustment applies to both sides alike.
TEST_P(SqliteEngineQueryTest, GivesTheRowsOfTheHandWrittenQuery) {
    const QueryCase& c = GetParam();
    QueryBuilder query;
    c.build(query);
    const Rows expected = comparableRows(handRows(c.handSql, samplePath()), c);
    // An empty expectation would also be met by a driver that wrongly finds nothing. Only cases
    // declared to have no rows may therefore be empty.
    EXPECT_FALSE(expected.empty() && !expectsNoRows(c)) << "a case with no rows tests little";
    EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
    ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
    EXPECT_EQ(expected, comparableRows(rowset.rows(query.columnTypes()), c));
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteEngineQueryTest, ::testing::ValuesIn(queryCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             // GoogleTest accepts only ASCII letters, digits and underscores in a
                             // parameter name, and each name must be unique within the suite.
                             return testName(param.param.name);
                         });

TEST_F(SqliteEngineTest, FailuresComeWithTheDriversMessage) {
    EngineSession session;
    EngineConnection connection(session);
    ASSERT_TRUE(connection.ok());
    // The text goes out as written, with no definition or options, so the error has to come from
    // SQLite's parser and travel back through the wrapper.
    EngineRowset malformed(connection, QueryType_CommandText, nullptr, nullptr, u"SELEKT 1");
    EXPECT_FALSE(malformed.ok());
    EXPECT_NE(DbErr_NoError, malformed.outcome().code);
    EXPECT_NE(std::string::npos, u8(malformed.outcome().message).find("syntax error"));

    QueryBuilder query;
    // The builder accepts a field the table does not have. The mistake shows only when the driver
    // opens the query, and here the exact code is checked as well as the message.
    query.require(newField(query.table(u"customers"), u"nosuch", kInt));
    EngineRowset unknown(connection, QueryType_Tables, query.definition(), query.options());
    EXPECT_EQ(DbErr_InvalidArgument, unknown.outcome().code);
    EXPECT_NE(std::string::npos, u8(unknown.outcome().message).find("no such column"));
}

// ---- Values that look like SQL ----

class SqliteEngineInjectionTest : public EngineDriverTest {
protected:
    // Runs after each test of this fixture and checks that no customer or order has gone. The rows
    // are counted by hand-written SQL on the file, not through the connection under test. The
    // checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a destructor.
    ~SqliteEngineInjectionTest() override {
        EXPECT_EQ((Rows{{"6"}}), handRows("SELECT count(*) FROM customers", samplePath()));
        EXPECT_EQ((Rows{{"8"}}), handRows("SELECT count(*) FROM orders", samplePath()));
    }

    EngineSession session;
    EngineConnection connection{session};
};

TEST_F(SqliteEngineInjectionTest, SelectionValuesAreData) {
    for (const std::u16string& text : hostileTexts()) {
        SCOPED_TRACE(u8(text));
        QueryBuilder query;
        DbTableInfo* c = query.table(u"customers", u"c");
        query.require(newField(c, u"id", kInt));
        // The text is given as a value and never joined to SQL by the test. If a part of it took
        // effect as SQL, the ids would differ from those of customersNamed or the rowset would not
        // open.
        query.where(fieldRange(newField(c, u"name", kText), QESelectIfEqual, textValue(text)));
        EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
        ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        EXPECT_EQ(customersNamed(text), rowset.rows({kInt}));
    }
}

TEST_F(SqliteEngineInjectionTest, PlaceholderValuesAreData) {
    for (const std::u16string& text : hostileTexts()) {
        SCOPED_TRACE(u8(text));
        QueryBuilder query;
        query.parameter(u"n", textValue(text));
        // The parameter is named n and the command refers to it as {?n}. With lower() on both
        // sides the comparison ignores ASCII case, and the result must equal the same expectation
        // as in the selection test.
        EngineRowset rowset(connection, QueryType_CommandText, query.definition(), nullptr,
                            u"SELECT id FROM customers WHERE lower(name) = lower({?n})");
        ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        EXPECT_EQ(customersNamed(text), rowset.rows({kInt}));
    }
}

TEST_F(SqliteEngineInjectionTest, TheEnginesLiteralsReadBackAsTheirValues) {
    for (const std::u16string& text : hostileTexts()) {
        SCOPED_TRACE(u8(text));
        DbValue* value = textValue(text);
        SWCharString literal;
        ASSERT_EQ(DbErr_NoError, connection.dll().convertValueToString(
                                     connection.handle(), value, kText, 0, true, literal, nullptr));
        // The literal is a string of its own, so the value can go before the literal is used.
        // FreeDbValue releases what the value holds, and std::free the structure itself.
        FreeDbValue(value);
        std::free(value);
        // Here the text does become part of the SQL, so everything depends on the literal's
        // quoting. O'Brien has to arrive as 'O''Brien'; with a single inner quote the text would
        // end early.
        const std::u16string command = u"SELECT " + literal.str();
        EngineRowset rowset(connection, QueryType_CommandText, nullptr, nullptr, command.c_str());
        EXPECT_EQ((Rows{{u8(text)}}), rowset.rows({kText}));
    }
}

// The refusal may come at either of two moments, when the rowset is opened or at its first read,
// and both are accepted. The fixture's destructor then counts the eight orders again.
TEST_F(SqliteEngineInjectionTest, ReadOnlyLogonsChangeNothing) {
    EngineRowset rowset(connection, QueryType_CommandText, nullptr, nullptr, u"DELETE FROM orders");
    if (rowset.ok()) {
        // An end of data would mean that the DELETE had run to completion, since that statement
        // gives no rows.
        EXPECT_NE(DbErr_EndOfData, rowset.read(DbRead_First).code);
    } else {
        EXPECT_NE(DbErr_NoError, rowset.outcome().code);
    }
}

} // namespace
