// The "#QE:" metadata commands: the syntax of their text, the dispatch to the engine's
// collections with their schema tables and columns, the rows (those of the collections a
// client reads), the argument counts, and the commands refused while the connection is not
// open.
#include "collectioniter.h"
#include "connectiontesting.h"
#include "metadatacommand.h"
#include "schemarowsettesting.h"

#include "iqefields.h"
#include "iqeindexes.h"
#include "iqeparameters.h"
#include "iqetable.h"
#include "iqetables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;
using zxtest::SchemaRows;
using zxtest::takeRaised;
using zxtest::utf16Of;
using zxtest::utf8Of;

// Returned both for text that cannot be parsed and for text that parses but names no command or
// has too many arguments. Only the first kind comes with a message.
constexpr HRESULT kInvalidCommand = HRESULT(0x80049020u);
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// One text and what parsing it gives: result is 0 for a good text and 1 for bad syntax. With 1 the
// arguments are not compared, so they stay empty in the table.
struct ParseCase {
    const char* text;
    int result;
    const char* name;
    std::vector<std::string> arguments;
};

// Spaces around an unquoted argument go, while quotes keep spaces and commas. After a closing
// quote the text up to the next comma is dropped, so "'a'dropped, b" gives "a" and "b". Doubling a
// quote does not escape it: "' it''s '" ends at the second quote and gives " it". A closing
// bracket without an opening one stays in the name, so "tables)" parses here and is refused later
// as a command.
const ParseCase kParseCases[] = {
    {"TABLES", 0, "TABLES", {}},
    {"tables()", 0, "tables", {}},
    {"  tables ( )  ", 0, "tables", {}},
    {"table_fields('orders')", 0, "table_fields", {"orders"}},
    {"table_fields(orders)", 0, "table_fields", {"orders"}},
    {"table_fields( 'a, b' )", 0, "table_fields", {"a, b"}},
    {"f(\"x y\",   z )", 0, "f", {"x y", "z"}},
    {"f('a'dropped, b)", 0, "f", {"a", "b"}},
    {"f(a,,b)", 0, "f", {"a", "", "b"}},
    {"f(' it''s ')", 0, "f", {" it"}},
    {"tables)", 0, "tables)", {}},
    {"table_fields('orders'", 1, "table_fields", {}},
    {"f('unclosed)", 1, "f", {}},
    {"f(a) b", 1, "f", {}},
};

TEST(MetadataCommandSyntax, NamesAndArguments) {
    for (const ParseCase& c : kParseCases) {
        SWCharString name;
        std::vector<SWCharString> arguments;
        const int result = ParseMetadataCommand(SWCharString::fromUtf8(c.text), name, arguments);
        EXPECT_EQ(c.result, result) << c.text;
        // Checked before failures are skipped, because the name is filled in even when the
        // brackets or quotes after it are wrong.
        EXPECT_EQ(c.name, name.toUtf8()) << c.text;
        if (result != 0)
            continue;
        std::vector<std::string> read;
        for (const SWCharString& argument : arguments)
            read.push_back(argument.toUtf8());
        EXPECT_EQ(c.arguments, read) << c.text;
    }
}

// Gives the tests a connection to the sample database and one way to run a command, either for its
// rows or for its failure.
class MetadataCommandTest : public zxtest::DriverConnectionTest {
protected:
    CComPtr<IQEConnection> openSqlite() {
        CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
        EXPECT_EQ(S_OK,
                  setLogon(connection, u"Data File", CComVariant(utf16Of(ZXSQLITE_SAMPLE_DB))));
        // The catalog commands need an open connection, so it is opened here. Tests about a closed
        // one use connect() directly.
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        return connection;
    }
    // The command's rowset, read; its failure in *failed.
    static SchemaRows run(IQEConnection* connection, const char* command,
                          HRESULT* failed = nullptr) {
        CComPtr<IQERowset> rowset;
        // Goes to the connection object itself, since the tests call the command runner on the
        // class and not through the interface.
        const HRESULT hr =
            objectOf(connection)->runMetadataCommand(SWCharString::fromUtf8(command), &rowset);
        // A caller that passes failed gets the code and no rows. The raised error is left in
        // place, so that the caller can read its message with takeRaised.
        if (failed) {
            *failed = hr;
            return {};
        }
        // The streamed text is evaluated only when the check fails, so a successful command does
        // not consume any raised error.
        EXPECT_EQ(S_OK, hr) << command << ": " << utf8Of(takeRaised().message);
        return rowset ? zxtest::readRowset(rowset) : SchemaRows();
    }
    // Returns the code alone and leaves the message for the caller, who should take it before the
    // next command.
    static HRESULT refused(IQEConnection* connection, const char* command) {
        HRESULT hr = S_OK;
        run(connection, command, &hr);
        return hr;
    }
    // Fetches a table through the collections a client uses, so that its fields, indexes or
    // parameters can be set against a command's rows.
    static CComPtr<IQETable> table(IQEConnection* connection, const char16_t* name) {
        CComPtr<IQETables> tables;
        EXPECT_EQ(S_OK, connection->get_Tables(&tables));
        CComPtr<IQETable> found;
        EXPECT_EQ(S_OK, tables->get_Item(CComVariant(name), &found));
        return found;
    }
};

// Shared by session_properties and connection_properties, which list different objects in the same
// form.
const std::vector<std::string> kPropertyColumns = {"Name",  "LocalizedName", "Description",
                                                   "Value", "DataType",      "Attributes"};
const std::vector<std::string> kFieldColumns = {
    "Name",           "Description", "IsConstant",       "DataType",       "FieldSize",
    "FieldKind",      "FullName",    "Attributes",       "Precision",      "TableName",
    "ExpressionText", "IsParsed",    "SummaryOperation", "SummarizedField"};

TEST_F(MetadataCommandTest, EveryCommandsTableAndColumns) {
    CComPtr<IQEConnection> connection = openSqlite();
    struct Case {
        const char* command;
        const char* table;
        std::vector<std::string> columns;
    };
    // The names are compared as whole lists, so an added, missing or moved column fails. The
    // commands carry no arguments, which for the table commands means all tables.
    const Case cases[] = {
        {"session_properties", "QEProperties", kPropertyColumns},
        {"connections",
         "QEConnections",
         {"DatabaseDLL", "DatabaseType", "ServerName", "ConnectionString", "State",
          "CurrentDirectory"}},
        {"connection_properties", "QEProperties", kPropertyColumns},
        {"tables",
         "QETables",
         {"Name", "QualifiedName", "Qualifiers", "Description", "Alias", "Type", "IsFlat",
          "IsLinkable", "RowsetCommandText", "ExternalIndexes"}},
        {"table_fields", "QEFields", kFieldColumns},
        {"table_parameters",
         "QEParameters",
         {"Name", "Description", "IsConstant", "DataType", "FieldSize", "FieldKind", "FullName",
          "Attributes", "Precision", "TableName", "Direction", "IsNullable", "AllowsMultipleValues",
          "AllowsRanges", "DefaultValue"}},
        {"table_indexes",
         "QEIndexes",
         {"Name", "TableName", "IsPrimaryKey", "HasUniqueValues", "Ordinal", "FieldName"}},
        {"server_function_categories", "QEServerFunctionCategories", {"CategoryName"}},
        {"server_functions",
         "QEServerFunctions",
         {"CategoryName", "FunctionName", "ReturnType", "ArgumentOrdinal", "ArgumentName",
          "ArgumentType"}},
    };
    for (const Case& c : cases) {
        const SchemaRows read = run(connection, c.command);
        EXPECT_EQ(c.table, read.name) << c.command;
        EXPECT_EQ(c.columns, read.columns) << c.command;
    }
}

TEST_F(MetadataCommandTest, TheRowsAreThoseOfTheCollections) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, connection->get_Tables(&tables));
    const SchemaRows ofTables = zxtest::readSchema(tables.p, connection.p);
    // Guards the comparisons after it: two empty results would be equal and prove nothing.
    EXPECT_FALSE(ofTables.rows.empty());
    EXPECT_EQ(ofTables.rows, run(connection, "TABLES").rows);
    // Command names are found whatever their case, and empty brackets are the same as none.
    EXPECT_EQ(ofTables.rows, run(connection, "Tables()").rows);

    CComPtr<IQEFields> fields;
    ASSERT_EQ(S_OK, table(connection, u"orders")->get_Fields(&fields));
    const SchemaRows ofOrders = zxtest::readSchema(fields.p, connection.p);
    EXPECT_EQ(6u, ofOrders.rows.size());
    EXPECT_EQ(ofOrders.rows, run(connection, "table_fields('orders')").rows);
    EXPECT_EQ(ofOrders.rows, run(connection, "table_fields(  orders  )").rows);

    // Every table's fields, in the order of Tables.
    std::vector<std::vector<std::string>> all;
    // Builds the expected rows table by table. Since whole lists are compared, the command has to
    // follow this order and not merely return the same rows.
    for (CollectionIter<IQETable> it(tables.p); it.current(); it.next()) {
        CComPtr<IQEFields> tableFields;
        ASSERT_EQ(S_OK, it.current()->get_Fields(&tableFields));
        // The loop binds to a member of the temporary result, which keeps that result alive until
        // the loop ends. Its rows can therefore be moved out instead of copied.
        for (auto& row : zxtest::readSchema(tableFields.p, connection.p).rows)
            all.push_back(std::move(row));
    }
    EXPECT_EQ(all, run(connection, "table_fields").rows);
    EXPECT_EQ(all, run(connection, "table_fields('  ')").rows) << "an empty name means all";

    CComPtr<IQEIndexes> indexes;
    ASSERT_EQ(S_OK, table(connection, u"orders")->get_Indexes(&indexes));
    EXPECT_EQ(zxtest::readSchema(indexes.p, connection.p).rows,
              run(connection, "table_indexes(orders)").rows);
    // An index over two columns gives two rows, so the number of rows is not the number of
    // indexes.
    EXPECT_EQ(2u, run(connection, "table_indexes(order_lines)").rows.size())
        << "a row per key column";
}

TEST_F(MetadataCommandTest, UnknownNamesGiveEmptyRowsets) {
    CComPtr<IQEConnection> connection = openSqlite();
    for (const char* command : {"table_fields('no such table')", "table_indexes(nothing)",
                                "server_functions('No Such Category')"}) {
        // An unknown name is not an error: run() expects success, and the columns are still
        // described so that a client can bind to them.
        const SchemaRows read = run(connection, command);
        EXPECT_FALSE(read.columns.empty()) << command;
        EXPECT_TRUE(read.rows.empty()) << command;
        // Clears whatever error information the lookup may have left, so it cannot be taken for
        // that of a later command.
        takeRaised();
    }
    // Asked for as "math" and answered with rows that say "Math", so the category is found without
    // regard to case and reported in its own spelling.
    const SchemaRows math = run(connection, "server_functions(math)");
    EXPECT_FALSE(math.rows.empty());
    for (const auto& row : math.rows)
        EXPECT_EQ("Math", row[0]);
    EXPECT_EQ(4u, run(connection, "server_function_categories").rows.size());
}

TEST_F(MetadataCommandTest, ParametersOfEveryTableAreTheirParameters) {
    // The SQLite driver gives tables no parameters.
    CComPtr<IQEConnection> connection = openSqlite();
    const SchemaRows read = run(connection, "table_parameters");
    // The columns are described even with no rows to go by, so their number cannot depend on the
    // data.
    EXPECT_EQ(15u, read.columns.size());
    EXPECT_TRUE(read.rows.empty());
    EXPECT_TRUE(run(connection, "table_parameters(orders)").rows.empty());
}

// On the fake, whose tables have parameters: the rows are each table's Parameters, in the order
// of Tables, and a named table's alone.
TEST_F(MetadataCommandTest, ParametersOfTheFakesTablesAreTheirParameters) {
    // One field serves all three tables, because only their parameters matter here.
    const ZxFakeField field{u"A", QEStringValue, 0, 0, 0};
    const ZxFakeParameter first[] = {{u"p", QEInputParameter, QEStringValue, 10},
                                     {u"q", QEInputParameter, QEInt32sValue, 0}};
    const ZxFakeParameter second[] = {{u"r", QEInputParameter, QENumberValue, 0}};
    // The table without parameters stands between the other two, so the combined list also shows
    // that it adds no row and does not end the walk.
    const struct {
        const char16_t* name;
        const ZxFakeParameter* parameters;
        uint32_t count;
    } scripted[] = {{u"P1", first, 2}, {u"None", nullptr, 0}, {u"P2", second, 1}};
    for (const auto& table : scripted) {
        ZxFakeTable made{};
        made.name = table.name;
        made.nFields = 1;
        made.fields = &field;
        made.nParameters = table.count;
        made.parameters = table.parameters;
        // All the tables are scripted before the connection is made and opened, so they are there
        // when its catalog is read.
        ASSERT_TRUE(fake_.addTable(made));
    }
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    std::vector<std::vector<std::string>> all;
    for (const auto& scriptedTable : scripted) {
        CComPtr<IQEParameters> parameters;
        ASSERT_EQ(S_OK, table(connection, scriptedTable.name)->get_Parameters(&parameters));
        const SchemaRows rows = zxtest::readSchema(parameters.p, connection.p);
        EXPECT_EQ(size_t(scriptedTable.count), rows.rows.size());
        // Each table's command is held against that table's own collection before the combined
        // list is checked, so a failure points to the table concerned.
        EXPECT_EQ(rows.rows,
                  run(connection, ("table_parameters(" + utf8Of(scriptedTable.name) + ")").c_str())
                      .rows);
        all.insert(all.end(), rows.rows.begin(), rows.rows.end());
    }
    // Two, none and one parameter make three rows, which also rules out a match between two empty
    // lists.
    EXPECT_EQ(3u, all.size());
    EXPECT_EQ(all, run(connection, "table_parameters").rows);
}

TEST_F(MetadataCommandTest, TextsRefused) {
    CComPtr<IQEConnection> connection = openSqlite();
    struct Case {
        const char* command;
        HRESULT expected;
        const char16_t* message;
    };
    // The cases fall into three groups. No command name gives E_INVALIDARG, with or without
    // brackets. Unclosed quotes or brackets give the syntax message. Text that parses but has too
    // many arguments or an unknown name gives the same code as bad syntax with an empty message.
    const Case cases[] = {
        {"", E_INVALIDARG, u""},
        {"()", E_INVALIDARG, u""},
        {"table_fields('orders'", kInvalidCommand, u"Invalid command syntax."},
        {"tables('x", kInvalidCommand, u"Invalid command syntax."},
        {"table_fields('orders', 'x')", kInvalidCommand, u""},
        {"tables(x)", kInvalidCommand, u""},
        {"tables)", kInvalidCommand, u""},
        {"no_such_command", kInvalidCommand, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, refused(connection, c.command)) << c.command;
        // Has to follow refused() directly, since it reads the error that this command raised.
        EXPECT_EQ(c.message, takeRaised().message) << c.command;
    }
    EXPECT_EQ(E_POINTER,
              objectOf(connection)->runMetadataCommand(SWCharString(u"tables"), nullptr));
}

TEST_F(MetadataCommandTest, AClosedConnectionAnswersOnlyAboutTheSession) {
    CComPtr<IQEConnection> closed = connect(u"zxdb_sqlite.dll");
    const SchemaRows connections = run(closed, "connections");
    // The session holds just this one connection, and "connections" lists it although it is
    // closed. Column 4 is State, counted from 0 in the list of columns above.
    ASSERT_EQ(1u, connections.rows.size());
    EXPECT_EQ("1", connections.rows[0][4]) << "QEConnectionClosed";
    EXPECT_FALSE(run(closed, "session_properties").rows.empty());
    // All of these need the catalog or the driver's functions, and so are refused before any
    // rowset is made. A table name in brackets makes no difference.
    for (const char* command : {"tables", "table_fields", "table_indexes(orders)",
                                "server_function_categories", "server_functions"}) {
        EXPECT_EQ(kClosed, refused(closed, command)) << command;
        EXPECT_EQ(u"This operation is not valid for a closed connection.", takeRaised().message);
    }
}

// A connection whose state a test sets: open for design only, which the catalog commands do
// not take as open.
class DesignOnlyConnection : public CQEConnection {
public:
    // Writes the inherited state directly, so the connection can claim a state without logging on
    // to anything.
    void setState(QEConnectionStateEnum value) { state = value; }
};

TEST_F(MetadataCommandTest, OpenForDesignOnlyIsNotOpen) {
    CComObject<DesignOnlyConnection>* made = nullptr;
    ASSERT_EQ(S_OK, CComObject<DesignOnlyConnection>::CreateInstance(&made));
    // CreateInstance returns an object with a reference count of zero. This pointer takes the
    // first reference and frees the object at the end, while made stays a plain pointer to the
    // same object.
    CComPtr<IQEConnection> connection(static_cast<IQEConnection*>(made));
    // The object did not come from connect(), so it has to be given its owner here before it is
    // used.
    ASSERT_EQ(S_OK, made->initialize(owner()));
    made->setState(QEConnectionOpenDesignOnly);
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(kClosed, made->runMetadataCommand(SWCharString(u"tables"), &rowset));
    takeRaised();
    // Puts the state back before the object is released, as it was marked open without ever having
    // been opened.
    made->setState(QEConnectionClosed);
}

} // namespace
