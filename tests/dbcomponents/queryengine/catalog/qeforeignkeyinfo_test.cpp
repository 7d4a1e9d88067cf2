// Foreign keys between tables of a connection: SQLite's keys with the connection's own table and
// field objects, every key when no table is named, a row per column pair, records a test
// builds (a pair with a missing side, no pairs, values outside the enumerations, a table the
// driver cannot describe), and the arguments refused.
#include "catalogtesting.h"
#include "schemarowsettesting.h"

#include "iqeforeignkeyinfo.h"
#include "iqeforeignkeyinfoitems.h"
#include "qeforeignkeyinfo.h"
#include "qeforeignkeyinfoitems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sqlitetest::handRows;
using zxtest::takeRaised;
using zxtest::utf8Of;

// Expected from GetForeignKeyInfo on a connection that was connected but never opened. The literal
// is unsigned because its top bit, the failure bit of an HRESULT, is set, hence the cast.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// Keys reach a test in two ways: keysOf asks a connection for them, while builtKey and rowsOfKey
// bypass that call and hand a record straight to the key class, so a test can choose column pairs
// and values freely.
class ForeignKeyTest : public zxtest::CatalogTest {
protected:
    // A failing call is reported with the message it raised but does not end the test, so the
    // caller goes on with whatever the call left in the pointer.
    static CComPtr<IQEForeignKeyInfoItems>
    keysOf(IQEConnection* connection, const CComVariant& pkTable, const CComVariant& fkTable) {
        CComPtr<IQEForeignKeyInfoItems> keys;
        EXPECT_EQ(S_OK, connection->GetForeignKeyInfo(pkTable, fkTable, &keys))
            << utf8Of(takeRaised().message);
        return keys;
    }
    // The rows without the key names, which the driver makes up, in a stable order.
    static std::vector<std::vector<std::string>> pairRows(const zxtest::SchemaRows& read) {
        // Each row must have at least the two name cells that are cut off here; {"k1", "k2",
        // "parent", "child", "1", "a", "x"} becomes {"parent", "child", "1", "a", "x"}, the five
        // cells that the hand-written query also selects.
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : read.rows)
            rows.push_back({row.begin() + 2, row.end()});
        // Cells are text, so the order is lexical and an ordinal "10" would sort before "2". That
        // does no harm as long as the expected rows are sorted in the same way.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // A key between the tables, built as a driver would: the pairs (primary, foreign).
    CComPtr<IQEForeignKeyInfo>
    builtKey(IQEConnection* connection, const char16_t* pkTable, const char16_t* fkTable,
             const std::vector<std::pair<const char16_t*, const char16_t*>>& pairs,
             uint32_t joinType = 1, uint32_t linkOperator = 4, HRESULT expected = S_OK) {
        // The record points into these two arrays, so they must stay alive and unchanged until
        // Create has returned.
        std::vector<DbChar*> primary;
        std::vector<DbChar*> foreign;
        for (const auto& [p, f] : pairs) {
            // The record's members are not const, but these pointers lead to string literals, so
            // nothing may write through them.
            primary.push_back(const_cast<DbChar*>(p));
            foreign.push_back(const_cast<DbChar*>(f));
        }
        // The braces zero every member that is not set below.
        DbForeignKeyColumns columns{};
        columns.size = sizeof(DbForeignKeyColumns);
        columns.primaryKeyTableName = const_cast<DbChar*>(pkTable);
        columns.foreignKeyTableName = const_cast<DbChar*>(fkTable);
        // One count serves both name arrays, which holds because the loop adds one entry to each
        // per pair. Without pairs it is 0 and neither array may be read.
        columns.nColumns = uint32_t(pairs.size());
        columns.primaryKeyColumnNames = primary.data();
        columns.foreignKeyColumnNames = foreign.data();
        DbForeignKeyInfo record{};
        record.size = sizeof(DbForeignKeyInfo);
        // The two key names are fixed; tests that compare whole rows expect them as the first two
        // cells.
        record.primaryKeyName = const_cast<DbChar*>(u"pk");
        record.foreignKeyName = const_cast<DbChar*>(u"fk");
        // The columns, the record and both arrays end with this function, while tests read the key
        // afterwards, so Create must have taken all it needs by the time it returns.
        record.keyColumns = &columns;
        record.joinType = joinType;
        record.linkOperator = linkOperator;
        CQEForeignKeyInfo* made = nullptr;
        EXPECT_EQ(expected, CQEForeignKeyInfo::Create(&made, owner(), connection, &record));
        CComPtr<IQEForeignKeyInfo> key;
        // Attach takes over the reference that Create handed out without adding another. After a
        // failed Create the pointer is still null and the caller gets an empty key.
        key.Attach(made);
        return key;
    }
    // The schema rows of a collection holding only the key.
    zxtest::SchemaRows rowsOfKey(IQEForeignKeyInfo* key, IQEConnection* connection) {
        // The concrete class is kept beside the interface pointer because append is called on it;
        // items owns the object, so made needs no release of its own.
        CQEForeignKeyInfoItems* made = nullptr;
        EXPECT_EQ(S_OK, CQEForeignKeyInfoItems::Create(&made, owner()));
        CComPtr<IQEForeignKeyInfoItems> items;
        items.Attach(made);
        EXPECT_EQ(S_OK, made->append(key));
        return zxtest::readSchema(items.p, connection);
    }
};

TEST_F(ForeignKeyTest, OrdersToCustomersWithTheTablesOwnObjects) {
    CComPtr<IQEConnection> connection = openSqlite();
    // One table is given by name and the other as an object, so a single call covers both accepted
    // forms.
    CComPtr<IQEForeignKeyInfoItems> keys =
        keysOf(connection, CComVariant(u"customers"), CComVariant(tableOf(connection, u"orders")));
    LONG count = 0;
    ASSERT_EQ(S_OK, keys->get_Count(&count));
    // Fatal on purpose: everything below reads the key at position 0.
    ASSERT_EQ(1, count);
    CComPtr<IQEForeignKeyInfo> key;
    ASSERT_EQ(S_OK, keys->get_Item(0, &key));

    CComPtr<IQETable> primaryTable;
    CComPtr<IQETable> foreignTable;
    ASSERT_EQ(S_OK, key->get_PrimaryKeyTable(&primaryTable));
    ASSERT_EQ(S_OK, key->get_ForeignKeyTable(&foreignTable));
    // Interface pointers are compared, not names. A key that built its own equal-looking table
    // objects would fail here.
    EXPECT_EQ(tableOf(connection, u"customers").p, primaryTable.p);
    EXPECT_EQ(tableOf(connection, u"orders").p, foreignTable.p);

    CComPtr<IQEFields> primaryFields;
    CComPtr<IQEFields> foreignFields;
    ASSERT_EQ(S_OK, key->get_PrimaryKeyFields(&primaryFields));
    ASSERT_EQ(S_OK, key->get_ForeignKeyFields(&foreignFields));
    CComPtr<IQEField> primaryField;
    CComPtr<IQEField> foreignField;
    // The key's fields are taken by position and the tables' fields by name, so the pointer
    // comparison below ties the first pair to id and customer_id.
    ASSERT_EQ(S_OK, primaryFields->get_Item(CComVariant(int32_t(0)), &primaryField));
    ASSERT_EQ(S_OK, foreignFields->get_Item(CComVariant(int32_t(0)), &foreignField));
    CComPtr<IQEField> id;
    CComPtr<IQEField> customerId;
    ASSERT_EQ(S_OK, fieldsOf(primaryTable)->get_Item(CComVariant(u"id"), &id));
    ASSERT_EQ(S_OK, fieldsOf(foreignTable)->get_Item(CComVariant(u"customer_id"), &customerId));
    EXPECT_EQ(id.p, primaryField.p);
    EXPECT_EQ(customerId.p, foreignField.p);

    // Both start at a value that is not expected, so the 1 and 4 below must have been written by
    // the getters.
    QEJoinTypeEnum joinType = QEJoinTypeEnum(0);
    QELinkOperatorEnum linkOperator = QELinkOperatorEnum(0);
    EXPECT_EQ(S_OK, key->get_JoinType(&joinType));
    EXPECT_EQ(S_OK, key->get_LinkOperator(&linkOperator));
    EXPECT_EQ(1, joinType);
    EXPECT_EQ(4, linkOperator);
}

TEST_F(ForeignKeyTest, WithoutTablesEveryKeyIsListed) {
    CComPtr<IQEConnection> connection = openSqlite();
    // The temporary returned by keysOf lives until the end of the whole statement, so its raw
    // pointer stays valid while the rows are read.
    const zxtest::SchemaRows read =
        zxtest::readSchema(keysOf(connection, CComVariant(), CComVariant()).p, connection.p);
    EXPECT_EQ("QEForeignKeyInfoItems", read.name);
    EXPECT_EQ((std::vector<std::string>{"PrimaryKeyName", "ForeignKeyName", "PrimaryKeyTable",
                                        "ForeignKeyTable", "Ordinal", "PrimaryKeyField",
                                        "ForeignKeyField"}),
              read.columns);
    // SQLite's own list; a reference without columns names the parent's primary key.
    auto hand = handRows(
        "SELECT f.\"table\", m.name, f.seq + 1, "
        "COALESCE(f.\"to\", (SELECT p.name FROM pragma_table_info(f.\"table\") AS p "
        "WHERE p.pk = f.seq + 1)), f.\"from\" "
        "FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table'",
        ZXSQLITE_SAMPLE_DB);
    // The query has no ORDER BY, so its rows are sorted as pairRows sorts its own. It adds 1 to
    // seq because SQLite counts a key's columns from 0 and the Ordinal column counts from 1.
    std::sort(hand.begin(), hand.end());
    EXPECT_EQ(hand, pairRows(read));
    // Pins the size as well, since two empty lists would also compare equal.
    EXPECT_EQ(3u, read.rows.size());
}

TEST_F(ForeignKeyTest, ARowPerColumnPair) {
    // A key over two columns: SQLite lists it as seq 0 (x to a) and seq 1 (y to b), which must
    // come out as ordinals 1 and 2 of the same tables.
    CComPtr<IQEConnection> connection = openSqlite(
        sqliteFile("pairs.sqlite", "CREATE TABLE parent (a INTEGER, b TEXT, PRIMARY KEY (a, b));"
                                   "CREATE TABLE child (x INTEGER, y TEXT, "
                                   "FOREIGN KEY (x, y) REFERENCES parent (a, b));"));
    // Naming just the parent is enough; the empty second argument leaves the child table open.
    const zxtest::SchemaRows read = zxtest::readSchema(
        keysOf(connection, CComVariant(u"parent"), CComVariant()).p, connection.p);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"parent", "child", "1", "a", "x"},
                                                     {"parent", "child", "2", "b", "y"}}),
              pairRows(read));
}

TEST_F(ForeignKeyTest, APairWithAMissingSideIsLeftOutOfBothLists) {
    CComPtr<IQEConnection> connection = openSqlite();
    // The second pair lacks its foreign field and the third its primary field. If just the missing
    // side were dropped, product_id would end up beside status; dropping both sides keeps the
    // lists aligned, so quantity still meets amount.
    CComPtr<IQEForeignKeyInfo> key = builtKey(connection, u"order_lines", u"orders",
                                              {{u"order_id", u"id"},
                                               {u"product_id", u"no_such"},
                                               {u"nothing", u"status"},
                                               {u"QUANTITY", u"AMOUNT"}});
    ASSERT_NE(nullptr, key.p);
    const zxtest::SchemaRows read = rowsOfKey(key, connection);
    // Ordinals count the pairs that were kept, so the fourth pair gets 2. Names appear as the
    // table's fields spell them, not as the record did: QUANTITY gives quantity.
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"pk", "fk", "order_lines", "orders", "1", "order_id", "id"},
                  {"pk", "fk", "order_lines", "orders", "2", "quantity", "amount"}}),
              read.rows);
}

TEST_F(ForeignKeyTest, AKeyWithoutPairsHasOneRowAndValuesComeAsGiven) {
    CComPtr<IQEConnection> connection = openSqlite();
    // An empty pair list gives nColumns 0. The key is still made, and its single row has ordinal 1
    // and two empty field names.
    CComPtr<IQEForeignKeyInfo> key = builtKey(connection, u"customers", u"orders", {}, 99, 77);
    ASSERT_NE(nullptr, key.p);
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{"pk", "fk", "customers", "orders", "1", "", ""}}),
        rowsOfKey(key, connection).rows);
    QEJoinTypeEnum joinType = QEJoinTypeEnum(0);
    QELinkOperatorEnum linkOperator = QELinkOperatorEnum(0);
    // The results are not checked here, but a getter that failed to write would leave 0 and fail
    // the comparisons below.
    key->get_JoinType(&joinType);
    key->get_LinkOperator(&linkOperator);
    EXPECT_EQ(99, joinType);
    EXPECT_EQ(77, linkOperator);
}

TEST_F(ForeignKeyTest, ATableTheDriverCannotDescribeFailsTheKey) {
    CComPtr<IQEConnection> connection = openSqlite();
    // The values 1 and 4 repeat the defaults just to reach the last argument, the result that
    // builtKey must expect from Create.
    CComPtr<IQEForeignKeyInfo> key =
        builtKey(connection, u"no_such_table", u"orders", {{u"id", u"id"}}, 1, 4, DISP_E_BADINDEX);
    EXPECT_EQ(nullptr, key.p) << "the lookup's failure is the key's";
}

TEST_F(ForeignKeyTest, ArgumentsRefused) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEForeignKeyInfoItems> keys;
    EXPECT_EQ(E_POINTER, connection->GetForeignKeyInfo(CComVariant(), CComVariant(), nullptr));
    // An unknown name is an error and not an empty list, unlike a value of a kind that names no
    // table, tried further down.
    EXPECT_EQ(E_INVALIDARG,
              connection->GetForeignKeyInfo(CComVariant(u"no_such"), CComVariant(), &keys));
    EXPECT_EQ(E_INVALIDARG,
              connection->GetForeignKeyInfo(
                  CComVariant(), CComVariant(static_cast<IUnknown*>(connection.p)), &keys))
        << "an object that is not a table";
    // Neither refused call may have left an object behind.
    EXPECT_EQ(nullptr, keys.p);
    // Any other kind of value names no table.
    keys = keysOf(connection, CComVariant(int32_t(5)), CComVariant(u"orders"));
    LONG count = 0;
    ASSERT_EQ(S_OK, keys->get_Count(&count));
    // The number 5 sets no restriction on the primary side, so the orders table alone decides, and
    // it has one key.
    EXPECT_EQ(1, count);

    CComPtr<IQEConnection> closed = connect(u"zxdb_sqlite.dll");
    CComPtr<IQEForeignKeyInfoItems> none;
    // The arguments are the ones that list every key on an open connection, so the state alone
    // causes this refusal.
    EXPECT_EQ(kClosed, closed->GetForeignKeyInfo(CComVariant(), CComVariant(), &none));
    EXPECT_EQ(u"This operation is not valid for a closed connection.", takeRaised().message);
}

} // namespace
