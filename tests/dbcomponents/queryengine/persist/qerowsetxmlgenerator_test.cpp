// The rowset XML export over rowsets in memory: the exact document of a small rowset in both
// encodings, row limits, row numbers, child rowsets nested per parent row, element names made
// valid and unique, the schema types and value texts of every value type, the export moving to
// the first row, and its failures.
#include "rowsetxmltesting.h"
#include "sessiontesting.h"
#include "tempfolder.h"

#include "qepersisterrors.h"
#include "qerowsetbase.h"

#include "win/vardecimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;
using ::testing::_;
using ::testing::Return;

// The helpers build their rowsets in memory under owner(), so a test knows the exact values it
// should find again. Layout is checked against whole texts; the other checks work on the parsed
// tree and do not depend on indentation or line ends.
class RowsetXmlGeneratorTest : public SessionTest {
protected:
    // A rowset of count rows with the columns Id (int32, 1 to count) and Label ("row n").
    MemoryRowsetPtr numbered(const std::u16string& name, int count) {
        // With a count of 0 this stays empty while the two columns are still declared, which gives
        // a rowset that has a schema but no rows.
        std::vector<MemoryRowset::Row> rows;
        // Id equals the row's position counted from 1, so a list of Ids shows which rows were
        // exported, in what order, and whether the export began at the first one.
        for (int i = 1; i <= count; ++i)
            rows.push_back({CComVariant(int32_t(i)),
                            CComVariant(utf16Of("row " + std::to_string(i)).c_str())});
        return MemoryRowset::make(owner(), name,
                                  {{u"Id", QEInt32sValue}, {u"Label", QEStringValue}}, rows);
    }
    // "Orders": Order ID (int32) and Amount (double), two rows, the second without an amount.
    MemoryRowsetPtr orders() {
        // The space in "Order ID" forces an escaped element name, and the empty variant in the
        // second row forces a left-out element. Both effects appear in kGolden.
        return MemoryRowset::make(owner(), u"Orders",
                                  {{u"Order ID", QEInt32sValue}, {u"Amount", QENumberValue}},
                                  {{CComVariant(int32_t(1)), CComVariant(12.5)},
                                   {CComVariant(int32_t(2)), CComVariant()}});
    }
    // The tests lean on the defaults of ExportOptions: schema and data are written, while row
    // numbers, child rowsets and a row limit are off. A changed default would alter what many of
    // the checks here mean.
    XmlElement exported(IQERowset* rowset, const ExportOptions& options = {}) {
        return parseXml(exportToMemory(owner(), rowset, options));
    }
    // The values of the Id column (of that element name) of the rows named element under parent.
    static std::vector<std::string> ids(const XmlElement& parent, const std::string& element,
                                        const std::string& idElement = "Id") {
        // Values are gathered in document order, and a row without the element adds nothing.
        // Comparing the whole list therefore checks count, order and content at once.
        std::vector<std::string> found;
        for (const XmlElement* row : parent.childrenNamed(element))
            for (const XmlElement* id : row->childrenNamed(idElement))
                found.push_back(id->text);
        return found;
    }
};

// One literal serves both encodings because it is plain ASCII: widened for the UTF-16 text, taken
// byte by byte for UTF-8. Lines end in CR LF and the declaration names no encoding. A space
// becomes _x0020_, and 12.5 is written as 1.2500000000000000E+01, with 17 significant digits. The
// second row has no Amount element, which the schema permits through minOccurs="0".
const char kGolden[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<DocumentElement>\r\n"
    "  <xsd:schema targetNamespace=\"\" xmlns=\"\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
    "    <xsd:element name=\"Orders\">\r\n"
    "      <xsd:complexType>\r\n"
    "        <xsd:sequence>\r\n"
    "          <xsd:element name=\"Order_x0020_ID\" minOccurs=\"0\" type=\"xsd:int\"/>\r\n"
    "          <xsd:element name=\"Amount\" minOccurs=\"0\" type=\"xsd:double\"/>\r\n"
    "        </xsd:sequence>\r\n"
    "      </xsd:complexType>\r\n"
    "    </xsd:element>\r\n"
    "  </xsd:schema>\r\n"
    "  <Orders>\r\n"
    "    <Order_x0020_ID>1</Order_x0020_ID>\r\n"
    "    <Amount>1.2500000000000000E+01</Amount>\r\n"
    "  </Orders>\r\n"
    "  <Orders>\r\n"
    "    <Order_x0020_ID>2</Order_x0020_ID>\r\n"
    "  </Orders>\r\n"
    "</DocumentElement>\r\n";

TEST_F(RowsetXmlGeneratorTest, AGoldenExportInUtf16InMemoryAndUtf8InAFileOrStream) {
    MemoryRowsetPtr rowset = orders();
    // Memory exports come back as UTF-16 text, so the golden literal is widened before the
    // comparison.
    const std::u16string golden = utf16Of(kGolden);
    EXPECT_EQ(golden, exportToMemory(owner(), faceOf(rowset)));

    // The array includes its terminating zero, which sizeof counts. Taking one off keeps that byte
    // out of the expected document.
    const std::vector<uint8_t> utf8(kGolden, kGolden + sizeof kGolden - 1);
    EXPECT_EQ(utf8, exportToStream(owner(), faceOf(rowset)));
    TempFolder folder;
    const std::string path = folder.file("orders.xml");
    {
        // The inner block closes the stream, so the old content is on disk before the export opens
        // the same path. The 5000 characters are longer than the golden document; if the file were
        // not truncated, a tail of x would remain and the comparison would fail.
        std::ofstream old(path);
        old << std::string(5000, 'x');
    }
    // The arguments after the rowset are schema, data, row numbers, child rowsets, row limit, file
    // name, stream and memory result. The four booleans stand side by side, so a swapped pair
    // would still compile.
    SaveRowsetAsXml(owner(), faceOf(rowset), true, true, false, false, 0,
                    NQLib500::SWCharString(utf16Of(path)), nullptr, nullptr);
    EXPECT_EQ(utf8, fileBytes(path)) << "an existing file is overwritten";

    // The file is chosen over the stream, the stream over memory.
    CComPtr<MemoryIStream> stream;
    // Attach takes over the reference that create() hands out without adding another, so the smart
    // pointer's release frees the stream.
    stream.Attach(MemoryIStream::create());
    CComVariant memory;
    // All three destinations are offered at once. The stream and the variant must stay untouched,
    // which the checks for no bytes and VT_EMPTY show.
    SaveRowsetAsXml(owner(), faceOf(rowset), true, true, false, false, 0,
                    NQLib500::SWCharString(utf16Of(folder.file("first.xml"))), stream, &memory);
    EXPECT_EQ(utf8, fileBytes(folder.file("first.xml")));
    EXPECT_TRUE(stream->bytes.empty());
    EXPECT_EQ(VT_EMPTY, memory.vt);
    // An empty file name counts as no file, so the choice falls to the stream and the variant
    // remains empty again.
    SaveRowsetAsXml(owner(), faceOf(rowset), true, true, false, false, 0, {}, stream, &memory);
    EXPECT_EQ(utf8, stream->bytes);
    EXPECT_EQ(VT_EMPTY, memory.vt);
}

TEST_F(RowsetXmlGeneratorTest, SchemaOnlyDataOnlyAndAnEmptyRowset) {
    MemoryRowsetPtr rowset = orders();
    // The root element is still written around the schema, which is why the check looks at the
    // names of the root's children.
    const XmlElement schemaOnly = exported(faceOf(rowset), {.schema = true, .data = false});
    EXPECT_EQ((std::vector<std::string>{"xsd:schema"}), schemaOnly.childNames());
    EXPECT_EQ((std::vector<XsdColumn>{{"Order_x0020_ID", "int"}, {"Amount", "double"}}),
              topColumnsOf(schemaOnly));
    const XmlElement dataOnly = exported(faceOf(rowset), {.schema = false, .data = true});
    EXPECT_EQ((std::vector<std::string>{"Orders", "Orders"}), dataOnly.childNames());

    // The columns exist without rows, so the data-only document shrinks to its root element while
    // the later export with a schema still declares Id and Label.
    MemoryRowsetPtr empty = numbered(u"Empty", 0);
    EXPECT_EQ(u"<?xml version=\"1.0\"?>\r\n<DocumentElement>\r\n</DocumentElement>\r\n",
              exportToMemory(owner(), faceOf(empty), {.schema = false, .data = true}));
    EXPECT_FALSE(takeRaised().present) << "the empty rowset's move leaves no error behind";
    const XmlElement emptyWithSchema = exported(faceOf(empty));
    EXPECT_EQ((std::vector<std::string>{"xsd:schema"}), emptyWithSchema.childNames());
    EXPECT_EQ((std::vector<XsdColumn>{{"Id", "int"}, {"Label", "string"}}),
              topColumnsOf(emptyWithSchema));
    // Neither schema nor data: nothing at all, which comes back as no text.
    CComVariant memory;
    // Not even the XML declaration or the root element is written here, unlike the data-only
    // export of an empty rowset, which keeps both.
    SaveRowsetAsXml(owner(), faceOf(rowset), false, false, false, false, 0, {}, nullptr,
                    &memory);
    EXPECT_EQ(VT_EMPTY, memory.vt);
}

TEST_F(RowsetXmlGeneratorTest, TheRowLimitAppliesToTheTopRowsetOnly) {
    MemoryRowsetPtr rowset = numbered(u"Ten", 10);
    // Zero and negative limits mean no limit, and a limit above the row count gives all 10 rows.
    // One rowset serves the whole table without being reset, which works because an export goes
    // back to the first row itself.
    const struct {
        int32_t limit;
        size_t rows;
    } cases[] = {{5, 5}, {0, 10}, {-1, 10}, {1, 1}, {10, 10}, {11, 10}};
    for (const auto& c : cases) {
        const XmlElement root = exported(faceOf(rowset), {.rowLimit = c.limit});
        EXPECT_EQ(c.rows, root.childrenNamed("Ten").size()) << c.limit;
    }

    MemoryRowsetPtr parent = numbered(u"Parent", 3);
    MemoryRowsetPtr child = numbered(u"Child", 4);
    attachChild(faceOf(parent), faceOf(child));
    // A limit of 2 leaves 2 of the 3 parent rows, yet all 4 child rows appear under both of them.
    // The child's column is called Id_2 although no schema is written, because the parent's Id has
    // already taken the plain name.
    const XmlElement root =
        exported(faceOf(parent), {.schema = false, .children = true, .rowLimit = 2});
    const auto parents = root.childrenNamed("Parent");
    ASSERT_EQ(2u, parents.size());
    for (const XmlElement* row : parents)
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), ids(*row, "Child", "Id_2"));
}

TEST_F(RowsetXmlGeneratorTest, RowNumbersCountFromOneAndRestartUnderEachParentRow) {
    MemoryRowsetPtr parent = numbered(u"Parent", 3);
    MemoryRowsetPtr child = numbered(u"Child", 2);
    attachChild(faceOf(parent), faceOf(child));
    const XmlElement root = exported(faceOf(parent), {.rowNumbers = true, .children = true});

    const XmlElement* schema = schemaOf(root);
    ASSERT_TRUE(schema);
    // The top rowset's element, then the child's named type; each declares the attribute.
    ASSERT_EQ((std::vector<std::string>{"xsd:element", "xsd:complexType"}),
              schema->childNames());
    // The two types sit at different depths. The parent's is an unnamed complexType inside its
    // xsd:element, so one more level is stepped through, whereas the child's is a named
    // complexType directly under the schema.
    const XmlElement& top = schema->children[0].children.at(0);
    const XmlElement& childType = schema->children[1];
    EXPECT_EQ("Child", childType.attribute("name"));
    // XSD wants attribute declarations after the content model, so the sequence has to come first
    // and the attribute second.
    for (const XmlElement* type : {&top, &childType}) {
        ASSERT_EQ((std::vector<std::string>{"xsd:sequence", "xsd:attribute"}),
                  type->childNames());
        EXPECT_EQ("rowNumber", type->children[1].attribute("name"));
        EXPECT_EQ("xsd:unsignedInt", type->children[1].attribute("type"));
    }
    EXPECT_EQ((std::vector<XsdColumn>{{"Id_2", "int"}, {"Label_2", "string"}}),
              xsdColumnsOf(childType))
        << "the child's columns are other objects with the same names";

    const auto parents = root.childrenNamed("Parent");
    ASSERT_EQ(3u, parents.size());
    // The parent's number comes from its own position, so the child rows written in between must
    // not advance it.
    for (size_t i = 0; i < parents.size(); ++i) {
        EXPECT_EQ(std::to_string(i + 1), parents[i]->attribute("rowNumber"));
        EXPECT_EQ((std::vector<std::string>{"Id", "Label", "Child", "Child"}),
                  parents[i]->childNames());
        const auto children = parents[i]->childrenNamed("Child");
        // Starting again at j + 1 for each parent row shows that the child's counter is not
        // carried over: the numbers run 1, 2 under all three parents and not 1 to 6.
        for (size_t j = 0; j < children.size(); ++j) {
            EXPECT_EQ(std::to_string(j + 1), children[j]->attribute("rowNumber"));
            EXPECT_EQ((std::vector<std::string>{"Id_2", "Label_2"}), children[j]->childNames());
        }
    }
    // The two counters are read before the next export with child rowsets, which would go through
    // the child again. With 3 parent rows, one column request and 3 first reads show that the
    // columns are kept while the rows are read anew.
    EXPECT_EQ(1, child->columnsRequests) << "a child's columns are taken once per export";
    EXPECT_EQ(3, child->firstReads) << "the child is read from its first row per parent row";

    // Without row numbers there is neither the attribute nor its declaration.
    const XmlElement plain = exported(faceOf(parent), {.children = true});
    EXPECT_FALSE(plain.childrenNamed("Parent").front()->hasAttribute("rowNumber"));
    EXPECT_EQ(std::vector<std::string>{"xsd:sequence"},
              schemaOf(plain)->children[1].childNames());
}

TEST_F(RowsetXmlGeneratorTest, ChildRowsetsNestOnlyWhenAskedAndFollowTheParentsDeclaration) {
    MemoryRowsetPtr parent = numbered(u"Customers", 2);
    MemoryRowsetPtr orders = numbered(u"Orders", 2);
    MemoryRowsetPtr lines = numbered(u"Lines", 1);
    MemoryRowsetPtr notes = numbered(u"Notes", 0);
    // The tree is Customers with Orders and Notes below it, and Lines below Orders. Level by level
    // the types would come as Orders, Notes, Lines; depth first they come as Orders, Lines, Notes,
    // so the order tells the two walks apart.
    attachChild(faceOf(parent), faceOf(orders));
    attachChild(faceOf(orders), faceOf(lines));
    attachChild(faceOf(parent), faceOf(notes));

    const XmlElement root = exported(faceOf(parent), {.children = true});
    const XmlElement* schema = schemaOf(root);
    ASSERT_TRUE(schema);
    // Notes has no rows but still gets its type, so the schema describes the attached rowsets and
    // not just those that wrote data.
    ASSERT_EQ(4u, schema->children.size());
    EXPECT_EQ("Customers", schema->children[0].attribute("name"));
    // Depth first, in collection order: each child type right after its parent's.
    EXPECT_EQ("Orders", schema->children[1].attribute("name"));
    EXPECT_EQ("Lines", schema->children[2].attribute("name"));
    EXPECT_EQ("Notes", schema->children[3].attribute("name"));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ("xsd:complexType", schema->children[i].name);

    const auto customers = root.childrenNamed("Customers");
    ASSERT_EQ(2u, customers.size());
    for (const XmlElement* customer : customers) {
        EXPECT_EQ((std::vector<std::string>{"Id", "Label", "Orders", "Orders"}),
                  customer->childNames())
            << "an empty child rowset writes nothing";
        for (const XmlElement* order : customer->childrenNamed("Orders"))
            EXPECT_EQ((std::vector<std::string>{"Id_2", "Label_2", "Lines"}), order->childNames());
    }

    // With child rowsets off, the attached ones leave no trace in either half: the schema holds
    // the one top element, and the rows hold only their own columns.
    const XmlElement flat = exported(faceOf(parent));
    EXPECT_EQ(1u, schemaOf(flat)->children.size());
    EXPECT_EQ((std::vector<std::string>{"Id", "Label"}),
              flat.childrenNamed("Customers").front()->childNames());
}

TEST_F(RowsetXmlGeneratorTest, ElementNamesAreValidAndUniqueInTheDocument) {
    // Names are claimed in the order root, rowset, then columns from left to right, and a taken
    // name gets the next free number. For the rowset "DocumentElement" the root already has that
    // name, so the rowset becomes DocumentElement_2 and its column DocumentElement_3. An empty
    // rowset name becomes Rowset and an empty column name "_". A leading digit gets an underscore
    // in front, as in _2024, while a colon is escaped as _x003a_.
    const struct {
        std::u16string rowset;
        std::vector<std::u16string> columns;
        std::string rowsetElement;
        std::vector<std::string> columnElements;
    } cases[] = {
        {u"T", {u"Name", u"Name"}, "T", {"Name", "Name_2"}},
        {u"", {u"Id"}, "Rowset", {"Id"}},
        {u"Order Lines", {u"Order Date", u"2024", u"a:b", u"", u"é-ok.1"},
         "Order_x0020_Lines",
         {"Order_x0020_Date", "_2024", "a_x003a_b", "_", "é-ok.1"}},
        {u"DocumentElement", {u"DocumentElement", u"Rowset"}, "DocumentElement_2",
         {"DocumentElement_3", "Rowset"}},
        {u"Same", {u"Same", u"x<y"}, "Same", {"Same_2", "x_x003c_y"}},
    };
    for (const auto& c : cases) {
        std::vector<MemoryRowset::ColumnShape> shapes;
        MemoryRowset::Row row;
        for (const std::u16string& column : c.columns) {
            shapes.push_back({column, QEInt32sValue});
            // The size is read before the value is added, so the columns hold 1, 2, 3 and so on.
            row.push_back(CComVariant(int32_t(row.size() + 1)));
        }
        // The row is written twice to show that a suffix belongs to the column: the second row
        // must repeat Name_2 and not move on to Name_3.
        MemoryRowsetPtr rowset = MemoryRowset::make(owner(), c.rowset, shapes, {row, row});
        // Names are checked with and without a schema because rows must use the same names in both
        // cases; working them out only while the schema is written would break data-only exports.
        for (const bool schema : {true, false}) {
            const XmlElement root = exported(faceOf(rowset), {.schema = schema});
            std::vector<XsdColumn> expected;
            for (const std::string& name : c.columnElements)
                expected.push_back({name, "int"});
            if (schema) {
                EXPECT_EQ(c.rowsetElement, schemaOf(root)->children.at(0).attribute("name"));
                EXPECT_EQ(expected, topColumnsOf(root)) << c.rowsetElement;
            }
            const auto rows = root.childrenNamed(c.rowsetElement);
            ASSERT_EQ(2u, rows.size()) << c.rowsetElement;
            for (const XmlElement* written : rows)
                EXPECT_EQ(c.columnElements, written->childNames()) << c.rowsetElement;
        }
    }
}

TEST_F(RowsetXmlGeneratorTest, EveryValueTypeHasItsSchemaTypeAndText) {
    DECIMAL decimal{};
    // A negative value with four decimals shows that sign and scale both survive into the text.
    VarDecFromR8(-1234.5678, &decimal);
    CComVariant decimalValue;
    // The decimal covers the type field: the type goes in after it.
    decimalValue.decVal = decimal;
    decimalValue.vt = VT_DECIMAL;
    // The variant takes over this array once type and pointer are set, and its destructor frees
    // it. The bytes 01 02 FE give "AQL+" and the last byte FF gives "/w==", so the expected text
    // covers both special Base64 characters and the padding.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
    std::memcpy(bytes->pvData, "\x01\x02\xFE\xFF", 4);
    CComVariant blob;
    blob.vt = VT_ARRAY | VT_UI1;
    blob.parray = bytes;
    // 2024-02-29 10:20:30.5 as an OLE date.
    const double when = 45351.0 + (10 * 3600 + 20 * 60 + 30.5) / 86400.0;
    // One value with both a day and a time feeds three column types, so the date column has to
    // drop the time, the time column has to drop the day, and the half second must appear as ".5".
    CComVariant date;
    date.vt = VT_DATE;
    date.date = when;
    CComVariant currency;
    currency.vt = VT_CY;
    // VT_CY holds ten-thousandths, so -123400 stands for -12.3400, and the export drops the
    // trailing zeros to give -12.34.
    currency.cyVal.int64 = -123400;
    const struct {
        // The column's type picks the schema type and the form of the text, whatever the variant
        // holds: an int32 variant serves as byte, short or unsignedShort here. The value
        // 4000000000 does not fit an int32, so it travels in an int64.
        QEValueTypeEnum type;
        CComVariant value;
        std::string xsd;
        // This is the text after parsing, so markup characters stand unescaped. The double 0.1
        // reads 1.0000000000000001E-01 because 17 significant digits are enough to restore any
        // double exactly.
        std::string text;
    } cases[] = {
        {QEInt8sValue, CComVariant(int32_t(-8)), "byte", "-8"},
        {QEInt8uValue, CComVariant(int32_t(200)), "unsignedByte", "200"},
        {QEInt16sValue, CComVariant(int32_t(-300)), "short", "-300"},
        {QEInt16uValue, CComVariant(int32_t(60000)), "unsignedShort", "60000"},
        {QEInt32sValue, CComVariant(int32_t(-70000)), "int", "-70000"},
        {QEInt32uValue, CComVariant(int64_t(4000000000)), "unsignedInt", "4000000000"},
        {QEInt64sValue, CComVariant(int64_t(-9000000000)), "long", "-9000000000"},
        {QEInt64uValue, CComVariant(int64_t(9000000000)), "unsignedLong", "9000000000"},
        {QENumberValue, CComVariant(0.1), "double", "1.0000000000000001E-01"},
        {QECurrencyValue, currency, "decimal", "-12.34"},
        {QEDecimalValue, decimalValue, "decimal", "-1234.5678"},
        {QEBooleanValue, CComVariant(true), "boolean", "true"},
        {QEBooleanValue, CComVariant(false), "boolean", "false"},
        {QEDateValue, date, "date", "2024-02-29"},
        {QETimeValue, date, "time", "10:20:30.5"},
        {QEDatetimeValue, date, "dateTime", "2024-02-29T10:20:30.5"},
        {QEStringValue, CComVariant(u"a<b & \"c\" ]]> d"), "string", "a<b & \"c\" ]]> d"},
        {QEMemoValue, CComVariant(u"line 1\r\nline 2 \U0001F600"), "string",
         "line 1\r\nline 2 \xF0\x9F\x98\x80"},
        {QEBlobValue, blob, "base64Binary", "AQL+/w=="},
    };
    for (const auto& c : cases) {
        MemoryRowsetPtr rowset = MemoryRowset::make(owner(), u"Values", {{u"V", c.type}},
                                                    {{c.value}, {CComVariant()}});
        // The raw text is kept beside the parsed tree, because the UTF-8 check at the end of the
        // loop compares the complete document and not just its values.
        const std::u16string text = exportToMemory(owner(), faceOf(rowset));
        const XmlElement root = parseXml(text);
        EXPECT_EQ((std::vector<XsdColumn>{{"V", c.xsd}}), topColumnsOf(root)) << c.xsd;
        const auto rows = root.childrenNamed("Values");
        ASSERT_EQ(2u, rows.size()) << c.xsd;
        // An assertion is needed here, since the next check indexes the first child and would read
        // past the end if the value had not been written.
        ASSERT_EQ(1u, rows[0]->children.size()) << c.xsd;
        EXPECT_EQ(c.text, rows[0]->children[0].text) << c.xsd;
        EXPECT_TRUE(rows[1]->children.empty()) << "a null value writes no element";
        // The same document in UTF-8 through a stream.
        EXPECT_EQ(utf8Bytes(text), exportToStream(owner(), faceOf(rowset))) << c.xsd;
    }
}

TEST_F(RowsetXmlGeneratorTest, TheExportStartsAtTheFirstRowWhereverTheRowsetStands) {
    MemoryRowsetPtr rowset = numbered(u"Rows", 4);
    // One MoveFirst and two MoveNext leave the rowset on its third row, so an export from the
    // current row would give just 3 and 4.
    ASSERT_EQ(S_OK, faceOf(rowset)->MoveFirst());
    ASSERT_EQ(S_OK, faceOf(rowset)->MoveNext());
    ASSERT_EQ(S_OK, faceOf(rowset)->MoveNext());
    const XmlElement root = exported(faceOf(rowset), {.schema = false});
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), ids(root, "Rows"));
    // Standing at its end afterwards, it exports all of its rows again.
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    EXPECT_EQ(S_OK, faceOf(rowset)->get_EOF(&atEnd));
    EXPECT_EQ(VARIANT_TRUE, atEnd);
    // Both calls begin with the rowset at its end, the second because of the first. Equal texts
    // show that an export depends on nothing left behind by the one before.
    EXPECT_EQ(exportToMemory(owner(), faceOf(rowset)), exportToMemory(owner(), faceOf(rowset)));
    // With a row limit the rowset stays on the first row not written.
    exportToMemory(owner(), faceOf(rowset), {.rowLimit = 2});
    // Positions count from 1: rows 1 and 2 were written, and the rowset then moved on to row 3
    // without reading further.
    EXPECT_EQ(3, rowset->getPosition());
}

TEST_F(RowsetXmlGeneratorTest, FailuresPassAndLeaveTheMemoryResultEmpty) {
    MemoryRowsetPtr rowset = orders();
    CComVariant memory;
    EXPECT_EQ(E_INVALIDARG, exportFailure([&] {
                  SaveRowsetAsXml(owner(), nullptr, true, true, false, false, 0, {}, nullptr,
                                  &memory);
              }));
    // The exception is caught directly because its message resource is checked as well as its
    // HRESULT. ADD_FAILURE reports the case where nothing is thrown.
    try {
        SaveRowsetAsXml(owner(), faceOf(rowset), true, true, false, false, 0, {}, nullptr,
                        nullptr);
        ADD_FAILURE() << "no destination";
    } catch (const QEException& failure) {
        EXPECT_EQ(kQENoDestination, failure.hr);
        EXPECT_EQ(227u, failure.resId);
    }

    // A new variant is used for each call, so a leftover from an earlier export cannot hide a
    // result that was filled before the failure. The helper checks that the variant is empty and
    // hands back the HRESULT.
    const auto failsWith = [&](MemoryRowsetPtr& failing, const ExportOptions& options = {}) {
        CComVariant result;
        const HRESULT hr = exportFailure([&] {
            SaveRowsetAsXml(owner(), faceOf(failing), options.schema, options.data,
                            options.rowNumbers, options.children, options.rowLimit, {}, nullptr,
                            &result);
        });
        EXPECT_EQ(VT_EMPTY, result.vt) << "a failed export leaves the memory result empty";
        return hr;
    };
    rowset->columnsFailure = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, failsWith(rowset));
    // The columns are needed for the element names of the data too, so the same failure must pass
    // when no schema is wanted.
    EXPECT_EQ(E_ACCESSDENIED, failsWith(rowset, {.schema = false}));
    // The rowset is used again for the stream failure at the end, which would otherwise stop at
    // the columns before anything was written.
    rowset->columnsFailure = S_OK;

    MemoryRowsetPtr unnamed = orders();
    // The columns themselves can be fetched here; it is asking one of them for its name that
    // fails, and that HRESULT must come through unchanged.
    ON_CALL(unnamed->fieldAt(1), get_Name(_)).WillByDefault(Return(E_OUTOFMEMORY));
    EXPECT_EQ(E_OUTOFMEMORY, failsWith(unnamed));

    MemoryRowsetPtr untyped =
        MemoryRowset::make(owner(), u"T", {{u"V", QEUnknownValue}}, {{CComVariant(1)}});
    EXPECT_EQ(E_UNEXPECTED, failsWith(untyped)) << "a type without an XSD name";
    // XML 1.0 does not allow U+0001 even as a character reference, so escaping cannot help and the
    // export has to fail.
    MemoryRowsetPtr badValue = MemoryRowset::make(owner(), u"T", {{u"V", QEStringValue}},
                                                  {{CComVariant(u"\x01")}});
    EXPECT_EQ(E_INVALIDARG, failsWith(badValue)) << "a text XML cannot carry";

    MemoryRowsetPtr valueless = orders();
    // Without a fetch function the rowset cannot supply values. The schema is turned off so that
    // the failure comes from the data alone.
    valueless->fetch = nullptr;
    EXPECT_EQ(E_UNEXPECTED, failsWith(valueless, {.schema = false})) << "the value's failure";

    // A stream that fails its writes: the failure passes.
    CComPtr<MemoryIStream> stream;
    stream.Attach(MemoryIStream::create());
    // The very first call on the stream fails, and it is the sole destination, so its HRESULT must
    // reach the caller without being replaced by a general one.
    stream->failAtCall = 1;
    stream->failure = STG_E_MEDIUMFULL;
    EXPECT_EQ(STG_E_MEDIUMFULL, exportFailure([&] {
                  SaveRowsetAsXml(owner(), faceOf(rowset), true, true, false, false, 0, {},
                                  stream, nullptr);
              }));
}

// Xml and WriteXml hand the export to Encapsulate: a rowset that records what reaches it.
class EncapsulateRecorder : public MemoryRowset {
public:
    // The recorder exports nothing: it notes its arguments, fills the output if there is one, and
    // then returns the chosen answer. It fills the output even when that answer is a failure,
    // which makes it possible to check that a caller does not pass such text on.
    HRESULT STDMETHODCALLTYPE Encapsulate(VARIANT destination, QESaveFormatEnum saveFormat,
                                          LONG nRows, QEEncapsulateRowsetOptionEnum options,
                                          VARIANT* pEncapData) override {
        // The variant type is kept beside the text because an absent destination and an empty
        // string would both be recorded as u"".
        calls.push_back({destination.vt == VT_BSTR ? std::u16string(destination.bstrVal) : u"",
                         destination.vt, saveFormat, nRows, uint32_t(options),
                         pEncapData != nullptr});
        if (pEncapData) {
            pEncapData->vt = VT_BSTR;
            pEncapData->bstrVal = SysAllocString(u"<x/>");
        }
        return answer;
    }
    // The defaulted comparison lets a test compare the whole list of calls at once, including
    // their number and order. Options are kept as a plain number, so added or removed bits show
    // up.
    struct Call {
        std::u16string destination;
        VARTYPE destinationType;
        QESaveFormatEnum format;
        LONG rows;
        uint32_t options;
        bool memory;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    HRESULT answer = S_OK;
};

TEST_F(RowsetXmlGeneratorTest, XmlAndWriteXmlAskEncapsulateForTheExport) {
    // CreateInstance returns an object without a reference. The smart pointer below takes the
    // first one and deletes the object when it goes, so face is valid only as long as recorder
    // lives.
    CComObject<EncapsulateRecorder>* made = nullptr;
    ASSERT_EQ(S_OK, CComObject<EncapsulateRecorder>::CreateInstance(&made));
    CComPtr<CComObject<EncapsulateRecorder>> recorder(made);
    IQERowset* face = static_cast<IQERowset*>(made);
    CComBSTR xml;
    EXPECT_EQ(S_OK, face->get_Xml(QERowsetXmlOptionEnum(QERowsetXml_IncludeData |
                                                        QERowsetXml_IncludeRowNumbers),
                                  7, &xml));
    EXPECT_EQ(std::u16string(u"<x/>"), std::u16string(xml));
    // Bits beyond the defined options must not reach Encapsulate: 0xFF arrives as 15 | 16, which
    // is 31. The row count of -1 is handed on as it is.
    EXPECT_EQ(S_OK, face->get_Xml(QERowsetXmlOptionEnum(0xFF), -1, &xml));
    CComBSTR file(u"out.xml");
    EXPECT_EQ(S_OK, face->WriteXml(file, VARIANT_FALSE, QERowsetXml_IncludeChildRowsets, 3));
    using Call = EncapsulateRecorder::Call;
    // Both get_Xml calls pass an empty destination and ask for a memory output, while WriteXml
    // passes the file name and no output. All three requests carry the bit 16 on top of the
    // caller's own options.
    EXPECT_EQ((std::vector<Call>{
                  {u"", VT_EMPTY, QESaveFormat_Xml, 7, 2 | 4 | 16, true},
                  {u"", VT_EMPTY, QESaveFormat_Xml, -1, 15 | 16, true},
                  {u"out.xml", VT_BSTR, QESaveFormat_Xml, 3, 8 | 16, false},
              }),
              recorder->calls);

    // The recorder still allocates its text while it returns this failure, so the null check shows
    // that get_Xml looks at the HRESULT before handing anything out.
    recorder->answer = E_ACCESSDENIED;
    BSTR failed = nullptr;
    EXPECT_EQ(E_ACCESSDENIED, face->get_Xml(QERowsetXml_IncludeData, 0, &failed));
    EXPECT_EQ(nullptr, failed);
    EXPECT_EQ(E_ACCESSDENIED, face->WriteXml(file, VARIANT_TRUE, QERowsetXml_IncludeData, 0));
}

} // namespace
