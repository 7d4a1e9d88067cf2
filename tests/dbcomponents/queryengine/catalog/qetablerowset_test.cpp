// Rowset tables, default parameter values and child tables: how a rowset table opens its rowset
// through its connection, the rowset a schema rowset's table stands for, the default values a
// table's parameters give (none, one value, an array), and the tables a driver derives from a
// table (none on SQLite; on the fake with their fields and aliases).
#include "catalogtesting.h"
#include "schemarowsettesting.h"

#include "qeconnection.h"
#include "qetable.h"

#include "iqerowset.h"
#include "iqerowsetcolumns.h"
#include "zxdb_shared/zxdb_capabilities.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using zxtest::textOf;

// A connection that records how a table asks it to open a rowset (the real open comes with the
// rowset opening of the connection) and answers E_NOTIMPL.
class RecordingConnection : public CQEConnection {
public:
    struct Call {
        std::u16string rowsetName;
        VARTYPE infoType = VT_EMPTY;
        std::u16string infoText;  // the command text, when a text was given
        const void* infoObject = nullptr;  // the table, when the table itself was given
        QEOpenRowsetOptionEnum options = QEOpenRowsetOptionEnum(-1);
        LONG parameterValue = -1;  // the VT_I4 parameter value information given
        LONG binding = -1;  // the VT_I4 binding information given
        VARIANT_BOOL fromQuery = VARIANT_FALSE;
    };
    std::vector<Call> calls;

    HRESULT STDMETHODCALLTYPE OpenRowsetWithBindingInfoEx(VARIANT clientBindingInfoArray,
                                                          BSTR rowsetName, VARIANT rowsetInfo,
                                                          QEOpenRowsetOptionEnum options,
                                                          VARIANT parameterValueInfo,
                                                          VARIANT_BOOL isFromQueryOrZolvane,
                                                          IQERowset** ppRowset) override {
        Call call;
        call.rowsetName = rowsetName ? std::u16string(rowsetName, SysStringLen(rowsetName)) : u"";
        call.infoType = rowsetInfo.vt;
        if (rowsetInfo.vt == VT_BSTR && rowsetInfo.bstrVal)
            call.infoText.assign(rowsetInfo.bstrVal, SysStringLen(rowsetInfo.bstrVal));
        if (rowsetInfo.vt == VT_DISPATCH)
            call.infoObject = rowsetInfo.pdispVal;
        call.options = options;
        call.parameterValue = parameterValueInfo.vt == VT_I4 ? parameterValueInfo.lVal : -1;
        call.binding = clientBindingInfoArray.vt == VT_I4 ? clientBindingInfoArray.lVal : -1;
        call.fromQuery = isFromQueryOrZolvane;
        calls.push_back(std::move(call));
        if (ppRowset)
            *ppRowset = nullptr;
        return E_NOTIMPL;
    }
};

class TableRowsetTest : public zxtest::CatalogTest {
protected:
    // A fake table with the parameters given (input, strings).
    void addTableWithParameters(const char16_t* tableName,
                                const std::vector<const char16_t*>& names) {
        std::vector<ZxFakeParameter> parameters;
        for (const char16_t* name : names)
            parameters.push_back({name, QEInputParameter, QEStringValue, 10});
        const ZxFakeField field{u"A", QEStringValue, 0, 0, 0};
        ZxFakeTable table{};
        table.name = tableName;
        table.nFields = 1;
        table.fields = &field;
        table.nParameters = uint32_t(parameters.size());
        table.parameters = parameters.empty() ? nullptr : parameters.data();
        ASSERT_TRUE(fake_.addTable(table));
    }
};

// No parameters leave the values as they were; one gives that value; more give an array of
// them, in the parameters' order.
TEST_F(TableRowsetTest, DefaultParameterValuesForNoneOneAndThree) {
    struct Case {
        const char16_t* table;
        std::vector<const char16_t*> names;
        VARTYPE type;
        LONG count;
    };
    const Case cases[] = {
        {u"None", {}, VT_EMPTY, 0},
        {u"One", {u"p"}, VT_UNKNOWN, 1},
        {u"Three", {u"p", u"q", u"r"}, VARTYPE(VT_ARRAY | VT_UNKNOWN), 3},
    };
    for (const Case& c : cases)
        addTableWithParameters(c.table, c.names);
    CComPtr<IQEConnection> connection = openFake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        CComPtr<IQETable> table = tableOf(connection, c.table);
        CComVariant values;
        ASSERT_EQ(S_OK, MakeDefaultParameterValues(table, &values, owner()));
        EXPECT_EQ(c.type, values.vt);
        if (c.type == VT_UNKNOWN) {
            CComQIPtr<IQEParameterValue> value(values.punkVal);
            EXPECT_TRUE(value);
        } else if (c.type == VARTYPE(VT_ARRAY | VT_UNKNOWN)) {
            LONG upper = -1;
            ASSERT_EQ(S_OK, SafeArrayGetUBound(values.parray, 1, &upper));
            EXPECT_EQ(c.count - 1, upper);
        }
    }
    CComVariant untouched;
    EXPECT_EQ(E_POINTER, MakeDefaultParameterValues(nullptr, &untouched, owner()));
}

// A rowset table without a rowset of its own asks its connection for one: named by its alias,
// the table itself where the driver takes parameterised commands (or its fields are known and
// data is asked for), else the command text; options 0 for data, 512 for the schema only.
TEST_F(TableRowsetTest, ARowsetTableOpensThroughItsConnection) {
    addFakeTable(u"T", {{u"A"}});
    for (const bool parameterised : {false, true}) {
        SCOPED_TRACE(parameterised);
        fake_.setInfo(DbInfo_CanHandleParameterizedCommand, parameterised ? 1 : 0);
        CComObject<RecordingConnection>* made = nullptr;
        ASSERT_EQ(S_OK, CComObject<RecordingConnection>::CreateInstance(&made));
        CComPtr<IQEConnection> connection(static_cast<IQEConnection*>(made));
        ASSERT_EQ(S_OK, made->initialize(owner()));
        ASSERT_EQ(S_OK, connection->put_DatabaseDLL(CComBSTR(u"zxdb_fake.dll")));
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
            << zxtest::utf8Of(zxtest::takeRaised().message);
        CComPtr<IQETable> table = tableOf(connection, u"T");
        CQETable* object = static_cast<CQETable*>(table.p);
        ASSERT_EQ(S_OK, table->put_Alias(CComBSTR(u"Orders Now")));

        // No command text: E_FAIL, the connection is not asked.
        CComPtr<IQERowset> rowset;
        EXPECT_EQ(E_FAIL, table->get_Rowset(CComVariant(), &rowset));
        EXPECT_TRUE(made->calls.empty());

        ASSERT_EQ(S_OK, table->put_RowsetCommandText(CComBSTR(u"select A from T where A={?p}")));
        struct Case {
            bool fieldsKnown, dataRequested, fromQuery;
            bool tableGiven;  // else the text
            QEOpenRowsetOptionEnum options;
        };
        const Case cases[] = {
            {false, true, false, parameterised, QEOpenRowsetOptionEnum(0)},
            {false, false, true, parameterised, QEOpenRowset_ForSchemaOnly},
            {true, false, false, parameterised, QEOpenRowset_ForSchemaOnly},
            {true, true, true, true, QEOpenRowsetOptionEnum(0)},
        };
        for (const Case& c : cases) {
            if (c.fieldsKnown)
                fieldsOf(table);
            made->calls.clear();
            rowset.Release();
            EXPECT_EQ(E_NOTIMPL, object->getRowset(CComVariant(int32_t(7)), CComVariant(int32_t(9)),
                                                   &rowset, c.dataRequested, c.fromQuery));
            ASSERT_EQ(1u, made->calls.size());
            const RecordingConnection::Call& call = made->calls.front();
            EXPECT_EQ(u"Orders Now", call.rowsetName);
            if (c.tableGiven) {
                EXPECT_EQ(VT_DISPATCH, call.infoType);
                EXPECT_EQ(static_cast<IDispatch*>(table.p), call.infoObject);
            } else {
                EXPECT_EQ(VT_BSTR, call.infoType);
                EXPECT_EQ(u"select A from T where A={?p}", call.infoText);
            }
            EXPECT_EQ(c.options, call.options);
            EXPECT_EQ(7, call.parameterValue);
            EXPECT_EQ(9, call.binding);
            EXPECT_EQ(c.fromQuery ? VARIANT_TRUE : VARIANT_FALSE, call.fromQuery);
        }
        // Through the interface: the connection's failure is the answer, no rowset.
        made->calls.clear();
        rowset.Release();
        EXPECT_EQ(E_NOTIMPL, table->get_RowsetWithBindingInfoEx(CComVariant(int32_t(9)),
                                                                 CComVariant(int32_t(7)),
                                                                 VARIANT_TRUE, &rowset));
        EXPECT_EQ(nullptr, rowset.p);
        ASSERT_EQ(1u, made->calls.size());
        EXPECT_EQ(VARIANT_TRUE, made->calls.front().fromQuery);
        EXPECT_EQ(QEOpenRowsetOptionEnum(0), made->calls.front().options);
        ASSERT_EQ(S_OK, connection->Close());
    }
}

// A schema rowset's table hands out that rowset whatever the values, also after the client let
// the rowset go while keeping the table. Both are freed when their last reference goes (the
// leak checker sees what is not).
TEST_F(TableRowsetTest, TheAttachedRowsetAndAfterItGoes) {
    addFakeTable(u"T", {{u"A"}, {u"B"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> kept;
    const IQERowset* seen = nullptr;
    {
        CComPtr<IQERowset> schema;
        ASSERT_EQ(S_OK, fieldsOf(tableOf(connection, u"T"))->BuildSchemaRowset(connection, &schema));
        seen = schema.p;
        ASSERT_EQ(S_OK, schema->BuildTableForRowset(&kept));
        EXPECT_EQ(u"QEFields", textOf<IQETable>(kept, &IQETable::get_Name));
        QETableTypeEnum type = QETableTypeEnum(0);
        ASSERT_EQ(S_OK, kept->get_Type(&type));
        EXPECT_EQ(QETableType_RowsetTable, type);
        for (const CComVariant& values : {CComVariant(), CComVariant(int32_t(3)),
                                          CComVariant(u"anything")}) {
            CComPtr<IQERowset> rowset;
            ASSERT_EQ(S_OK, kept->get_RowsetWithBindingInfo(values, values, &rowset));
            EXPECT_EQ(schema.p, rowset.p);
        }
    }
    // The client's reference on the schema rowset is gone: the kept table keeps the rowset's
    // tree alive, so what it hands out is the live rowset, never a freed one.
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, kept->get_Rowset(CComVariant(), &rowset));
    EXPECT_EQ(seen, rowset.p);
    EXPECT_EQ("QEFields", zxtest::readRowset(rowset).name);
    rowset.Release();
    EXPECT_FALSE(zxtest::fieldNames(fieldsOf(kept)).empty());

    // A schema rowset released with its table frees both.
    {
        CComPtr<IQERowset> schema;
        ASSERT_EQ(S_OK, tablesOf(connection)->BuildSchemaRowset(connection, &schema));
        CComPtr<IQETable> table;
        ASSERT_EQ(S_OK, schema->BuildTableForRowset(&table));
    }
}

// A table made for a rowset without a name is called "Table1".
TEST_F(TableRowsetTest, ARowsetWithoutNameGivesTable1) {
    addFakeTable(u"T", {{u"A"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQERowset> schema;
    ASSERT_EQ(S_OK, fieldsOf(tableOf(connection, u"T"))->BuildSchemaRowset(connection, &schema));
    ASSERT_EQ(S_OK, schema->put_Name(CComBSTR(u"")));
    CQETable* made = nullptr;
    ASSERT_EQ(S_OK, CQETable::CreateForRowset(&made, owner(), nullptr, schema,
                                              NQLib500::SWCharString(u"select 1"), nullptr));
    CComPtr<IQETable> table(static_cast<IQETable*>(made));
    EXPECT_EQ(u"Table1", textOf<IQETable>(table, &IQETable::get_Name));
    EXPECT_EQ(u"Table1", textOf<IQETable>(table, &IQETable::get_Alias));
    EXPECT_EQ(u"select 1", textOf<IQETable>(table, &IQETable::get_RowsetCommandText));
    EXPECT_FALSE(zxtest::fieldNames(fieldsOf(table)).empty());
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, table->get_Rowset(CComVariant(), &rowset));
    EXPECT_EQ(schema.p, rowset.p);
    rowset.Release();
    table.Release();
}

// The SQLite driver exports no DbFetchChildTables: S_OK and no collection.
TEST_F(TableRowsetTest, SqliteHasNoChildTables) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETables> tables = tablesOf(connection);
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(0)), &table));
    IQETables* children = reinterpret_cast<IQETables*>(this);
    EXPECT_EQ(S_OK, table->get_ChildTables(&children));
    EXPECT_EQ(nullptr, children);
    EXPECT_EQ(E_POINTER, table->get_ChildTables(nullptr));
}

// The fake's child tables come with their fields and the driver's alias; where the driver does
// not check aliases, spaces become underscores.
TEST_F(TableRowsetTest, FakeChildTablesHaveValidAliases) {
    addFakeTable(u"T", {{u"A"}});
    const ZxFakeField fields[] = {{u"X", QEStringValue, 0, 0, 0}, {u"Y", QEInt32sValue, 0, 0, 0}};
    ZxFakeTable child{};
    child.name = u"Sub Table One";
    child.nFields = 2;
    child.fields = fields;
    fake_.setChildTables(u"T", {child});
    addFakeTable(u"Other", {{u"A"}});
    CComPtr<IQEConnection> connection = openFake();
    // A table without child tables: S_OK and no collection.
    IQETables* none = reinterpret_cast<IQETables*>(this);
    EXPECT_EQ(S_OK, tableOf(connection, u"Other")->get_ChildTables(&none));
    EXPECT_EQ(nullptr, none);
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQETables> children;
    ASSERT_EQ(S_OK, table->get_ChildTables(&children));
    ASSERT_TRUE(children);
    ASSERT_EQ(1, countOf(children));
    CComPtr<IQETable> first;
    ASSERT_EQ(S_OK, children->get_Item(CComVariant(int32_t(0)), &first));
    // The driver accepts the name as an alias.
    EXPECT_EQ(u"Sub Table One", textOf<IQETable>(first, &IQETable::get_Alias));
    EXPECT_EQ((std::vector<std::u16string>{u"X", u"Y"}), zxtest::fieldNames(fieldsOf(first)));

    // A driver that does not check aliases: the engine's valid form.
    scriptResult("DbCheckValidAlias", 1, 0, 13);
    children.Release();
    first.Release();
    ASSERT_EQ(S_OK, table->get_ChildTables(&children));
    ASSERT_TRUE(children);
    ASSERT_EQ(S_OK, children->get_Item(CComVariant(int32_t(0)), &first));
    EXPECT_EQ(u"Sub_Table_One", textOf<IQETable>(first, &IQETable::get_Alias));
    EXPECT_EQ(u"Sub Table One", textOf<IQETable>(first, &IQETable::get_Name));
}

} // namespace
