// The connection's own methods on its catalog: Resync of what it knows of its data source,
// fully qualified names built by the driver, and the catalog calls that need a driver or a
// driver connection.
#include "connectiontesting.h"

#include "qeconnection.h"

#include "atl/combstr.h"
#include "iqetables.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Given when a call needs a driver and the connection has none. The values here are written
// unsigned and converted, since with the top bit set they do not fit a signed 32-bit literal.
constexpr HRESULT kNoDriver = HRESULT(0x80049005u);
// Given when a driver may well be there but the connection is not logged on, so the two codes tell
// which step the client has left out.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

class ConnectionCatalogTest : public zxtest::DriverConnectionTest {
protected:
    // Checks with EXPECT, because the ASSERT macros return without a value and so only compile in
    // void functions. A failed Open is recorded and the test goes on with a connection that is not
    // open.
    CComPtr<IQEConnection> openFake() {
        CComPtr<IQEConnection> connection = connect();
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        return connection;
    }
    // The number counts the calls to that entry point from 1, including those made by the logon.
    // An ASSERT that fails here leaves only this helper, not the test that called it.
    void scriptText(const char* entryPoint, uint32_t nth, const char16_t* text) {
        ZxFakeRule rule = FakeDriver::rule(entryPoint);
        rule.nth = nth;
        rule.actions = ZxFake_Text;
        rule.text = text;
        ASSERT_TRUE(fake_.addRule(rule));
    }
    // Compares with VARIANT_FALSE rather than with VARIANT_TRUE, so that any nonzero answer counts
    // as offline.
    static bool isOffline(IQEConnection* connection) {
        CComQIPtr<IQEPersist> persist(connection);
        VARIANT_BOOL offline = VARIANT_FALSE;
        EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
        return offline != VARIANT_FALSE;
    }
    static std::u16string serverName(IQEConnection* connection) {
        BSTR name = nullptr;
        EXPECT_EQ(S_OK, connection->get_ServerName(&name));
        return zxtest::takeText(name);
    }
};

TEST_F(ConnectionCatalogTest, ResyncOfAClosedConnectionIsRefusedWithItsOutsAtNone) {
    CComPtr<IQEConnection> connection = connect();
    // Both outs start at a value that is no change type, so finding QEChange_None afterwards
    // proves that the refused call wrote them.
    QEChangeTypeEnum connectionChanges = QEChangeTypeEnum(-1);
    QEChangeTypeEnum propertyChanges = QEChangeTypeEnum(-1);
    EXPECT_EQ(kClosed, connection->Resync(&connectionChanges, &propertyChanges));
    EXPECT_EQ(QEChange_None, connectionChanges);
    EXPECT_EQ(QEChange_None, propertyChanges);
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kClosed, raised.code);
    EXPECT_EQ(u"This operation is not valid for a closed connection.", raised.message);
    // The connection is still closed here, yet the answer is E_POINTER and not kClosed: the
    // pointers are checked before the state.
    EXPECT_EQ(E_POINTER, connection->Resync(nullptr, &propertyChanges));
    EXPECT_EQ(E_POINTER, connection->Resync(&connectionChanges, nullptr));
    EXPECT_EQ(0u, fake_.callsTo("DbFetchServerName").size());
}

TEST_F(ConnectionCatalogTest, ResyncReportsANewServerNameAndBringsTheConnectionOnline) {
    CComPtr<IQEConnection> connection = openFake();
    EXPECT_EQ(u"FakeServer", serverName(connection));
    CComQIPtr<IQEPersist> persist(connection);
    // Taken offline by hand first. Otherwise the online state seen after Resync would prove
    // nothing, as the connection is open already.
    ASSERT_EQ(S_OK, persist->put_IsOffline(VARIANT_TRUE));

    QEChangeTypeEnum connectionChanges = QEChangeTypeEnum(-1);
    QEChangeTypeEnum propertyChanges = QEChangeTypeEnum(-1);
    ASSERT_EQ(S_OK, connection->Resync(&connectionChanges, &propertyChanges));
    // The fake gives the same answers as at the logon, so there is nothing to report. Coming
    // online does not itself count as a change of the connection.
    EXPECT_EQ(QEChange_None, connectionChanges) << "nothing changed";
    EXPECT_EQ(QEChange_None, propertyChanges);
    EXPECT_FALSE(isOffline(connection));

    // Offline once more, because the first Resync has already brought the connection online and
    // the second has to show it again.
    ASSERT_EQ(S_OK, persist->put_IsOffline(VARIANT_TRUE));
    // The logon read the name first, the Resync above second.
    scriptText("DbFetchServerName", 3, u"MovedServer");
    ASSERT_EQ(S_OK, connection->Resync(&connectionChanges, &propertyChanges));
    EXPECT_EQ(QEChange_Modified, connectionChanges);
    EXPECT_EQ(u"MovedServer", serverName(connection));
    EXPECT_FALSE(isOffline(connection));
    // The two outs are independent: a new server name marks the connection as modified and leaves
    // the properties at none.
    EXPECT_EQ(QEChange_None, propertyChanges) << "the same capabilities";
}

TEST_F(ConnectionCatalogTest, AFailingReadOfTheDatabaseTypeIsOnlyAsserted) {
    CComPtr<IQEConnection> connection = openFake();
    CComQIPtr<IQEPersist> persist(connection);
    ASSERT_EQ(S_OK, persist->put_IsOffline(VARIANT_TRUE));
    QEChangeTypeEnum connectionChanges = QEChangeTypeEnum(-1);
    QEChangeTypeEnum propertyChanges = QEChangeTypeEnum(-1);
    // The logon read the type first.
    scriptResult("DbFetchDatabaseType", 2, 1, 917, {{917, u"no type", 0}});
    // Resync succeeds although the driver reports 917 for the type. The type then held is empty,
    // which differs from the one read at the logon, and that difference alone makes the connection
    // modified.
    EXPECT_EQ(S_OK, connection->Resync(&connectionChanges, &propertyChanges));
    EXPECT_EQ(QEChange_Modified, connectionChanges) << "the type read empty";
    EXPECT_FALSE(isOffline(connection));
}

TEST_F(ConnectionCatalogTest, BuildFullyQualifiedTableNameIsTheDriversName) {
    CComPtr<IQEConnection> connection = openFake();
    CComBSTR catalog(u"shop");
    CComBSTR schema(u"dbo");
    CComBSTR table(u"Orders");
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, connection->BuildFullyQualifiedTableName(catalog, schema, table, &name));
    EXPECT_EQ(u"shop.dbo.Orders", zxtest::takeText(name));
    // The string the driver returns belongs to the driver. The connection has to copy it into the
    // BSTR and hand the original back, and the fake counts the strings still out.
    EXPECT_EQ(0u, fake_.stats().outstandingByKind[ZxFakeKind_String]) << "the text went back";

    // A missing out pointer gives E_INVALIDARG here, where Resync gives E_POINTER. The error is
    // also raised, with an empty message.
    EXPECT_EQ(E_INVALIDARG,
              connection->BuildFullyQualifiedTableName(catalog, schema, table, nullptr));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(E_INVALIDARG, raised.code);
    EXPECT_EQ(u"", raised.message);

    // The rule is for the driver's second call. It meets the connection's third call, because the
    // one with the null pointer ended before it reached the driver.
    scriptResult("DbBuildFullyQualifiedTableName", 2, 1, 917, {{917, u"cannot name it", 3}});
    // Reset to null so that the check below can tell an empty string written by the failing call
    // from a pointer it never touched.
    name = nullptr;
    EXPECT_EQ(E_FAIL, connection->BuildFullyQualifiedTableName(catalog, schema, table, &name));
    ASSERT_NE(nullptr, name) << "an empty name, also on failure";
    EXPECT_EQ(u"", zxtest::takeText(name));
    EXPECT_EQ(u"cannot name it", zxtest::takeRaised().message);
}

TEST_F(ConnectionCatalogTest, SQLiteBuildsNamesOfItsSchemas) {
    CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
    ASSERT_EQ(S_OK,
              setLogon(connection, u"Data File", CComVariant(zxtest::utf16Of(ZXSQLITE_SAMPLE_DB))));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    CComBSTR table(u"orders");
    // An empty schema and "main" both give the bare table name, while any other schema is put in
    // front: "other" and "orders" become "other.orders".
    for (const auto& [schema, expected] : {std::pair{u"", u"orders"}, std::pair{u"main", u"orders"},
                                           std::pair{u"other", u"other.orders"}}) {
        CComBSTR schemaText(schema);
        BSTR name = nullptr;
        ASSERT_EQ(S_OK,
                  connection->BuildFullyQualifiedTableName(nullptr, schemaText, table, &name));
        EXPECT_EQ(expected, zxtest::takeText(name));
    }
}

TEST_F(ConnectionCatalogTest, CatalogCallsWithoutADriverAreRefused) {
    CComPtr<IQEConnection> connection = connect(u"");
    CComBSTR table(u"Orders");
    BSTR name = nullptr;
    EXPECT_EQ(kNoDriver, connection->BuildFullyQualifiedTableName(nullptr, nullptr, table, &name));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kNoDriver, raised.code);
    EXPECT_EQ(u"No database connector has been specified.", raised.message);
    // The fetch methods are called on the implementing class, which the tests reach through the
    // interface pointer.
    CQEConnection* object = objectOf(connection);
    DbRecordPtr<DbTableInfo> record;
    EXPECT_EQ(kNoDriver, object->fetchTableInfo(u"Orders", DbTableInfoOptions(), record));
    DbRecordList<DbTableInfo> list;
    EXPECT_EQ(kNoDriver, object->fetchTableList(list));
    // This call answers E_NOTIMPL even without a driver, so unlike its neighbours it does not come
    // to the driver check, and its message is empty.
    EXPECT_EQ(E_NOTIMPL, object->fetchTableInfoById(u"id", QETableType_BaseTable, record));
    EXPECT_EQ(u"", zxtest::takeRaised().message);
}

TEST_F(ConnectionCatalogTest, WithoutADriverConnectionTheDriverIsNotAskedAboutTables) {
    // The driver instance is initialised, the driver connection gone.
    CComPtr<IQEConnection> connection = openFake();
    // Close ends the logon but keeps the driver, which is why the calls below answer kClosed and
    // not kNoDriver.
    ASSERT_EQ(S_OK, connection->Close());
    CQEConnection* object = objectOf(connection);
    DbRecordPtr<DbTableInfo> record;
    EXPECT_EQ(kClosed, object->fetchTableInfo(u"Orders", DbTableInfoOptions(), record));
    EXPECT_EQ(u"This operation is not valid for a closed connection.",
              zxtest::takeRaised().message);
    DbRecordList<DbTableInfo> list;
    EXPECT_EQ(kClosed, object->fetchTableList(list));
    // The error codes alone would not show that the driver was left in peace, so the calls
    // recorded by the fake are checked for each entry point the fetches could use.
    for (const char* entryPoint : {"DbFetchTableList", "DbFetchTableInfoEx", "DbFetchTableInfo"})
        EXPECT_EQ(0u, fake_.callsTo(entryPoint).size()) << entryPoint;
    // Names are still the driver's to build (the fake knows no connection 0: 12).
    CComBSTR table(u"Orders");
    BSTR name = nullptr;
    // The out pointer is valid, so this E_INVALIDARG is the driver's own refusal passed on. The
    // single recorded call at the end confirms that the driver was asked.
    EXPECT_EQ(E_INVALIDARG,
              connection->BuildFullyQualifiedTableName(nullptr, nullptr, table, &name));
    EXPECT_EQ(u"", zxtest::takeText(name));
    zxtest::takeRaised();
    EXPECT_EQ(1u, fake_.callsTo("DbBuildFullyQualifiedTableName").size());
}

TEST_F(ConnectionCatalogTest, RemoveFromTablesReleasesTheTableFromTheConnection) {
    ZxFakeTable scripted{};
    scripted.name = u"Orders";
    ASSERT_TRUE(fake_.addTable(scripted));
    CComPtr<IQEConnection> connection = openFake();
    CQEConnection* object = objectOf(connection);
    EXPECT_EQ(E_POINTER, object->removeFromTables(nullptr));
    CComBSTR made(u"Made");
    CComPtr<IQETable> outside;
    // MakeTable gives a table that belongs to no collection, and at this point the connection has
    // not built its Tables either.
    ASSERT_EQ(S_OK, connection->MakeTable(made, made, made, made, QETableType_BaseTable,
                                          VARIANT_TRUE, &outside));
    EXPECT_EQ(DISP_E_BADINDEX, object->removeFromTables(outside)) << "no Tables yet";
    zxtest::takeRaised();
    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, connection->get_Tables(&tables));
    CComPtr<IQETable> orders;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"Orders"), &orders));
    EXPECT_EQ(S_OK, object->removeFromTables(orders));
    // The table left the collection with the first call, so a second removal finds nothing.
    // Callers can tell a repeat from a success.
    EXPECT_EQ(DISP_E_BADINDEX, object->removeFromTables(orders));
    LONG count = -1;
    // Asked of the same collection object as before. Removing the only table does not leave it at
    // 0, because it reads the list from the driver again and finds "Orders" there.
    EXPECT_EQ(S_OK, tables->get_Count(&count));
    EXPECT_EQ(1, count) << "the list fetched anew";
    CComPtr<IQETable> again;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"Orders"), &again));
    // The pointers can be compared because the removed table is still held here, so a new object
    // cannot have been given its address.
    EXPECT_NE(orders.p, again.p);
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, orders->get_Name(&name)) << "the caller's table stays usable";
    EXPECT_EQ(u"Orders", zxtest::takeText(name));
}

} // namespace
