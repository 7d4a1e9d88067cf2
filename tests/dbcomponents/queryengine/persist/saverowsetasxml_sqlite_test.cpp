// The rowset XML export of driver rowsets of zxdb_sqlite.so: the document parsed back with
// Xerces-C declares each column with its type, and its rows equal the rows of the same query
// written by hand in SQL (dates and times in the export's forms); schema only, data only, row
// numbers and row limits; the same document to memory, an IStream and a file; names and texts
// that need escaping; child rowsets nested per parent row; Xml, WriteXml and Encapsulate.
#include "driverrowsettesting.h"
#include "rowsetxmltesting.h"
#include "tempfolder.h"

#include "iqerowsethierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handExecute;
using sqlitetest::handRows;
using sqlitetest::Rows;

// A date-time column as the export writes it: yyyy-mm-ddThh:mm:ss, then the fraction of the
// second without trailing zeros.
std::string dateTimeSql(const std::string& column) {
    // strftime's %f gives seconds as SS.SSS, so substr from position 4 is the three-digit
    // fraction. For 07.250 that is '250', and rtrim turns '.250' into '.25'. The '000' branch is
    // needed because trimming '.000' would leave a lone dot. A NULL column makes the whole
    // expression NULL, so it still compares as a null.
    return "strftime('%Y-%m-%dT%H:%M:%S', " + column + ") || CASE WHEN substr(strftime('%f', " +
           column + "), 4) = '000' THEN '' ELSE rtrim('.' || substr(strftime('%f', " + column +
           "), 4), '0') END";
}

// One row of the parameter table: a query as the driver gets it, paired with what its exported
// document must contain.
struct TableCase {
    // The rowset's name, and its element name when that differs.
    const char* name;
    // Null when the name can stand as an XML element name unchanged; elementOf then falls back to
    // name.
    const char* element;
    // The rowset's command text.
    const char* sql;
    // The same rows written by hand, dates and times as the export writes them.
    std::string handSql;
    // Expected XML names and types in select-list order. They are compared with the declared
    // schema and also passed to sqlRowsOf to read the rows, so data-only documents can be checked
    // without a schema.
    std::vector<XsdColumn> columns;
};

// Shared by the parameterized tests and the single ones below; they differ in the queries they
// open, not in how a rowset is made.
class SaveRowsetAsXmlSqliteTest : public SampleRowsetTest {
protected:
    // An executed rowset of the command text on the connection, named.
    CComPtr<IQERowset> namedRowset(const std::string& sql, const std::u16string& name,
                                   IQEConnection* connection = nullptr) {
        // Without a connection the rowset comes from the sample database, the one handRows reads
        // as ZXSQLITE_SAMPLE_DB in these tests.
        CComPtr<IQERowset> rowset =
            openRowset(connection ? connection : sample_.p, commandQuery(utf16Of(sql)));
        // A failed open returns null rather than stopping here, so callers assert the result
        // before using it. The name matters to the document: it becomes the element name of the
        // rows, escaped where needed.
        if (rowset) {
            EXPECT_EQ(S_OK, rowset->put_Name(CComBSTR(name.c_str())));
        }
        return rowset;
    }
};

// Must stay in the order of the select lists of kOrdersSql and kOrdersHandSql, since rows are
// compared value by value.
const std::vector<XsdColumn> kOrderColumns = {
    {"id", "long"},      {"customer_id", "long"}, {"order_date", "date"},
    {"ship_time", "time"}, {"amount", "decimal"},   {"status", "string"}};
// Selects the date and time columns bare, so their form in the document is the export's work.
const char kOrdersSql[] =
    "SELECT id, customer_id, order_date, ship_time, amount, status FROM orders ORDER BY id";
// date() and time() bring the stored values to yyyy-mm-dd and hh:mm:ss, the forms expected in the
// document. The order must match kOrdersSql.
const char kOrdersHandSql[] = "SELECT id, customer_id, date(order_date), time(ship_time), "
                              "amount, status FROM orders ORDER BY id";

// Runs both TEST_P bodies below over the same table cases, once with the schema and once with data
// alone.
class SampleTablesTest : public SaveRowsetAsXmlSqliteTest,
                         public ::testing::WithParamInterface<TableCase> {
protected:
    static std::string elementOf(const TableCase& c) { return c.element ? c.element : c.name; }
};

// Checks the schema first and the rows second, so a wrong type and a wrong value show up as
// separate failures.
TEST_P(SampleTablesTest, TheDocumentDeclaresTheColumnsAndHoldsTheRowsOfTheHandWrittenQuery) {
    const TableCase& c = GetParam();
    CComPtr<IQERowset> rowset = namedRowset(c.sql, utf16Of(c.name));
    ASSERT_TRUE(rowset);
    const XmlElement root = parseXml(exportToMemory(owner(), rowset));
    EXPECT_EQ("DocumentElement", root.name);
    const XmlElement* schema = schemaOf(root);
    ASSERT_TRUE(schema);
    EXPECT_EQ("", schema->attribute("targetNamespace"));
    EXPECT_EQ("http://www.w3.org/2001/XMLSchema", schema->attribute("xmlns:xsd"));
    // The first child of the schema declares the exported rowset itself; with attached child
    // rowsets their declarations follow it. at() throws on an empty schema, which fails the test
    // instead of reading out of range.
    EXPECT_EQ(elementOf(c), schema->children.at(0).attribute("name"));
    EXPECT_EQ(c.columns, topColumnsOf(root));
    // The comparison depends on row order. Most cases sort by a key; those without ORDER BY use
    // the same text for both queries and rely on SQLite scanning the table the same way twice.
    EXPECT_EQ(handRows(c.handSql, ZXSQLITE_SAMPLE_DB), sqlRowsOf(root, elementOf(c), c.columns));
}

// Characters not allowed in an XML name become _xHHHH_ with their hexadecimal code: in odd "names"
// the space turns into _x0020_ and each quote into _x0022_, and id(1) becomes id_x0028_1_x0029_.
// NoRows shows that the columns are declared even when no row follows.
INSTANTIATE_TEST_SUITE_P(
    Sample, SampleTablesTest,
    ::testing::Values(
        TableCase{"Customers", nullptr,
                  "SELECT id, name, city, country, credit_limit, joined, is_active, notes, logo "
                  "FROM customers ORDER BY id",
                  "SELECT id, name, city, country, credit_limit, " + dateTimeSql("joined") +
                      ", is_active, notes, logo FROM customers ORDER BY id",
                  {{"id", "long"},
                   {"name", "string"},
                   {"city", "string"},
                   {"country", "string"},
                   {"credit_limit", "double"},
                   {"joined", "dateTime"},
                   {"is_active", "boolean"},
                   {"notes", "string"},
                   {"logo", "base64Binary"}}},
        TableCase{"Orders", nullptr, kOrdersSql, kOrdersHandSql, kOrderColumns},
        TableCase{"Products", nullptr,
                  "SELECT id, name, category, price, stock, discontinued FROM products",
                  "SELECT id, name, category, price, stock, discontinued FROM products",
                  {{"id", "long"},
                   {"name", "string"},
                   {"category", "string"},
                   {"price", "double"},
                   {"stock", "short"},
                   {"discontinued", "boolean"}}},
        TableCase{"odd \"names\"", "odd_x0020__x0022_names_x0022_",
                  "SELECT \"key; id\", \"the \"\"value\"\"\" FROM \"odd \"\"names\"\"\"",
                  "SELECT \"key; id\", \"the \"\"value\"\"\" FROM \"odd \"\"names\"\"\"",
                  {{"key_x003b__x0020_id", "long"},
                   {"the_x0020__x0022_value_x0022_", "string"}}},
        // The driver names the second of two columns of one name "id(1)".
        TableCase{"Joined", nullptr,
                  "SELECT c.id, c.name, o.id, o.amount FROM customers c JOIN orders o ON "
                  "o.customer_id = c.id ORDER BY o.id",
                  "SELECT c.id, c.name, o.id, o.amount FROM customers c JOIN orders o ON "
                  "o.customer_id = c.id ORDER BY o.id",
                  {{"id", "long"},
                   {"name", "string"},
                   {"id_x0028_1_x0029_", "long"},
                   {"amount", "decimal"}}},
        TableCase{"NoRows", nullptr, "SELECT id, name FROM customers WHERE id < 0",
                  "SELECT id, name FROM customers WHERE id < 0",
                  {{"id", "long"}, {"name", "string"}}}),
    [](const ::testing::TestParamInfo<TableCase>& param) {
        // Test names may hold only letters, digits and underscores, while a rowset name here can
        // hold blanks and quotes, so it is converted first.
        return sqlitetest::testName(param.param.name);
    });

// Data only, through an IStream in UTF-8: no schema, the same rows.
TEST_P(SampleTablesTest, DataOnlyHoldsTheSameRows) {
    const TableCase& c = GetParam();
    CComPtr<IQERowset> rowset = namedRowset(c.sql, utf16Of(c.name));
    ASSERT_TRUE(rowset);
    // Parses bytes, not UTF-16 text, so this also covers the encoding the stream export writes.
    const XmlElement root =
        parseXml(exportToStream(owner(), rowset, {.schema = false, .data = true}));
    EXPECT_EQ(nullptr, schemaOf(root));
    EXPECT_EQ(handRows(c.handSql, ZXSQLITE_SAMPLE_DB), sqlRowsOf(root, elementOf(c), c.columns));
}

// The hand-written rows are read once, and every case expects a leading part of them.
TEST_F(SaveRowsetAsXmlSqliteTest, SchemaDataRowNumbersAndRowLimits) {
    const Rows all = handRows(kOrdersHandSql, ZXSQLITE_SAMPLE_DB);
    // The limits below are chosen around this count: 3 and 5 cut the rows, 8 is exactly the end
    // and 100 lies beyond it. If the sample data changes, the cases must change too.
    ASSERT_EQ(8u, all.size());
    // A limit of 0 or -1 means no limit. Options left out keep their defaults, which export schema
    // and data without row numbers.
    const struct {
        ExportOptions options;
        size_t rows;
    } cases[] = {
        {{.schema = true, .data = false}, 0},
        {{.schema = false, .data = true}, 8},
        {{.rowNumbers = true}, 8},
        {{.rowLimit = 3}, 3},
        {{.schema = false, .rowNumbers = true, .rowLimit = 5}, 5},
        {{.rowLimit = 0}, 8},
        {{.rowLimit = -1}, 8},
        {{.rowLimit = 8}, 8},
        {{.rowLimit = 100}, 8},
    };
    // One rowset serves all the cases, so an export that continued from where the last one stopped
    // would fail from the second data case on.
    CComPtr<IQERowset> rowset = namedRowset(kOrdersSql, u"Orders");
    ASSERT_TRUE(rowset);
    for (const auto& c : cases) {
        const ExportOptions& o = c.options;
        // Names the options in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(testing::Message() << "schema " << o.schema << " data " << o.data
                                        << " numbers " << o.rowNumbers << " limit "
                                        << o.rowLimit);
        const XmlElement root = parseXml(exportToMemory(owner(), rowset, o));
        EXPECT_EQ(o.schema, schemaOf(root) != nullptr);
        if (o.schema) {
            EXPECT_EQ(kOrderColumns, topColumnsOf(root));
        }
        // ORDER BY id makes the first rows well defined. With limit 3 this is the orders with the
        // three lowest ids; for schema only it is empty.
        const Rows expected(all.begin(), all.begin() + ptrdiff_t(c.rows));
        EXPECT_EQ(expected, sqlRowsOf(root, "Orders", kOrderColumns));
        // The row count has already been compared above, so this loop checks just the numbering.
        // It runs zero times for the schema-only case.
        const auto rows = root.childrenNamed("Orders");
        for (size_t i = 0; i < rows.size(); ++i) {
            if (o.rowNumbers) {
                // Numbers start at 1, not 0, and count exported rows.
                EXPECT_EQ(std::to_string(i + 1), rows[i]->attribute("rowNumber"));
            } else {
                // The attribute must be absent, not merely empty.
                EXPECT_FALSE(rows[i]->hasAttribute("rowNumber"));
            }
        }
    }
}

TEST_F(SaveRowsetAsXmlSqliteTest, MemoryAStreamAndAFileHoldTheSameDocument) {
    CComPtr<IQERowset> rowset = namedRowset(
        "SELECT id, name, joined, logo FROM customers ORDER BY id", u"Customers");
    ASSERT_TRUE(rowset);
    const ExportOptions options{.rowNumbers = true};
    // This text is the reference for the other two destinations.
    const std::u16string text = exportToMemory(owner(), rowset, options);
    ASSERT_FALSE(text.empty());
    // Position 0 is what proves the absence of a byte-order mark: a mark would move the match to
    // 1.
    EXPECT_EQ(0u, text.find(u"<?xml version=\"1.0\"?>\r\n<DocumentElement>\r\n"))
        << "no byte-order mark, no encoding declared";
    const std::vector<uint8_t> utf8 = utf8Bytes(text);
    EXPECT_EQ(utf8, exportToStream(owner(), rowset, options));
    TempFolder folder;
    const std::string path = folder.file("customers.xml");
    // These arguments have to describe the same export as options above, with schema, data and row
    // numbers, no child rowsets and no limit; otherwise the byte comparison fails for the wrong
    // reason.
    SaveRowsetAsXml(owner(), rowset, true, true, true, false, 0,
                    NQLib500::SWCharString(utf16Of(path)), nullptr, nullptr);
    EXPECT_EQ(utf8, fileBytes(path));
    const std::vector<XsdColumn> columns = {
        {"id", "long"}, {"name", "string"}, {"joined", "dateTime"}, {"logo", "base64Binary"}};
    // Equal bytes alone could be equally wrong. Parsing the file once and comparing it with the
    // database vouches for all three documents.
    EXPECT_EQ(handRows("SELECT id, name, " + dateTimeSql("joined") +
                           ", logo FROM customers ORDER BY id",
                       ZXSQLITE_SAMPLE_DB),
              sqlRowsOf(parseXml(fileBytes(path)), "Customers", columns));
}

// Uses a database of its own because the names and texts needed here would disturb the sample
// tables.
TEST_F(SaveRowsetAsXmlSqliteTest, NamesAndTextsThatNeedEscapingComeBackUnchanged) {
    // Declared before the connection and the rowset, so it is destroyed after both have been
    // released.
    TempFolder folder;
    const std::string database = folder.file("escaping.sqlite");
    // The emoji and the clef need surrogate pairs in UTF-16 and four bytes in UTF-8. A parser
    // reads a literal CR LF as LF, so the carriage return survives only when written as a
    // character reference. The rows also mix NULL with an empty text, which must stay distinct.
    handExecute("CREATE TABLE \"Order Lines\" (\"Order Date\" DATE, \"2024\" INTEGER, "
                "\"a:b\" TEXT, \"x<y\" TEXT, Name TEXT);"
                "INSERT INTO \"Order Lines\" VALUES "
                "('2024-02-29', 1, 'emoji \xF0\x9F\x98\x80 and clef \xF0\x9D\x84\x9E', "
                "'a]]>b', 'Alder & Sons'),"
                "(NULL, 2, 'tab' || char(9) || 'line' || char(13) || char(10) || 'next', "
                "'<&>\"''', NULL),"
                "('1999-12-31', NULL, '', ' leading and trailing ', 'O''Brien');",
                database);
    CComPtr<IQEConnection> connection = openSqlite(database);
    // Sorting by rowid keeps the order of insertion without adding a key column to the document.
    const char sql[] = "SELECT \"Order Date\", \"2024\", \"a:b\", \"x<y\", Name "
                       "FROM \"Order Lines\" ORDER BY rowid";
    // The engine trims trailing blanks from texts by default.
    const char handSql[] = "SELECT \"Order Date\", \"2024\", \"a:b\", rtrim(\"x<y\"), Name "
                           "FROM \"Order Lines\" ORDER BY rowid";
    CComPtr<IQERowset> rowset = namedRowset(sql, u"Order Lines", connection);
    ASSERT_TRUE(rowset);
    // A name may not start with a digit, so 2024 gets a leading underscore. The colon becomes
    // _x003a_ because it would otherwise separate a namespace prefix.
    const std::vector<XsdColumn> columns = {
        {"Order_x0020_Date", "date"}, {"_2024", "long"},  {"a_x003a_b", "string"},
        {"x_x003c_y", "string"},      {"Name", "string"}};
    // The same rowset goes through the UTF-16 text and then the UTF-8 bytes, so characters outside
    // the basic plane are checked in both encodings.
    for (const bool toMemory : {true, false}) {
        SCOPED_TRACE(toMemory ? "memory" : "stream");
        const XmlElement root = toMemory ? parseXml(exportToMemory(owner(), rowset))
                                         : parseXml(exportToStream(owner(), rowset));
        EXPECT_EQ(columns, topColumnsOf(root));
        // An empty text is a value like any other, written as an empty element.
        EXPECT_EQ(handRows(handSql, database), sqlRowsOf(root, "Order_x0020_Lines", columns));
    }
}

// Nothing links the three queries by value: the child rows do not depend on the parent row, so the
// same products are expected under each customer and the same lines under each product.
TEST_F(SaveRowsetAsXmlSqliteTest, ChildRowsetsNestTheirRowsInEachParentRow) {
    const char parentSql[] = "SELECT id, name FROM customers WHERE id <= 3 ORDER BY id";
    const char childSql[] = "SELECT id, name, price FROM products WHERE id <= 2 ORDER BY id";
    const char grandchildSql[] = "SELECT quantity FROM order_lines WHERE order_id = 1 "
                                 "ORDER BY product_id";
    CComPtr<IQERowset> parent = namedRowset(parentSql, u"Customers");
    CComPtr<IQERowset> child = namedRowset(childSql, u"Products");
    CComPtr<IQERowset> grandchild = namedRowset(grandchildSql, u"Lines");
    ASSERT_TRUE(parent && child && grandchild);
    // Builds a chain of two levels, Customers, Products, Lines, not two children of one parent.
    attachChild(parent, child);
    attachChild(child, grandchild);

    const XmlElement root =
        parseXml(exportToMemory(owner(), parent, {.rowNumbers = true, .children = true}));
    const XmlElement* schema = schemaOf(root);
    ASSERT_TRUE(schema);
    // The schema lists the three rowsets side by side, parent first, although their rows are
    // nested in the data.
    ASSERT_EQ(3u, schema->children.size());
    EXPECT_EQ("Products", schema->children[1].attribute("name"));
    const std::vector<XsdColumn> parentColumns = {{"id", "long"}, {"name", "string"}};
    // Customers already uses id and name, so the child's columns of those names get the suffix _2.
    // price has no namesake and stays as it is.
    const std::vector<XsdColumn> childColumns = {
        {"id_2", "long"}, {"name_2", "string"}, {"price", "double"}};
    const std::vector<XsdColumn> grandchildColumns = {{"quantity", "long"}};
    EXPECT_EQ(parentColumns, topColumnsOf(root));
    EXPECT_EQ(childColumns, xsdColumnsOf(schema->children[1]));
    EXPECT_EQ(grandchildColumns, xsdColumnsOf(schema->children[2]));

    // The last argument names the nested row elements, which stand among the column elements of a
    // customer but are not columns.
    EXPECT_EQ(handRows(parentSql, ZXSQLITE_SAMPLE_DB),
              sqlRowsOf(root, "Customers", parentColumns, {"Products"}));
    const Rows childRows = handRows(childSql, ZXSQLITE_SAMPLE_DB);
    const Rows grandchildRows = handRows(grandchildSql, ZXSQLITE_SAMPLE_DB);
    const auto customers = root.childrenNamed("Customers");
    // Makes sure the loop below really checks something.
    ASSERT_EQ(3u, customers.size());
    for (const XmlElement* customer : customers) {
        // Holds for the second and third customer only if the child rowset is read from its first
        // row again for each parent row.
        EXPECT_EQ(childRows, sqlRowsOf(*customer, "Products", childColumns, {"Lines"}));
        const auto products = customer->childrenNamed("Products");
        for (size_t i = 0; i < products.size(); ++i) {
            // Numbering restarts under each parent row: every customer has products 1 and 2, not 1
            // to 6 across the document.
            EXPECT_EQ(std::to_string(i + 1), products[i]->attribute("rowNumber"));
            EXPECT_EQ(grandchildRows, sqlRowsOf(*products[i], "Lines", grandchildColumns));
            const auto lines = products[i]->childrenNamed("Lines");
            for (size_t j = 0; j < lines.size(); ++j)
                EXPECT_EQ(std::to_string(j + 1), lines[j]->attribute("rowNumber"));
        }
    }
}

TEST_F(SaveRowsetAsXmlSqliteTest, XmlAndWriteXmlExportThroughEncapsulate) {
    CComPtr<IQERowset> rowset = namedRowset(kOrdersSql, u"Orders");
    CComPtr<IQERowset> child =
        namedRowset("SELECT id, name FROM products WHERE id <= 2 ORDER BY id", u"Products");
    ASSERT_TRUE(rowset && child);
    // With a child attached, the cases without the child option also prove that its rows are left
    // out.
    attachChild(rowset, child);
    // With neither schema nor data requested, both are exported: see option 0 and the case with
    // child rowsets alone. As soon as one of them is named, the other is omitted.
    const struct {
        uint32_t xmlOptions;
        LONG rows;
        ExportOptions expected;
    } cases[] = {
        {0, 0, {}},
        {QERowsetXml_IncludeSchema, 0, {.schema = true, .data = false}},
        {QERowsetXml_IncludeData, 0, {.schema = false}},
        {QERowsetXml_IncludeData | QERowsetXml_IncludeRowNumbers, 3,
         {.schema = false, .rowNumbers = true, .rowLimit = 3}},
        {15, -1, {.rowNumbers = true, .children = true}},
        {QERowsetXml_IncludeChildRowsets, 2, {.children = true, .rowLimit = 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xmlOptions);
        // Fresh for each case, so get_Xml receives an empty out pointer and no earlier text is
        // leaked.
        CComBSTR xml;
        ASSERT_EQ(S_OK, rowset->get_Xml(QERowsetXmlOptionEnum(c.xmlOptions), c.rows, &xml))
            << utf8Of(takeRaised().message);
        // The property must give exactly what the direct export gives, so the content needs no
        // parsing here.
        EXPECT_EQ(exportToMemory(owner(), rowset, c.expected), std::u16string(xml));
    }
    // Twice in a row the same document: the export starts at the first row each time.
    CComBSTR first;
    CComBSTR second;
    ASSERT_EQ(S_OK, rowset->get_Xml(QERowsetXml_IncludeData, 0, &first));
    ASSERT_EQ(S_OK, rowset->get_Xml(QERowsetXml_IncludeData, 0, &second));
    EXPECT_EQ(std::u16string(first), std::u16string(second));

    // WriteXml overwrites an existing file even when asked not to.
    TempFolder folder;
    const std::string path = folder.file("orders.xml");
    {
        // The inner block closes the file before WriteXml opens it. The long filler reveals a file
        // that was written over but not truncated, because its remaining x's would follow a
        // shorter document.
        std::ofstream old(path);
        old << std::string(100000, 'x');
    }
    EXPECT_EQ(S_OK, rowset->WriteXml(CComBSTR(utf16Of(path).c_str()), VARIANT_FALSE,
                                     QERowsetXmlOptionEnum(15), 0))
        << utf8Of(takeRaised().message);
    EXPECT_EQ(utf8Bytes(exportToMemory(owner(), rowset, {.rowNumbers = true, .children = true})),
              fileBytes(path));

    // Encapsulate itself to an IStream.
    CComPtr<MemoryIStream> stream;
    // Attach takes over the reference from create() without adding one, so the smart pointer's
    // release balances it.
    stream.Attach(MemoryIStream::create());
    // The cast selects the variant's IUnknown form, which is how Encapsulate is handed the stream.
    CComVariant destination(static_cast<IUnknown*>(stream.p));
    EXPECT_EQ(S_OK, rowset->Encapsulate(destination, QESaveFormat_Xml, 4,
                                        QEEncapsulateRowsetOptionEnum(
                                            QEEncapsulateRowset_IncludeData |
                                            QEEncapsulateRowset_DynamicXmlSchema),
                                        nullptr))
        << utf8Of(takeRaised().message);
    // The dynamic-schema flag does not add a schema to the document, and the attached child stays
    // out because no option asks for it. The 4 passed above is the row limit.
    EXPECT_EQ(exportToStream(owner(), rowset, {.schema = false, .rowLimit = 4}), stream->bytes);
}

TEST_F(SaveRowsetAsXmlSqliteTest, XmlFailuresLeaveNoText) {
    // XML 1.0 has no way to write character 1, not even as a character reference, so the export
    // has to fail rather than escape it.
    CComPtr<IQERowset> unwritable = namedRowset("SELECT 'a' || char(1) AS text", u"Bad");
    ASSERT_TRUE(unwritable);
    // Used for both failing calls. Each is expected to leave it null, so there is no text to free.
    BSTR xml = nullptr;
    EXPECT_EQ(E_INVALIDARG, unwritable->get_Xml(QERowsetXml_IncludeData, 0, &xml))
        << "a text XML cannot carry";
    EXPECT_EQ(nullptr, xml);
    // Takes this error away before the next failure, whose message is checked below.
    takeRaised();

    CComPtr<IQERowset> closed = namedRowset(kOrdersSql, u"Orders");
    ASSERT_TRUE(closed);
    // Closing leaves the object alive, so the calls below reach it and are refused by its state.
    ASSERT_EQ(S_OK, closed->Close());
    EXPECT_EQ(E_FAIL, closed->get_Xml(QERowsetXml_IncludeData, 0, &xml));
    EXPECT_EQ(nullptr, xml);
    const Raised raised = takeRaised();
    EXPECT_EQ(u"This operation is not valid for a closed rowset.", raised.message);
    TempFolder folder;
    // Overwriting is allowed and the folder is new, so the closed rowset is the reason for the
    // failure.
    EXPECT_EQ(E_FAIL, closed->WriteXml(CComBSTR(utf16Of(folder.file("x.xml")).c_str()),
                                       VARIANT_TRUE, QERowsetXml_IncludeData, 0));
    takeRaised();
}

} // namespace
