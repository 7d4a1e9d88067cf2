// A connection's Tables: the driver's list as SQLite's schema gives it, fetched once; tables
// found by name (in any case, with blanks, by a name the driver resolves to one held); the
// failures of a collection callers cannot change; Refresh; a connection that is closed or has
// no driver.
#include "catalogtesting.h"

#include "qeconnection.h"

#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::textOf;

// Result of get_Count for a connection made with an empty driver name, where the raised message
// says no database connector has been specified.
constexpr HRESULT kNoDriver = HRESULT(0x80049005u);
// Raised when the table list is asked for before the connection is opened. The count seen by the
// caller is then 0, so the code is checked through the raised error.
constexpr HRESULT kClosed = HRESULT(0x80049014u);
// Answer of Add and Remove, which stay on the interface although callers may not change this
// collection.
constexpr HRESULT kReadOnly = HRESULT(0x80049006u);

// Adds nothing to the shared fixture. The name of its own only groups the tests below.
class TablesTest : public zxtest::CatalogTest {};

// One table as the collection shows it, in the text SQLite's schema is compared with.
std::vector<std::string> describe(IQETable* table) {
    // The start values are ones a correct table never shows: -1 is no table type, and flat,
    // linkable and the qualifier count each start at something other than the expected "0,-1,0". A
    // getter that leaves its output alone therefore shows up as a mismatch.
    QETableTypeEnum type = QETableTypeEnum(-1);
    EXPECT_EQ(S_OK, table->get_Type(&type));
    VARIANT_BOOL flat = VARIANT_TRUE;
    VARIANT_BOOL linkable = VARIANT_FALSE;
    table->get_IsFlat(&flat);
    table->get_IsLinkable(&linkable);
    LONG qualifiers = -1;
    table->get_NQualifiers(&qualifiers);
    // The order of these five texts has to match the columns of the SELECT in the schema test:
    // name, qualified name, alias, type, then the three numbers joined by commas. VARIANT_TRUE
    // prints as -1, so a linkable table that is not flat and has no qualifiers gives "0,-1,0".
    return {zxtest::utf8Of(textOf<IQETable>(table, &IQETable::get_Name)),
            zxtest::utf8Of(textOf<IQETable>(table, &IQETable::get_QualifiedName)),
            zxtest::utf8Of(textOf<IQETable>(table, &IQETable::get_Alias)), std::to_string(type),
            std::to_string(flat) + "," + std::to_string(linkable) + "," +
                std::to_string(qualifiers)};
}

// Compares the collection with a query run directly on the same sample database. Because the query
// sorts by name without regard to case, the order of the collection is checked along with its
// content.
TEST_F(TablesTest, TheSampleDatabasesTablesAreThoseOfSQLitesSchema) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETables> tables = tablesOf(connection);
    // Base tables are 1, views 2; every table of the main database is linkable, not flat, and
    // named without a qualifier.
    const sqlitetest::Rows expected = sqlitetest::handRows(
        "SELECT name, name, name, CASE type WHEN 'view' THEN '2' ELSE '1' END, '0,-1,0' "
        "FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name COLLATE NOCASE",
        ZXSQLITE_SAMPLE_DB);
    // An ASSERT, because the loop below takes its positions from the expected count.
    ASSERT_EQ(LONG(expected.size()), countOf(tables));
    sqlitetest::Rows listed;
    for (LONG i = 0; i < LONG(expected.size()); ++i) {
        CComPtr<IQETable> table;
        ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(i)), &table));
        listed.push_back(describe(table));
    }
    EXPECT_EQ(expected, listed);

    // The same objects every time, also by enumeration.
    CComPtr<IQETable> first;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(0)), &first));
    CComPtr<IUnknown> enumerator;
    ASSERT_EQ(S_OK, tables->get__NewEnum(&enumerator));
    CComQIPtr<IEnumVARIANT> items(enumerator);
    ASSERT_TRUE(items);
    // Reads one element through the enumerator and asks it for IQETable, so that both sides of the
    // pointer comparison are the same interface of the object.
    CComVariant item;
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, items->Next(1, &item, &fetched));
    CComQIPtr<IQETable> enumerated(item.pdispVal);
    EXPECT_EQ(first.p, enumerated.p);

    CComPtr<IQETable> none;
    // Positions start at 0, so the size is the first position past the end. The output has to stay
    // null.
    EXPECT_EQ(DISP_E_BADINDEX, tables->get_Item(CComVariant(int32_t(expected.size())), &none));
    EXPECT_EQ(nullptr, none.p);
}

TEST_F(TablesTest, ItemFindsAHeldTableByAnyFormOfItsName) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETables> tables = tablesOf(connection);
    // Looked up before the collection has been counted, so that the later checks can show this
    // object surviving the fetch of the full list.
    CComPtr<IQETable> orders = tableOf(connection, u"orders");
    ASSERT_TRUE(orders);
    EXPECT_EQ(u"orders", textOf<IQETable>(orders, &IQETable::get_QualifiedName));
    // The forms are upper case, mixed case with blanks around it, qualified by the database, and
    // qualified with quotes. Each has to lead to the pointer already held, not to a second object
    // for the same table.
    for (const char16_t* name : {u"ORDERS", u"  Orders ", u"main.orders", u"\"main\".\"orders\""}) {
        SCOPED_TRACE(zxtest::utf8Of(name));
        CComPtr<IQETable> again;
        ASSERT_EQ(S_OK, tables->get_Item(CComVariant(name), &again))
            << zxtest::utf8Of(zxtest::takeRaised().message);
        EXPECT_EQ(orders.p, again.p);
    }
    CComPtr<IQETable> missing;
    // An unknown name gives the same code as a bad position. It is also raised as error
    // information, and the output stays null.
    EXPECT_EQ(DISP_E_BADINDEX, tables->get_Item(CComVariant(u"no_such_table"), &missing));
    EXPECT_EQ(DISP_E_BADINDEX, zxtest::takeRaised().code);
    EXPECT_EQ(nullptr, missing.p);

    // The full list adds the others once; the table fetched by name stays the one held.
    const sqlitetest::Rows all = sqlitetest::handRows(
        "SELECT count(*) FROM sqlite_schema WHERE type IN ('table', 'view')", ZXSQLITE_SAMPLE_DB);
    // The count arrives as text, so it is converted before the comparison. Had the list added
    // orders a second time, the collection would be one larger than the schema.
    EXPECT_EQ(std::stol(all[0][0]), countOf(tables));
    CComPtr<IQETable> held;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"orders"), &held));
    EXPECT_EQ(orders.p, held.p);
    EXPECT_EQ(std::stol(all[0][0]), countOf(tables)) << "nothing grows";
}

// Counts the driver calls to separate the two ways a table gets in: a lookup by name asks the
// driver for one table, while counting or indexing fetches the list.
TEST_F(TablesTest, TheListIsFetchedOnceAndTablesFetchedByNameAreNotDuplicated) {
    addFakeTable(u"Alpha", {}, u"db.Alpha");
    addFakeTable(u"Beta", {}, u"db.Beta");
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETables> tables = tablesOf(connection);
    CComPtr<IQETable> beta;
    // The name differs from the driver's "db.Beta" in case. It costs one single-table request and
    // no list fetch.
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"db.beta"), &beta));
    EXPECT_EQ(1u, callCount("DbFetchTableInfoEx"));
    EXPECT_EQ(0u, callCount("DbFetchTableList"));
    // The list names Alpha and Beta while Beta is already held, so the result is 2 and not 3. The
    // second count must be answered without another list fetch.
    EXPECT_EQ(2, countOf(tables));
    EXPECT_EQ(2, countOf(tables));
    CComPtr<IQETable> item;
    EXPECT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(1)), &item));
    EXPECT_EQ(1u, callCount("DbFetchTableList")) << "one list fetch";
    CComPtr<IQETable> beta2;
    // Found among the held tables by comparing names without regard to case, which is why the
    // single-table request count stays at 1.
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"DB.BETA"), &beta2));
    EXPECT_EQ(beta.p, beta2.p);
    EXPECT_EQ(1u, callCount("DbFetchTableInfoEx")) << "a held table is not asked for again";
    // Each record's alias is the table's name.
    EXPECT_EQ(u"Beta", textOf<IQETable>(beta, &IQETable::get_Alias));
}

// Names that differ only in case are both kept when they come from one list and nothing was held
// before. Compare the test above, where a listed table already held through a lookup is not added
// again.
TEST_F(TablesTest, AListNamingATableTwiceIntoAnEmptyCollectionYieldsTwoTables) {
    addFakeTable(u"Twice");
    addFakeTable(u"TWICE");
    CComPtr<IQEConnection> connection = openFake();
    EXPECT_EQ(2, countOf(tablesOf(connection)));
}

TEST_F(TablesTest, CallersCannotChangeTheCollection) {
    addFakeTable(u"Alpha");
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETables> tables = tablesOf(connection);
    CComPtr<IQETable> alpha = tableOf(connection, u"Alpha");
    // The refusal is both returned and raised with its message, and the table passed in is one the
    // collection already holds. The count further down shows that neither Add nor Remove had an
    // effect.
    EXPECT_EQ(kReadOnly, tables->Add(alpha));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kReadOnly, raised.code);
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              raised.message);
    EXPECT_EQ(kReadOnly, tables->Remove(CComVariant(int32_t(0))));
    EXPECT_EQ(kReadOnly, zxtest::takeRaised().code);
    EXPECT_EQ(1, countOf(tables));

    // A null output pointer is refused even though the name exists. Unlike the read-only refusal,
    // the raised error has an empty message.
    EXPECT_EQ(E_POINTER, tables->get_Item(CComVariant(u"Alpha"), nullptr));
    raised = zxtest::takeRaised();
    EXPECT_EQ(E_POINTER, raised.code);
    EXPECT_EQ(u"", raised.message);
    EXPECT_EQ(E_POINTER, tables->get_Count(nullptr));
    EXPECT_EQ(E_POINTER, tables->get__NewEnum(nullptr));
}

TEST_F(TablesTest, AfterRefreshAHeldTableStaysUsableAndCountFetchesAnew) {
    // Alpha gets a field so that the test can show the old object still able to list its fields
    // after Refresh.
    addFakeTable(u"Alpha", {{u"Id", QEInt32sValue}});
    addFakeTable(u"Beta");
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETables> tables = tablesOf(connection);
    CComPtr<IQETable> alpha = tableOf(connection, u"Alpha");
    ASSERT_EQ(2, countOf(tables));
    // Refresh makes the collection let go of its tables. The caller's pointer keeps alpha alive,
    // and its name, fields and connection must go on working.
    EXPECT_EQ(S_OK, tables->Refresh());
    EXPECT_EQ(u"Alpha", textOf<IQETable>(alpha, &IQETable::get_Name));
    EXPECT_EQ(std::vector<std::u16string>{u"Id"}, zxtest::fieldNames(fieldsOf(alpha)));
    CComPtr<IQEConnection> owner;
    EXPECT_EQ(S_OK, alpha->get_Connection(&owner));
    EXPECT_EQ(connection.p, owner.p);

    EXPECT_EQ(2, countOf(tables));
    // One list fetch came before Refresh and one after it, which makes 2.
    EXPECT_EQ(2u, callCount("DbFetchTableList"));
    CComPtr<IQETable> fresh = tableOf(connection, u"Alpha");
    // alpha is still referenced here, so its address cannot have been reused. Different pointers
    // really mean different objects.
    EXPECT_NE(alpha.p, fresh.p) << "the list was fetched anew";
}

TEST_F(TablesTest, AClosedConnectionListsNothingAndTriesAgainLater) {
    addFakeTable(u"Alpha");
    // Connected but not opened; Open follows only further down, after the failures have been
    // checked.
    CComPtr<IQEConnection> connection = connect();
    CComPtr<IQETables> tables = tablesOf(connection);
    EXPECT_EQ(0, countOf(tables));
    EXPECT_EQ(kClosed, zxtest::takeRaised().code);
    CComPtr<IQETable> alpha;
    // A lookup by name on the closed connection reports a name that is not there, and not the
    // closed state. The call counts below show that the driver was not reached on either path.
    EXPECT_EQ(DISP_E_BADINDEX, tables->get_Item(CComVariant(u"Alpha"), &alpha));
    EXPECT_EQ(0u, callCount("DbFetchTableList")) << "no driver call without a driver connection";
    EXPECT_EQ(0u, callCount("DbFetchTableInfoEx"));

    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // The failed attempt must not have marked the list as fetched, or the count would stay 0 after
    // Open.
    EXPECT_EQ(1, countOf(tables));
    EXPECT_EQ(1u, callCount("DbFetchTableList"));
}

TEST_F(TablesTest, WithoutADriverTheListIsRefused) {
    CComPtr<IQEConnection> connection = connect(u"");
    CComPtr<IQETables> tables = tablesOf(connection);
    // Starts at -1 so that the 0 checked below proves get_Count writes its output even when it
    // fails.
    LONG count = -1;
    EXPECT_EQ(kNoDriver, tables->get_Count(&count));
    EXPECT_EQ(0, count);
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kNoDriver, raised.code);
    EXPECT_EQ(u"No database connector has been specified.", raised.message);
    CComPtr<IQETable> table;
    // The lookup by name answers with a bad index here too, while the count reports the missing
    // driver.
    EXPECT_EQ(DISP_E_BADINDEX, tables->get_Item(CComVariant(u"Alpha"), &table));
}

TEST_F(TablesTest, ADriverFailureOfTheListIsReturned) {
    addFakeTable(u"Alpha");
    CComPtr<IQEConnection> connection = openFake();
    const ZxFakeError chain[] = {{917, u"list failed", 42}};
    // Makes the first list fetch fail with code 917 and a one-entry error chain. The caller sees
    // E_FAIL, and the text of that entry becomes the raised message.
    scriptResult("DbFetchTableList", 1, 1, 917, {chain[0]});
    CComPtr<IQETables> tables = tablesOf(connection);
    LONG count = -1;
    EXPECT_EQ(E_FAIL, tables->get_Count(&count));
    EXPECT_EQ(u"list failed", zxtest::takeRaised().message);
    EXPECT_EQ(1, countOf(tables)) << "the next call fetches again";
}

TEST_F(TablesTest, TheTablesCollectionIsOneChildOfTheConnection) {
    CComPtr<IQEConnection> connection = connect();
    CComPtr<IQETables> first = tablesOf(connection);
    CComPtr<IQETables> second = tablesOf(connection);
    // Compared by pointer: both requests have to yield one object, otherwise tables held through
    // one collection would be unknown to the other.
    EXPECT_EQ(first.p, second.p);
    EXPECT_EQ(E_POINTER, connection->get_Tables(nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

// Drives the connection's own function with a hand-made driver record. The bool argument chooses
// between finding only (false) and creating when nothing matches (true).
TEST_F(TablesTest, FindOrCreateTableMatchesTheQualifiedNameAndType) {
    addFakeTable(u"Alpha", {}, u"db.Alpha");
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> alpha = tableOf(connection, u"db.Alpha");
    DbTableInfo record;
    InitDbTableInfo(&record);
    // The record gets its own copies of the texts, and FreeDbTableInfo is called on it at the end.
    // Literals must not be put into these members.
    record.tableName = DuplicateWideString(u"Alpha");
    record.qualifiedName = DuplicateWideString(u"DB.ALPHA");
    CQEConnection* object = objectOf(connection);
    CComPtr<IQETable> found;
    // "DB.ALPHA" matches the held "db.Alpha", so qualified names are compared without regard to
    // case and the existing object comes back.
    EXPECT_EQ(S_OK, object->getTableForInfo(&record, false, &found));
    EXPECT_EQ(alpha.p, found.p);

    // Only the type changes, which is enough to lose the match. Find-only then gives E_FAIL and a
    // null output, while the creating call makes a second table with the same qualified name.
    record.tableType = QETableType_View;
    CComPtr<IQETable> other;
    EXPECT_EQ(E_FAIL, object->getTableForInfo(&record, false, &other));
    EXPECT_EQ(nullptr, other.p);
    EXPECT_EQ(S_OK, object->getTableForInfo(&record, true, &other));
    EXPECT_NE(alpha.p, other.p) << "another type is another table";
    // The new table's alias comes from the record's table name "Alpha", not from the qualified
    // name.
    EXPECT_EQ(u"Alpha", textOf<IQETable>(other, &IQETable::get_Alias));
    FreeDbTableInfo(&record);
}

} // namespace
