// A table's fields: fetched through the connection when first asked for, as SQLite's
// pragma_table_xinfo describes the columns; fetched once; the names the engine gives unnamed
// and repeated columns; the collection callers hold after the table has gone; no driver call
// without a driver connection; fields made by callers.
#include "catalogtesting.h"

#include "qetable.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::textOf;

// Both returned and raised when fields are asked for after the connection was closed.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// Adds nothing to the shared catalog fixture: each test declares the driver tables it needs, so
// the call counts it checks are its own.
class TableFieldsTest : public zxtest::CatalogTest {};

// What the SQLite driver makes of a declared type: value type, size, attributes, precision.
struct ColumnKind {
    // Compared as exact text, so case and the numbers in parentheses matter: "VARCHAR(60)" and
    // "VARCHAR(40)" need separate rows.
    const char* declared;
    uint32_t valueType;
    uint32_t fieldSize;
    uint32_t attributes;
    // Nonzero only for DECIMAL(10,2), where it is the 10.
    uint32_t precision;
};

constexpr uint32_t kUnicode = 2;
constexpr uint32_t kBinary = 1;
// At the two bytes per character that the VARCHAR rows show, this is 65535 characters. It applies
// to columns with no declared type and to TEXT.
constexpr uint32_t kLongString = 131070;

// String sizes are in bytes, two per character: VARCHAR(60) gives 120 and CHAR(2) gives 4. CLOB
// and BLOB have size 0, since they have no fixed length. A new column type in the sample database
// needs a row here, or the lookup below fails.
const ColumnKind kKinds[] = {
    {"", QEStringValue, kLongString, kUnicode, 0},
    {"INTEGER", QEInt64sValue, 8, 0, 0},
    {"SMALLINT", QEInt16sValue, 2, 0, 0},
    {"BOOLEAN", QEBooleanValue, DbValueTypeSize(QEBooleanValue), 0, 0},
    {"REAL", QENumberValue, 8, 0, 0},
    {"MONEY", QECurrencyValue, 8, 0, 0},
    {"DECIMAL(10,2)", QENumberValue, 8, 0, 10},
    {"DATE", QEDateValue, DbValueTypeSize(QEDateValue), 0, 0},
    {"TIME", QETimeValue, DbValueTypeSize(QETimeValue), 0, 0},
    {"DATETIME", QEDatetimeValue, DbValueTypeSize(QEDatetimeValue), 0, 0},
    {"VARCHAR(60)", QEStringValue, 120, kUnicode, 0},
    {"VARCHAR(40)", QEStringValue, 80, kUnicode, 0},
    {"CHAR(2)", QEStringValue, 4, kUnicode, 0},
    {"TEXT", QEStringValue, kLongString, kUnicode, 0},
    {"CLOB", QEMemoValue, 0, kUnicode, 0},
    {"BLOB", QEBlobValue, 0, kBinary, 0},
};

// Builds a row in the same order as describe does, and the two must stay in step because whole
// rows are compared. A VARCHAR(40) column "note" of table "t" gives name "note", the string type,
// 80, 2, 0, "t.note", "VARCHAR(40)" and "note": the declared type becomes the description and the
// column name the id.
std::vector<std::string> expectedField(const std::string& table, const std::string& name,
                                       const std::string& declared) {
    for (const ColumnKind& kind : kKinds) {
        if (declared == kind.declared) {
            return {name,
                    std::to_string(kind.valueType),
                    std::to_string(kind.fieldSize),
                    std::to_string(kind.attributes),
                    std::to_string(kind.precision),
                    table + "." + name,
                    declared,
                    name};
        }
    }
    // An unknown type fails with its name in the message, and the empty row then makes the final
    // comparison fail as well.
    ADD_FAILURE() << "a declared type the test does not know: " << declared;
    return {};
}

// Turns a field into a row of text. The numbers start at -1 and the result codes are not checked,
// so a getter that fails without writing shows up as -1 in the comparison.
std::vector<std::string> describe(IQEField* field) {
    QEValueTypeEnum type = QEUnknownValue;
    LONG size = -1;
    LONG attributes = -1;
    LONG precision = -1;
    field->get_DataType(&type);
    field->get_FieldSize(&size);
    field->get_Attributes(&attributes);
    field->get_Precision(&precision);
    return {zxtest::utf8Of(textOf<IQEField>(field, &IQEField::get_Name)),
            std::to_string(type),
            std::to_string(size),
            std::to_string(attributes),
            std::to_string(precision),
            zxtest::utf8Of(textOf<IQEField>(field, &IQEField::get_FullName)),
            zxtest::utf8Of(textOf<IQEField>(field, &IQEField::get_Description)),
            zxtest::utf8Of(textOf<IQEField>(field, &IQEField::get_Id))};
}

TEST_F(TableFieldsTest, EachSampleTablesFieldsAreItsColumnsInPragmaTableXinfo) {
    CComPtr<IQEConnection> connection = openSqlite();
    // Asks SQLite directly, so the expected rows do not pass through the engine. The condition on
    // p.hidden leaves out hidden and generated columns. The loop below depends on the ordering:
    // all columns of one table together, in column order.
    const sqlitetest::Rows columns = sqlitetest::handRows(
        "SELECT m.name, p.name, p.type FROM sqlite_schema AS m, pragma_table_xinfo(m.name) AS p "
        "WHERE m.type IN ('table', 'view') AND p.hidden = 0 "
        "ORDER BY m.name COLLATE NOCASE, p.cid",
        ZXSQLITE_SAMPLE_DB);
    // Without this, two empty lists would compare as equal and the test would pass without
    // checking anything.
    ASSERT_FALSE(columns.empty());
    sqlitetest::Rows expected;
    sqlitetest::Rows fetched;
    std::string previous;
    for (const std::vector<std::string>& column : columns) {
        expected.push_back(expectedField(column[0], column[1], column[2]));
        // The expected row is added for every column, but the table is fetched only at its first
        // one. A table with three columns adds three expected rows, then its fetched rows in a
        // single pass.
        if (column[0] == previous)
            continue;
        previous = column[0];
        CComPtr<IQETable> table = tableOf(connection, zxtest::utf16Of(column[0]).c_str());
        ASSERT_TRUE(table);
        CComPtr<IQEFields> fields = fieldsOf(table);
        LONG count = 0;
        ASSERT_EQ(S_OK, fields->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> field;
            ASSERT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(i)), &field));
            fetched.push_back(describe(field));
            // A database field of the table, not offline.
            CComQIPtr<IQEDatabaseField> databaseField(field);
            ASSERT_TRUE(databaseField);
            CComPtr<IQETable> owner;
            EXPECT_EQ(S_OK, databaseField->get_table(&owner));
            EXPECT_EQ(table.p, owner.p);
            CComQIPtr<IQEPersist> persist(field);
            // Starts as true, so the expected false has to be written by the getter.
            VARIANT_BOOL offline = VARIANT_TRUE;
            ASSERT_TRUE(persist);
            EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
            EXPECT_EQ(VARIANT_FALSE, offline);
        }
    }
    // Comparing the complete lists also catches a missing, additional or misplaced column, which a
    // check per field could miss.
    EXPECT_EQ(expected, fetched);
}

TEST_F(TableFieldsTest, FieldsAreFetchedOnceAndFoundByName) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}, {u"Name", QEStringValue, 40}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEFields> fields = fieldsOf(table);
    CComPtr<IQEFields> again = fieldsOf(table);
    // The second request returns the same collection and makes no second driver call.
    EXPECT_EQ(fields.p, again.p);
    EXPECT_EQ(1u, callCount("DbFetchTableFields"));
    CComPtr<IQEField> name;
    // The name is matched without regard to case or surrounding spaces, while the field keeps the
    // driver's spelling: " NAME " finds "T.Name".
    ASSERT_EQ(S_OK, fields->get_Item(CComVariant(u" NAME "), &name));
    EXPECT_EQ(u"T.Name", textOf<IQEField>(name, &IQEField::get_FullName));
    EXPECT_EQ(HRESULT(0x80049006u), fields->Add(name));
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              zxtest::takeRaised().message);
    EXPECT_EQ(HRESULT(0x80049006u), fields->Remove(CComVariant(u"Name")));
    zxtest::takeRaised();
    CComPtr<IQEField> missing;
    EXPECT_EQ(DISP_E_BADINDEX, fields->get_Item(CComVariant(u"Other"), &missing));
    // Neither the refused Add and Remove nor the failed lookup changed the collection.
    EXPECT_EQ((std::vector<std::u16string>{u"Id", u"Name"}), zxtest::fieldNames(fields))
        << "nothing grows";
}

// The order of calls matters. CurrentFields creates the collection when there is none, and Fields
// fetches only when it has to create it. Asked for in this order, the table therefore stays
// without fields.
TEST_F(TableFieldsTest, CurrentFieldsFirstGivesAnEmptyCollectionWithoutFetching) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEFields> current;
    ASSERT_EQ(S_OK, table->get_CurrentFields(&current));
    EXPECT_TRUE(zxtest::fieldNames(current).empty());
    CComPtr<IQEFields> fields = fieldsOf(table);
    EXPECT_EQ(current.p, fields.p) << "the collection exists: Fields does not fetch";
    EXPECT_EQ(0u, callCount("DbFetchTableFields"));
}

TEST_F(TableFieldsTest, UnnamedAndRepeatedColumnsGetNamesOfTheirOwn) {
    struct Case {
        std::vector<std::u16string> driver;
        std::vector<std::u16string> engine;
    };
    // Gives "T0", "T1" and so on. The name takes a single digit, so this works for at most ten
    // cases.
    const auto tableName = [](size_t i) {
        std::u16string name(u"T");
        name += char16_t(u'0' + i);
        return name;
    };
    // An unnamed column becomes "Expr" and 1000 plus its zero-based position, so the third column
    // is Expr1002 even when the second has a name. A repeat is found without regard to case and
    // takes the earlier spelling with a number: "a" after "A" is "A(1)", and the next is "A(2)".
    // Where the driver itself already uses "A(1)", the repeat becomes "A(1)(1)".
    const Case cases[] = {
        {{u"", u"X", u""}, {u"Expr1000", u"X", u"Expr1002"}},
        {{u"A", u"a", u"A"}, {u"A", u"A(1)", u"A(2)"}},
        {{u"A", u"A(1)", u"a"}, {u"A", u"A(1)", u"A(1)(1)"}},
        {{u"Name", u"NAME", u""}, {u"Name", u"Name(1)", u"Expr1002"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<zxtest::FakeColumn> columns;
        for (const std::u16string& name : cases[i].driver)
            columns.push_back({name});
        addFakeTable(tableName(i), columns);
    }
    CComPtr<IQEConnection> connection = openFake();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::u16string name = tableName(i);
        CComPtr<IQEFields> fields = fieldsOf(tableOf(connection, name.c_str()));
        EXPECT_EQ(cases[i].engine, zxtest::fieldNames(fields));
    }
}

// A caller may keep the collection longer than the table. It must then read as empty, with lookups
// by position or name failing in the ordinary way, instead of reaching fields that have gone.
TEST_F(TableFieldsTest, ACollectionHeldAfterItsTableWentReadsEmpty) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}, {u"Name", QEStringValue, 40}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEFields> fields = fieldsOf(tableOf(connection, u"T"));
    ASSERT_EQ(2u, zxtest::fieldNames(fields).size());
    // The table was never held by the test, so releasing the connection lets it go too. The size
    // check just before shows that the collection did have fields until then.
    connection = nullptr;
    LONG count = -1;
    EXPECT_EQ(S_OK, fields->get_Count(&count));
    EXPECT_EQ(0, count);
    CComPtr<IQEField> field;
    EXPECT_EQ(DISP_E_BADINDEX, fields->get_Item(CComVariant(int32_t(0)), &field));
    EXPECT_EQ(DISP_E_BADINDEX, fields->get_Item(CComVariant(u"Id"), &field));
    CComPtr<IUnknown> enumerator;
    // Enumerating still succeeds.
    EXPECT_EQ(S_OK, fields->get__NewEnum(&enumerator));
}

TEST_F(TableFieldsTest, WithoutADriverConnectionTheDriverIsNotAskedForFields) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    // Closed after the table was listed but before its fields were asked for, so the fetch is the
    // first thing to need the driver connection.
    ASSERT_EQ(S_OK, connection->Close());
    CComPtr<IQEFields> fields;
    // The closed connection is noticed before the driver is called, as the call count of 0 below
    // confirms.
    EXPECT_EQ(kClosed, table->get_Fields(&fields));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kClosed, raised.code);
    EXPECT_EQ(u"This operation is not valid for a closed connection.", raised.message);
    EXPECT_EQ(0u, callCount("DbFetchTableFields"));
    // The empty collection the failed fetch made stays.
    fields = fieldsOf(table);
    EXPECT_TRUE(zxtest::fieldNames(fields).empty());
    EXPECT_EQ(0u, callCount("DbFetchTableFields"));
}

// The driver's own message reaches the caller. The failed fetch still leaves a collection in
// place, so asking again succeeds with no fields and does not call the driver a second time: the
// count stays at 1.
TEST_F(TableFieldsTest, ADriverFailureOfTheFieldsIsReturnedAndTheEmptyCollectionStays) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    scriptResult("DbFetchTableFields", 1, 1, 917, {{917, u"no fields", 7}});
    CComPtr<IQEFields> fields;
    EXPECT_EQ(E_FAIL, table->get_Fields(&fields));
    EXPECT_EQ(u"no fields", zxtest::takeRaised().message);
    EXPECT_TRUE(zxtest::fieldNames(fieldsOf(table)).empty());
    EXPECT_EQ(1u, callCount("DbFetchTableFields"));
}

// Unlike a table listed by the driver, an offline table on a closed connection gives an empty
// collection with success and no raised error.
TEST_F(TableFieldsTest, AnOfflineTableFetchesOnlyWhileItsConnectionIsOpen) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}});
    CComPtr<IQEConnection> connection = connect();
    CComBSTR name(u"T");
    CComBSTR empty(u"");
    CComPtr<IQETable> closedTable;
    ASSERT_EQ(S_OK, connection->MakeTable(name, empty, name, empty, QETableType_BaseTable,
                                          VARIANT_TRUE, &closedTable));
    EXPECT_TRUE(zxtest::fieldNames(fieldsOf(closedTable)).empty());
    EXPECT_FALSE(zxtest::takeRaised().present);

    // A second table is made from the same values after opening, so that the collection the first
    // one created while closed plays no part. The single driver call counted at the end belongs to
    // this table.
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    CComPtr<IQETable> openTable;
    ASSERT_EQ(S_OK, connection->MakeTable(name, empty, name, empty, QETableType_BaseTable,
                                          VARIANT_TRUE, &openTable));
    EXPECT_EQ(std::vector<std::u16string>{u"Id"}, zxtest::fieldNames(fieldsOf(openTable)));
    EXPECT_EQ(1u, callCount("DbFetchTableFields"));
}

// Fields is read-only for callers, so MakeField is the way to add one. The collection fetched
// beforehand shows the new field, because the table adds to that same object.
TEST_F(TableFieldsTest, MakeFieldAppendsAnOfflineFieldAtTheEnd) {
    addFakeTable(u"T", {{u"Id", QEInt32sValue, 4}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEFields> fields = fieldsOf(table);
    CComBSTR name(u"Extra");
    CComBSTR description(u"made");
    CComPtr<IQEField> made;
    ASSERT_EQ(S_OK, table->MakeField(name, description, QEStringValue, QEFieldKind_Database, 20, 2,
                                     &made));
    EXPECT_EQ((std::vector<std::u16string>{u"Id", u"Extra"}), zxtest::fieldNames(fields));
    // Size 20 and attributes 2 are the values passed in. The last entry, the id, is empty because
    // MakeField takes none; MakeFieldWithId below sets it.
    EXPECT_EQ(std::vector<std::string>(
                  {"Extra", std::to_string(QEStringValue), "20", "2", "0", "T.Extra", "made", ""}),
              describe(made));
    CComQIPtr<IQEPersist> persist(made);
    ASSERT_TRUE(persist);
    VARIANT_BOOL offline = VARIANT_FALSE;
    EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    QEFieldKindEnum kind = QEFieldKind_Unknown;
    EXPECT_EQ(S_OK, made->get_FieldKind(&kind));
    EXPECT_EQ(QEFieldKind_Database, kind);

    CComBSTR id(u"field-7");
    CComPtr<IQEField> withId;
    // The name "Extra" is used a second time and accepted, so made fields are not held to unique
    // names.
    ASSERT_EQ(S_OK, table->MakeFieldWithId(id, name, description, QEInt32sValue,
                                           QEFieldKind_Database, 4, 0, &withId));
    EXPECT_EQ(u"field-7", textOf<IQEField>(withId, &IQEField::get_Id));
    EXPECT_EQ(E_POINTER, table->MakeField(name, description, QEStringValue, QEFieldKind_Database, 1,
                                          0, nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

} // namespace
