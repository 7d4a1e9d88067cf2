// Test support for a connection's catalog: open connections on the SQLite driver (the sample
// database, or a small file a test writes with SQLite's own API) and on the fake driver with
// scripted tables, and readers of tables and fields through their COM faces.
#ifndef ZX_TESTS_CATALOGTESTING_H
#define ZX_TESTS_CATALOGTESTING_H

#include "connectiontesting.h"
#include "handsql.h"
#include "tempfolder.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqedatabasefield.h"
#include "iqefields.h"
#include "iqetable.h"
#include "iqetables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxtest {

// The text a BSTR getter gives; empty when it fails.
template <class I>
std::u16string textOf(I* object, HRESULT (STDMETHODCALLTYPE I::*getter)(BSTR*)) {
    BSTR text = nullptr;
    (object->*getter)(&text);
    return takeText(text);
}

// The Name of each item of a collection (fields, parameters ...), in order.
template <class Item, class Collection>
std::vector<std::u16string> itemNames(Collection* collection) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<Item> item;
        EXPECT_EQ(S_OK, collection->get_Item(CComVariant(int32_t(i)), &item));
        names.push_back(item ? textOf<Item>(item, &Item::get_Name) : u"");
    }
    return names;
}

inline std::vector<std::u16string> fieldNames(IQEFields* fields) {
    return itemNames<IQEField>(fields);
}

// One field of a scripted table of the fake.
struct FakeColumn {
    std::u16string name;
    uint32_t valueType = QEStringValue;
    uint32_t fieldSize = 0;
};

class CatalogTest : public DriverConnectionTest {
protected:
    // An open connection on the SQLite driver to the database file.
    CComPtr<IQEConnection> openSqlite(const std::string& file = ZXSQLITE_SAMPLE_DB) {
        CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
        EXPECT_EQ(S_OK, setLogon(connection, u"Data File", CComVariant(utf16Of(file))));
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
        return connection;
    }
    // An open connection on the fake, whose tables are those added before.
    CComPtr<IQEConnection> openFake() {
        CComPtr<IQEConnection> connection = connect();
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
        return connection;
    }
    // Adds a table to the fake's script (its texts are copied).
    void addFakeTable(const std::u16string& name, const std::vector<FakeColumn>& columns = {},
                      const std::u16string& qualifiedName = {},
                      uint32_t tableType = QETableType_BaseTable) {
        std::vector<ZxFakeField> fields;
        for (const FakeColumn& column : columns)
            fields.push_back({column.name.c_str(), column.valueType, column.fieldSize, 0, 0});
        ZxFakeTable table{};
        table.name = name.c_str();
        table.qualifiedName = qualifiedName.empty() ? nullptr : qualifiedName.c_str();
        table.tableType = tableType;
        table.nFields = uint32_t(fields.size());
        table.fields = fields.data();
        ASSERT_TRUE(fake_.addTable(table));
    }
    // The number of calls of the entry point the fake logged since its reset.
    size_t callCount(const char* entryPoint) const { return fake_.callsTo(entryPoint).size(); }

    static CComPtr<IQETables> tablesOf(IQEConnection* connection) {
        CComPtr<IQETables> tables;
        EXPECT_EQ(S_OK, connection->get_Tables(&tables));
        return tables;
    }
    // The table of that name in the connection's Tables.
    static CComPtr<IQETable> tableOf(IQEConnection* connection, const char16_t* name) {
        CComPtr<IQETable> table;
        EXPECT_EQ(S_OK, tablesOf(connection)->get_Item(CComVariant(name), &table))
            << utf8Of(name) << ": " << utf8Of(takeRaised().message);
        return table;
    }
    static CComPtr<IQEFields> fieldsOf(IQETable* table) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, table->get_Fields(&fields)) << utf8Of(takeRaised().message);
        return fields;
    }
    static LONG countOf(IQETables* tables) {
        LONG count = -1;
        EXPECT_EQ(S_OK, tables->get_Count(&count));
        return count;
    }
    // A new SQLite file in the test's own folder, made by the statements.
    std::string sqliteFile(const std::string& name, const std::string& statements) {
        const std::string file = folder_.file(name);
        sqlitetest::handExecute(statements, file);
        return file;
    }

    TempFolder folder_;
};

} // namespace zxtest

#endif
