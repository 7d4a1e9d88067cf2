// The catalog of the sample database through the driver: qualifiers (with an attached
// database), table lists with their options and patterns, table information by the names a
// user or the engine gives, fields with their value types, indexes, foreign keys, aliases,
// qualified names, server functions and expression parsing.
#include "handsql.h"
#include "sqlitedriver.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace sqlitetest;

namespace {

// A copy of what the tests compare from a driver table record. Its strings are its own, so entries
// stay usable after the driver's list is freed, and the defaulted equality lets whole vectors be
// compared in order.
struct TableEntry {
    std::string name;
    std::string qualifiedName;
    uint32_t type;
    uint32_t qualifiers;
    bool operator==(const TableEntry&) const = default;
};

// Lets gtest print an entry readably when a comparison fails. The bare name and the qualifier
// count are left out, so two entries that differ only there print the same text.
std::ostream& operator<<(std::ostream& out, const TableEntry& table) {
    return out << table.qualifiedName << " type " << table.type;
}

// Each test gets a new fixture and with it its own connection. The tests ask for records through
// table() and may pass the result straight on to another driver call, because the fixture keeps
// every record it got and hands it back in TearDown. Lists are handled the other way: a helper
// fetches one, copies it into plain C++ values and frees it before returning.
class SqliteCatalogTest : public ::testing::Test {
protected:
    // Fetches a table list from the driver, checks what must hold for each record, and returns
    // copies in the driver's order. Null options and a null parent are passed on as they are. The
    // checks are EXPECTs because gtest's ASSERT macros need a function returning void; a failed
    // call that leaves the count at 0 therefore gives an empty vector.
    std::vector<TableEntry> tables(const DbTableListOptions* options,
                                   const DbTableQualifier* parent = nullptr,
                                   uint8_t directOnly = 1) {
        DbTableInfo** array = nullptr;
        uint32_t count = 0;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbFetchTableList(connection.handle(), options, parent, directOnly,
                                             &array, &count, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        std::vector<TableEntry> entries;
        for (uint32_t i = 0; i < count; ++i) {
            const DbTableInfo* table = array[i];
            EXPECT_EQ(sizeof(DbTableInfo), table->size);
            // Both sides are wrapped in strings so that the characters are compared and not the
            // two pointers. A listed table starts out with its own name as its alias.
            EXPECT_EQ(std::u16string(table->tableName), std::u16string(table->alias));
            EXPECT_EQ(1, table->isLinkable);
            entries.push_back({u8(table->tableName), u8(table->qualifiedName), table->tableType,
                               table->nQualifiers});
        }
        // The count goes in by address because freeing the list must also reset it to 0, which the
        // next line checks.
        EXPECT_EQ(DbErr_NoError, driver().DbFreeTableList(&count, array));
        EXPECT_EQ(0u, count);
        return entries;
    }

    // The driver's record of a table, handed back at the end of the test.
    const DbTableInfo* table(const std::u16string& name, Outcome* failure = nullptr) {
        DbTableInfo* record = nullptr;
        DbTableInfoOptions options;
        // The name is handed over exactly as the test wrote it, quotes included, since taking it
        // apart is the driver's work.
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbFetchTableInfoEx(connection.handle(), name.c_str(), &options, &record,
                                               chain);
        });
        // A caller that passes failure expects trouble and judges the outcome itself; without it,
        // any error fails the test here. Either way the record is returned, and it may be null.
        if (failure) {
            *failure = outcome;
        } else {
            EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        }
        // Only real records are kept, so a lookup that failed leaves nothing for TearDown to free.
        if (record)
            records.push_back(record);
        return record;
    }

    // Attaches a database file to the fixture's connection; SQLite keeps attachments per
    // connection, so other connections do not see it. The path is placed in a single-quoted
    // literal and the schema is written bare, so the path must hold no single quote and the schema
    // must be a plain identifier. A failed ASSERT leaves only this helper, not the calling test.
    void attach(const std::string& path, const std::string& schema) {
        std::u16string sql = u"ATTACH DATABASE '" + u16(path) + u"' AS " + u16(schema);
        Rowset attached = commandRowset(connection, sql.c_str());
        ASSERT_TRUE(attached.ok()) << u8(attached.outcome().message);
        // ATTACH gives no rows, so the first read has to report the end of the data and not
        // success.
        Outcome outcome = attached.read(DbRead_First);
        ASSERT_EQ(DbErr_EndOfData, outcome.code) << u8(outcome.message);
    }

    // gtest calls this before the fixture's members are destroyed, so the connection still exists
    // while the records are given back.
    void TearDown() override {
        for (DbTableInfo* record : records)
            EXPECT_EQ(DbErr_NoError, driver().DbFreeTableInfo(record));
    }

    Connection connection;
    // Records obtained by table(), each to be freed exactly once by TearDown. A test must not free
    // them itself.
    std::vector<DbTableInfo*> records;
    zxtest::TempFolder folder;
};

// The expected list in name order, which the vector comparison enforces: customer_totals comes
// before customers because '_' (0x5F) sorts before 's' (0x73). With no database attached the names
// carry no qualifier, so both names agree and the count is 0.
const std::vector<TableEntry> kSampleTables = {
    {"customer_totals", "customer_totals", QETableType_View, 0},
    {"customers", "customers", QETableType_BaseTable, 0},
    {"odd \"names\"", "odd \"names\"", QETableType_BaseTable, 0},
    {"order_lines", "order_lines", QETableType_BaseTable, 0},
    {"orders", "orders", QETableType_BaseTable, 0},
    {"products", "products", QETableType_BaseTable, 0},
};

// Passing no options at all must mean the same as passing default ones.
TEST_F(SqliteCatalogTest, ListsTheSampleTables) {
    EXPECT_EQ(kSampleTables, tables(nullptr));
    DbTableListOptions defaults;
    EXPECT_EQ(kSampleTables, tables(&defaults));
}

TEST_F(SqliteCatalogTest, TableListOptions) {
    // One set of options and the table names it must give. A null pattern does not filter, and a
    // max of 0 sets no limit, as the rows with 0 that expect five or six names show.
    struct Case {
        const char* name;
        DbFlag views;
        DbFlag baseTables;
        int32_t max;
        const char16_t* tablePattern;
        const char16_t* ownerPattern;
        std::vector<std::string> expected;
    };
    // Patterns follow SQL LIKE and ignore case: ORDER% finds both order_lines and orders. In
    // order_ the underscore stands for exactly one character, so only orders fits. The C++ literal
    // order\\_% reaches the driver as order\_%, where the backslash makes the underscore literal,
    // so orders drops out and order_lines stays. The limit of two keeps the first two names in
    // order, and the view counts towards it.
    const Case cases[] = {
        {"no views",
         0,
         1,
         0,
         nullptr,
         nullptr,
         {"customers", "odd \"names\"", "order_lines", "orders", "products"}},
        {"views only", 1, 0, 0, nullptr, nullptr, {"customer_totals"}},
        {"at most two", 1, 1, 2, nullptr, nullptr, {"customer_totals", "customers"}},
        {"pattern", 1, 1, 0, u"ORDER%", nullptr, {"order_lines", "orders"}},
        {"one character", 1, 1, 0, u"order_", nullptr, {"orders"}},
        {"escaped underscore", 1, 1, 0, u"order\\_%", nullptr, {"order_lines"}},
        {"quote in the name", 1, 1, 0, u"%\"names\"", nullptr, {"odd \"names\""}},
        {"owner main",
         1,
         1,
         0,
         nullptr,
         u"main",
         {"customer_totals", "customers", "odd \"names\"", "order_lines", "orders", "products"}},
        {"other owner", 1, 1, 0, nullptr, u"aux", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbTableListOptions options;
        options.includeViews = c.views;
        options.includeBaseTables = c.baseTables;
        options.maxNTables = c.max;
        // The option fields are pointers to non-const characters while the cases hold string
        // literals, which must never be written to.
        options.matchTableName = const_cast<DbChar*>(c.tablePattern);
        options.matchOwnerName = const_cast<DbChar*>(c.ownerPattern);
        std::vector<std::string> names;
        for (const TableEntry& entry : tables(&options))
            names.push_back(entry.name);
        EXPECT_EQ(c.expected, names);
    }
}

TEST_F(SqliteCatalogTest, SystemTablesOnlyWhenAsked) {
    std::string path = folder.file("stats.sqlite");
    // ANALYZE makes SQLite create the table sqlite_stat1, which gives this database a system table
    // to list. It is built in a file of its own, so the sample database is left as it was.
    handExecute("CREATE TABLE t (x); CREATE INDEX i ON t (x); INSERT INTO t VALUES (1); ANALYZE;",
                path);
    Connection stats{Logon(path)};
    ASSERT_TRUE(stats.ok());
    // Lists the second database; tables() cannot serve here, as it works on the fixture's
    // connection. The result is a map from name to table type, so the comparison does not depend
    // on the order of the list.
    auto list = [&](DbFlag system) {
        DbTableListOptions options;
        options.includeSystemTables = system;
        DbTableInfo** array = nullptr;
        uint32_t count = 0;
        DbErrorInfo* chain = nullptr;
        EXPECT_EQ(DbErr_NoError, driver().DbFetchTableList(stats.handle(), &options, nullptr, 0,
                                                           &array, &count, &chain));
        std::map<std::string, uint32_t> found;
        for (uint32_t i = 0; i < count; ++i)
            found[u8(array[i]->tableName)] = array[i]->tableType;
        driver().DbFreeTableList(&count, array);
        return found;
    };
    // The index i is not listed in either case. The ordinary table reports type 1 and the
    // statistics table type 3.
    EXPECT_EQ((std::map<std::string, uint32_t>{{"t", 1}}), list(0));
    EXPECT_EQ((std::map<std::string, uint32_t>{{"sqlite_stat1", 3}, {"t", 1}}), list(1));
}

TEST_F(SqliteCatalogTest, ResolvesTableNames) {
    struct Case {
        std::u16string name;
        std::string expected;
    };
    // Names may come in other case, with a schema, or quoted in the double-quote, bracket or
    // backtick style, and the result has the stored spelling without main. A name with quotes in
    // it works raw as well as quoted: in the quoted form the outer pair is removed and each
    // doubled quote inside becomes one, giving odd "names".
    const Case cases[] = {
        {u"customers", "customers"},
        {u"CUSTOMERS", "customers"},
        {u"main.orders", "orders"},
        {u"\"main\".\"orders\"", "orders"},
        {u"[order_lines]", "order_lines"},
        {u"`products`", "products"},
        {u"odd \"names\"", "odd \"names\""},
        {u"\"odd \"\"names\"\"\"", "odd \"names\""},
        {u"customer_totals", "customer_totals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.name));
        const DbTableInfo* record = table(c.name);
        // Stops the test here, since the next lines read through the pointer.
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.expected, u8(record->tableName));
        EXPECT_EQ(c.expected, u8(record->qualifiedName));
    }
    // An empty name, an unclosed quote and a name of three parts are answered just like a table
    // that does not exist: no record, an invalid argument and the same message.
    for (const std::u16string unknown :
         {u"nosuch", u"main.nosuch", u"nosuch.orders", u"", u"\"unclosed", u"a.b.c"}) {
        SCOPED_TRACE(u8(unknown));
        Outcome failure;
        EXPECT_EQ(nullptr, table(unknown, &failure));
        EXPECT_EQ(DbErr_InvalidArgument, failure.code);
        EXPECT_NE(std::string::npos, u8(failure.message).find("no table or view"));
    }
}

TEST_F(SqliteCatalogTest, FieldsWithTheirValueTypes) {
    struct Field {
        std::string name;
        uint32_t valueType;
        uint32_t fieldSize;
        uint32_t attributes;
        uint32_t precision;
        bool operator==(const Field&) const = default;
    };
    // Reads all fields of a table into comparable values. The expected vectors thus fix the order
    // of the columns along with their types.
    auto fields = [&](const DbTableInfo* record) {
        DbFieldInfo** array = nullptr;
        uint32_t count = 0;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbFetchTableFields(connection.handle(), record, 0, nullptr, nullptr,
                                               &count, &array, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        std::vector<Field> result;
        for (uint32_t i = 0; i < count; ++i) {
            const DbFieldInfo* field = array[i];
            // The field must point back to the very record that was passed in, so this compares
            // addresses. The record has to outlive the field list, which it does, as it is freed
            // only in TearDown.
            EXPECT_EQ(record, field->table);
            EXPECT_EQ(uint32_t(DbFieldKind_Database), field->fieldKind);
            EXPECT_EQ(std::u16string(field->fieldName), std::u16string(field->fieldId));
            result.push_back({u8(field->fieldName), field->valueType, field->fieldSize,
                              field->attributes, field->precision});
        }
        EXPECT_EQ(DbErr_NoError, driver().DbFreeFieldList(count, array));
        return result;
    };
    // In these tables the attributes are 2 for string and memo columns, 1 for the blob and 0 for
    // the rest, and only credit_limit has a precision.
    EXPECT_EQ((std::vector<Field>{{"id", QEInt64sValue, 8, 0, 0},
                                  {"name", QEStringValue, 120, 2, 0},
                                  {"city", QEStringValue, 80, 2, 0},
                                  {"country", QEStringValue, 4, 2, 0},
                                  {"credit_limit", QENumberValue, 8, 0, 10},
                                  {"joined", QEDatetimeValue, 12, 0, 0},
                                  {"is_active", QEBooleanValue, 2, 0, 0},
                                  {"notes", QEMemoValue, 0, 2, 0},
                                  {"logo", QEBlobValue, 0, 1, 0}}),
              fields(table(u"customers")));
    EXPECT_EQ((std::vector<Field>{{"id", QEInt64sValue, 8, 0, 0},
                                  {"customer_id", QEInt64sValue, 8, 0, 0},
                                  {"order_date", QEDateValue, 12, 0, 0},
                                  {"ship_time", QETimeValue, 12, 0, 0},
                                  {"amount", QECurrencyValue, 8, 0, 0},
                                  {"status", QEStringValue, 131070, 2, 0}}),
              fields(table(u"orders")));
    // Column names with a semicolon, a space or quotes must come back unchanged and unquoted.
    EXPECT_EQ((std::vector<Field>{{"key; id", QEInt64sValue, 8, 0, 0},
                                  {"the \"value\"", QEStringValue, 131070, 2, 0}}),
              fields(table(u"odd \"names\"")));
    // A view's columns take the types its query declares.
    std::vector<Field> view = fields(table(u"customer_totals"));
    // The size is asserted first because the next lines index into the vector. Types are checked
    // for the first two of the four columns only.
    ASSERT_EQ(4u, view.size());
    EXPECT_EQ(QEInt64sValue, view[0].valueType);
    EXPECT_EQ(QEStringValue, view[1].valueType);
}

TEST_F(SqliteCatalogTest, Indexes) {
    struct Index {
        std::string name;
        std::vector<std::string> fields;
        DbFlag primaryKey;
        DbFlag unique;
        bool operator==(const Index&) const = default;
    };
    // Collects the indexes with their columns in key order. Both the order of the indexes and that
    // of the columns count in the comparison.
    auto indexes = [&](const DbTableInfo* record) {
        DbIndexInfo** array = nullptr;
        uint32_t count = 0;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbFetchTableIndexes(connection.handle(), record, &count, &array, chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        std::vector<Index> result;
        for (uint32_t i = 0; i < count; ++i) {
            Index index{
                u8(array[i]->indexName), {}, array[i]->isPrimaryKey, array[i]->hasUniqueValues};
            for (uint32_t f = 0; f < array[i]->nFields; ++f)
                index.fields.push_back(u8(array[i]->fieldNames[f]));
            result.push_back(index);
        }
        EXPECT_EQ(DbErr_NoError, driver().DbFreeIndexList(count, array));
        return result;
    };
    // SQLite builds no index for an INTEGER PRIMARY KEY, which is the rowid itself. A key on a
    // single id is expected under the name PK_ plus the table, listed first.
    EXPECT_EQ((std::vector<Index>{{"PK_orders", {"id"}, 1, 1},
                                  {"idx_orders_customer", {"customer_id"}, 0, 0}}),
              indexes(table(u"orders")));
    // A key of two columns has a real index in SQLite, so it appears under SQLite's automatic
    // name, still marked as primary and unique.
    EXPECT_EQ(
        (std::vector<Index>{{"sqlite_autoindex_order_lines_1", {"order_id", "product_id"}, 1, 1}}),
        indexes(table(u"order_lines")));
    // The automatic index on name is unique without being the primary key, so the two flags must
    // be told apart.
    EXPECT_EQ((std::vector<Index>{{"PK_products", {"id"}, 1, 1},
                                  {"sqlite_autoindex_products_1", {"name"}, 0, 1}}),
              indexes(table(u"products")));
    // Asking for the indexes of a view is no error; the list is just empty.
    EXPECT_EQ(std::vector<Index>{}, indexes(table(u"customer_totals")));
}

// One foreign key with its strings copied out. The child table holds the reference and the parent
// is referred to; childColumns and parentColumns run in parallel, so entry i of one matches entry
// i of the other.
struct Key {
    std::string name;
    std::string primaryKey;
    std::string childTable;
    std::string parentTable;
    std::vector<std::string> childColumns;
    std::vector<std::string> parentColumns;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& key) {
    return out << key.name << " " << key.childTable << " -> " << key.parentTable;
}

TEST_F(SqliteCatalogTest, ForeignKeys) {
    // Fetches the keys between two tables. A null on either side leaves that side open: with only
    // a child come the keys it holds, with only a parent the keys that point to it, and with
    // neither all keys of the database.
    auto keys = [&](const DbTableInfo* parent, const DbTableInfo* child) {
        DbForeignKeyInfo** array = nullptr;
        uint32_t count = 0;
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbGetForeignKeyInfo(connection.handle(), parent, child, &count, &array,
                                                chain);
        });
        EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
        std::vector<Key> result;
        for (uint32_t i = 0; i < count; ++i) {
            const DbForeignKeyInfo* info = array[i];
            // Each key is offered as an inner join on equality, ready to be used as a link between
            // the two tables.
            EXPECT_EQ(uint32_t(QEInnerJoin), info->joinType);
            EXPECT_EQ(uint32_t(QEEqualLink), info->linkOperator);
            const DbForeignKeyColumns* columns = info->keyColumns;
            Key key{u8(info->foreignKeyName),
                    u8(info->primaryKeyName),
                    u8(columns->foreignKeyTableName),
                    u8(columns->primaryKeyTableName),
                    {},
                    {}};
            for (uint32_t c = 0; c < columns->nColumns; ++c) {
                key.childColumns.push_back(u8(columns->foreignKeyColumnNames[c]));
                key.parentColumns.push_back(u8(columns->primaryKeyColumnNames[c]));
            }
            result.push_back(key);
        }
        EXPECT_EQ(DbErr_NoError, driver().DbFreeForeignKeyInfoList(count, array));
        return result;
    };
    const Key ordersToCustomers{"FK_orders_0", "PK_customers",  "orders",
                                "customers",   {"customer_id"}, {"id"}};
    // The number at the end of the name tells the keys of one child table apart: order_lines has 0
    // for products and 1 for orders.
    const Key linesToProducts{"FK_order_lines_0", "PK_products",  "order_lines",
                              "products",         {"product_id"}, {"id"}};
    const Key linesToOrders{"FK_order_lines_1", "PK_orders",  "order_lines",
                            "orders",           {"order_id"}, {"id"}};
    EXPECT_EQ((std::vector<Key>{ordersToCustomers}), keys(nullptr, table(u"orders")));
    EXPECT_EQ((std::vector<Key>{linesToProducts, linesToOrders}),
              keys(nullptr, table(u"order_lines")));
    EXPECT_EQ((std::vector<Key>{linesToOrders}), keys(table(u"orders"), table(u"order_lines")));
    // order_lines reaches customers only by way of orders. Such indirect links are not followed,
    // so the result is empty.
    EXPECT_EQ((std::vector<Key>{}), keys(table(u"customers"), table(u"order_lines")));
    EXPECT_EQ((std::vector<Key>{ordersToCustomers}), keys(table(u"customers"), nullptr));
    // The full list goes by child table, order_lines before orders, and then by the number of the
    // key.
    EXPECT_EQ((std::vector<Key>{linesToProducts, linesToOrders, ordersToCustomers}),
              keys(nullptr, nullptr));
}

TEST_F(SqliteCatalogTest, AttachedDatabasesAreQualifiers) {
    // Returns the names of the qualifiers below a parent, or of the top ones for null. None may
    // announce children, since a database is the only level there is.
    auto qualifiers = [&](const DbTableQualifier* parent) {
        DbTableQualifier** array = nullptr;
        uint32_t count = 0;
        DbErrorInfo* chain = nullptr;
        EXPECT_EQ(DbErr_NoError, driver().DbFetchTableQualifiers(connection.handle(), nullptr,
                                                                 parent, &array, &count, &chain));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(0u, array[i]->nChildren);
            names.push_back(u8(array[i]->qualifierName));
        }
        EXPECT_EQ(DbErr_NoError, driver().DbFreeTableQualifiers(count, array));
        return names;
    };
    // While main is the only database no qualifier is offered, which goes with the unqualified
    // names in kSampleTables.
    EXPECT_EQ(std::vector<std::string>{}, qualifiers(nullptr)) << "the main database alone";

    std::string path = folder.file("aux.sqlite");
    handExecute("CREATE TABLE parts (id INTEGER PRIMARY KEY, label TEXT);"
                "CREATE TABLE uses (part INTEGER REFERENCES parts (id), note TEXT);"
                "INSERT INTO parts VALUES (1, 'bolt'), (2, 'nut');",
                path);
    attach(path, "aux");
    // Once a second database is attached, main is listed too, and ahead of it.
    EXPECT_EQ((std::vector<std::string>{"main", "aux"}), qualifiers(nullptr));

    DbTableQualifier aux;
    InitDbTableQualifier(&aux);
    std::u16string auxName = u"aux";
    // The record only borrows the buffer of auxName, so the string must stay alive and unchanged
    // while aux is in use.
    aux.qualifierName = auxName.data();
    EXPECT_EQ(std::vector<std::string>{}, qualifiers(&aux));
    const std::vector<TableEntry> auxTables{{"parts", "aux.parts", 1, 1},
                                            {"uses", "aux.uses", 1, 1}};
    EXPECT_EQ(auxTables, tables(nullptr, &aux));
    EXPECT_EQ(auxTables, tables(nullptr, &aux, 0)) << "a database holds no further levels";

    // Every table stands under its database's qualifier: none directly at the top, all of them
    // below it, those of the attached database carrying its name.
    EXPECT_EQ(std::vector<TableEntry>{}, tables(nullptr, nullptr, 1));
    const std::vector<TableEntry> all = tables(nullptr, nullptr, 0);
    // Six sample tables and the two from the attached file.
    ASSERT_EQ(8u, all.size());
    EXPECT_EQ(auxTables, std::vector<TableEntry>(all.end() - 2, all.end()));
    // Tables of main keep their plain names and a count of 0 even now, so only attached tables are
    // written with a prefix.
    EXPECT_EQ(0u, all.front().qualifiers) << all.front();

    const DbTableInfo* parts = table(u"aux.parts");
    ASSERT_NE(nullptr, parts);
    EXPECT_EQ("aux.parts", u8(parts->qualifiedName));
    // Asserted before qualifiers[0] is read below.
    ASSERT_EQ(1u, parts->nQualifiers);
    EXPECT_EQ("aux", u8(parts->qualifiers[0]));
    EXPECT_NE(nullptr, table(u"parts")) << "a plain name is found in any database";

    // Commands name the attached table through the qualifier.
    Rowset rowset = commandRowset(connection, u"SELECT label FROM aux.parts ORDER BY id");
    // The labels come back in id order, which shows that the qualified name the driver reports
    // also works in SQL text.
    EXPECT_EQ((Rows{{"bolt"}, {"nut"}}), rowset.rows({QEStringValue}));
    // The buffer belongs to auxName, so the record lets go of it before both go out of scope.
    aux.qualifierName = nullptr;
}

TEST_F(SqliteCatalogTest, AliasesAndQualifiedNames) {
    // Starts as a pointer that is not null, so the check for null below proves that the driver
    // wrote to it. It must never be read through.
    DbChar* alias = reinterpret_cast<DbChar*>(1);
    DbErrorInfo* chain = nullptr;
    EXPECT_EQ(DbErr_NoError,
              driver().DbCheckValidAlias(connection.handle(), table(u"orders"), &alias, &chain));
    EXPECT_EQ(nullptr, alias) << "every alias is valid, as the driver quotes it";
    struct Case {
        const char16_t* catalog;
        const char16_t* schema;
        const char16_t* table;
        std::string expected;
    };
    // The schema main and an empty or null schema all give the bare table name, any other schema
    // becomes a prefix, and the catalog is ignored: anything, aux and parts give aux.parts.
    for (const Case& c :
         {Case{nullptr, u"main", u"orders", "orders"},
          Case{u"anything", u"aux", u"parts", "aux.parts"}, Case{nullptr, u"", u"orders", "orders"},
          Case{nullptr, nullptr, u"t", "t"}}) {
        DbChar* name = nullptr;
        ASSERT_EQ(DbErr_NoError,
                  driver().DbBuildFullyQualifiedTableName(connection.handle(), c.catalog, c.schema,
                                                          c.table, &name, &chain));
        EXPECT_EQ(c.expected, u8(name));
        // The driver allocates the name, so it must go back through the driver's own free call in
        // each round.
        EXPECT_EQ(DbErr_NoError, driver().DbFreeString(name));
    }
    DbChar* name = nullptr;
    // A table name is the one part that cannot be left out: an empty one is refused and the output
    // pointer stays null.
    Outcome outcome = outcomeOfCall([&](DbErrorInfo** errors) {
        return driver().DbBuildFullyQualifiedTableName(connection.handle(), nullptr, u"main", u"",
                                                       &name, errors);
    });
    EXPECT_EQ(DbErr_InvalidArgument, outcome.code);
    EXPECT_EQ(nullptr, name);
}

TEST_F(SqliteCatalogTest, ServerFunctions) {
    struct Case {
        uint32_t selection;
        std::vector<std::string> categories;
    };
    // The selection works as two bits: 1 asks for the scalar categories, 2 for the aggregates, and
    // 3 = 1 + 2 gives both, scalars first. With 0 the call still succeeds and must return a list,
    // as the loop below reads its count.
    for (const Case& c : {Case{1, {"String", "Math", "Date/Time"}}, Case{2, {"Aggregate"}},
                          Case{3, {"String", "Math", "Date/Time", "Aggregate"}}, Case{0, {}}}) {
        DbServerFunctionList* list = nullptr;
        DbErrorInfo* chain = nullptr;
        ASSERT_EQ(DbErr_NoError, driver().DbGetServerFunctionInfo(connection.handle(), c.selection,
                                                                  &list, &chain));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list->nCategories; ++i) {
            const DbServerFunctionCategory* category = list->categories[i];
            names.push_back(u8(category->categoryName));
            // A category without functions must not be listed.
            EXPECT_LT(0u, category->nFunctions);
            for (uint32_t f = 0; f < category->nFunctions; ++f) {
                const DbServerFunction* function = category->functions[f];
                // Used as a sample of a function's details, checked wherever it turns up in the
                // selected categories.
                if (u8(function->functionName) == "substr") {
                    EXPECT_EQ(3u, function->nArguments);
                    EXPECT_EQ(uint32_t(QEStringValue), function->returnType);
                }
            }
        }
        EXPECT_EQ(c.categories, names);
        EXPECT_EQ(DbErr_NoError, driver().DbFreeServerFunctionInfo(list));
    }
}

TEST_F(SqliteCatalogTest, ParsesExpressions) {
    // A table record filled in by hand with just a name and an alias, which is enough for the
    // expressions to refer to its columns as c.something.
    DbTableInfo customers;
    InitDbTableInfo(&customers);
    std::u16string name = u"customers";
    std::u16string alias = u"c";
    customers.tableName = name.data();
    customers.alias = alias.data();
    DbTableInfo* tables[] = {&customers};
    struct Case {
        std::u16string expression;
        DbResult code;
        uint32_t valueType;
        const char* messagePart;
    };
    // An SQL comment runs to the end of its line, so anything the driver puts behind the
    // expression must survive the trailing comment. The DROP TABLE text has parentheses that would
    // balance inside a surrounding pair and so form three statements; it must be refused as more
    // than one. For the failing rows the value type of 0 is not compared.
    const Case cases[] = {
        {u"upper(c.name)", DbErr_NoError, QEStringValue, nullptr},
        {u"c.id * 2", DbErr_NoError, QEInt64sValue, nullptr},
        {u"c.credit_limit", DbErr_NoError, QENumberValue, nullptr},
        {u"c.joined", DbErr_NoError, QEDatetimeValue, nullptr},
        {u"c.credit_limit / 3.0 -- a comment", DbErr_NoError, QENumberValue, nullptr},
        {u"c.logo", DbErr_NoError, QEBlobValue, nullptr},
        {u"c.name +", DbErr_InvalidArgument, 0, "syntax error"},
        {u"c.nosuch", DbErr_InvalidArgument, 0, "no such column"},
        {u"1); DROP TABLE orders; SELECT (1", DbErr_InvalidArgument, 0, "more than one"},
        {u"", DbErr_InvalidArgument, 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.expression));
        DbFieldInfo field;
        InitDbFieldInfo(&field);
        field.fieldKind = QEFieldKind_Expression;
        // The field needs a pointer to writable characters and the cases are const, so each round
        // works on its own copy.
        std::u16string text = c.expression;
        field.expressionText = text.data();
        Outcome outcome = outcomeOfCall([&](DbErrorInfo** chain) {
            return driver().DbParseExpressionOnServer(connection.handle(), &field, 1, tables,
                                                      chain);
        });
        EXPECT_EQ(c.code, outcome.code) << u8(outcome.message);
        // messagePart is null for the expressions that succeed, so it may be searched for only in
        // the other branch.
        if (c.code == DbErr_NoError) {
            EXPECT_EQ(c.valueType, field.valueType);
        } else {
            EXPECT_NE(std::string::npos, u8(outcome.message).find(c.messagePart))
                << u8(outcome.message);
        }
        // text owns these characters and ends with this round, so the field must not keep pointing
        // at them.
        field.expressionText = nullptr;
    }
    // Both names belong to the local strings, so they are taken out of the record before
    // FreeDbTableInfo handles what is left in it.
    customers.tableName = customers.alias = nullptr;
    FreeDbTableInfo(&customers);
    // Counts the orders in the sample file with a handwritten query: all 8 must still be there
    // after the expression with DROP TABLE.
    EXPECT_EQ((Rows{{"8"}}), handRows("SELECT count(*) FROM orders", samplePath()));
}

} // namespace
