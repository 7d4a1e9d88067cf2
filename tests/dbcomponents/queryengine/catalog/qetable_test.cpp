// A table that presents a rowset: its name, its fields from driver records or from the
// rowset's columns, its connection's set of table objects, the rowset it hands back, and the
// table's own settings.
#include "enginemodule.h"
#include "iqefields.h"
#include "iqerowset.h"
#include "qeconnection.h"
#include "qeerrors.h"
#include "qesession.h"
#include "qetable.h"
#include "raisedtesting.h"
#include "variantbytes.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TablePtr = CComPtr<CComObject<CQETable>>;

// Each test starts with a live session, connection and rowset. A table under test is a local of
// the test body, so it is released before TearDown drops the objects it was built on and counts
// what is left.
class RowsetTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        ASSERT_EQ(S_OK, session_->CreateConnection(&connection_));
        // A rowset to present: the schema rowset of an error collection.
        CQEErrors* errors = nullptr;
        // Create hands over a pointer that already carries a reference, which Attach takes without
        // adding another. Plain assignment would add a second one, and the count in TearDown would
        // not come down to zero.
        ASSERT_EQ(S_OK, CQEErrors::Create(&errors, owner_, "QETest", 1, E_FAIL, u"x", false));
        errors_.Attach(errors);
        ASSERT_EQ(S_OK, errors_->BuildSchemaRowset(connection_, &rowset_));
    }
    // Lets go of the objects in the reverse of the order in which SetUp made them. owner_ is
    // cleared before session_, because it borrows the session object and must not outlast it.
    void TearDown() override {
        zxtest::takeRaised();
        rowset_ = nullptr;
        errors_ = nullptr;
        connection_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        // Living ATL objects hold the module lock, so a reference that any test body fails to
        // release shows up here as a count above zero.
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // A null connection makes a table that stands alone, and null fields make it take its fields
    // from the rowset's columns. If creation fails the expectation is recorded and an empty
    // pointer comes back, so the caller's next use of it fails.
    TablePtr make(CQEConnection* connection, const QEFieldInfoList* fields,
                  const char16_t* command = u"") {
        CQETable* created = nullptr;
        EXPECT_EQ(S_OK, CQETable::CreateForRowset(&created, owner_, connection, rowset_, command,
                                                  fields));
        // The smart pointer adds the only reference the caller owns, unlike CQEErrors::Create,
        // whose result is attached. Letting this pointer go is therefore enough to end the table,
        // which the connection test relies on.
        return TablePtr(static_cast<CComObject<CQETable>*>(created));
    }
    CQEConnection* connectionObject() { return static_cast<CQEConnection*>(connection_.p); }
    // Taking the getter as a pointer to member lets one helper read every BSTR property of the
    // table, with the result code checked each time.
    static std::u16string text(IQETable* table,
                               HRESULT (STDMETHODCALLTYPE IQETable::*getter)(BSTR*)) {
        BSTR value = nullptr;
        EXPECT_EQ(S_OK, (table->*getter)(&value));
        return zxtest::takeText(value);
    }
    // Walks the collection by position from 0 to count - 1, so comparing the result checks the
    // order of the fields as well as their names.
    static std::vector<std::u16string> fieldNames(IQETable* table) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, table->get_Fields(&fields));
        std::vector<std::u16string> names;
        LONG count = 0;
        fields->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> field;
            // A number in the variant picks a field by position; text picks it by name.
            fields->get_Item(CComVariant(int32_t(i)), &field);
            BSTR name = nullptr;
            field->get_Name(&name);
            names.push_back(zxtest::takeText(name));
        }
        return names;
    }

    // Declared first, so it is constructed before the pointers below and destroyed after them. The
    // objects they hold need the module while they are released.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // Borrowed from session_, with no reference of its own.
    CQESession* owner_ = nullptr;
    CComPtr<IQEConnection> connection_;
    CComPtr<IQEErrors> errors_;
    CComPtr<IQERowset> rowset_;
};

// The name comes from the rowset, and the qualified name and alias start out equal to it. The
// command text is the one value here that is passed in.
TEST_F(RowsetTableTest, TheTableIsNamedAfterItsRowset) {
    TablePtr table = make(nullptr, nullptr, u"select 1");
    EXPECT_EQ(u"QEErrors", text(table, &IQETable::get_Name));
    EXPECT_EQ(u"QEErrors", text(table, &IQETable::get_QualifiedName));
    EXPECT_EQ(u"QEErrors", text(table, &IQETable::get_Alias));
    EXPECT_EQ(u"select 1", text(table, &IQETable::get_RowsetCommandText));
    QETableTypeEnum type = QETableTypeEnum(0);
    EXPECT_EQ(S_OK, table->get_Type(&type));
    EXPECT_EQ(QETableType_RowsetTable, type);
    // Starts as true, so the expected false can only come from the getter writing it.
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, table->get_IsFlat(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(S_OK, table->get_IsLinkable(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    BSTR empty = SysAllocString(u"");
    // Emptying the rowset's name before a second table is made shows the fallback: with "" as the
    // rowset's name, both name and alias become "Table1".
    ASSERT_EQ(S_OK, rowset_->put_Name(empty));
    SysFreeString(empty);
    TablePtr unnamed = make(nullptr, nullptr);
    EXPECT_EQ(u"Table1", text(unnamed, &IQETable::get_Name)) << "a rowset without a name";
    EXPECT_EQ(u"Table1", text(unnamed, &IQETable::get_Alias));
}

TEST_F(RowsetTableTest, FieldsComeFromTheRowsetsColumnsOrFromDriverRecords) {
    TablePtr fromColumns = make(nullptr, nullptr);
    EXPECT_EQ((std::vector<std::u16string>{u"ErrorCode", u"ErrorMessage", u"NativeError"}),
              fieldNames(fromColumns));

    // The list holds pointers into this array, so the array has to stay in scope until the table
    // is made. Each record is initialised before its name is set, which leaves the other members
    // with defined values.
    DbFieldInfo records[2];
    std::vector<const DbFieldInfo*> list;
    for (DbFieldInfo& record : records) {
        InitDbFieldInfo(&record);
        list.push_back(&record);
    }
    records[0].fieldName = DuplicateWideString(u"Left");
    records[1].fieldName = DuplicateWideString(u"Right");
    const QEFieldInfoList fields(list);
    // Given driver records, the table takes "Left" and "Right" from them and ignores the three
    // columns of the rowset it still stands for.
    TablePtr fromRecords = make(nullptr, &fields);
    // The strings are freed before the names are read, so the table must hold its own copies. One
    // that kept the record pointers would read released memory in the next check.
    for (DbFieldInfo& record : records)
        FreeDbFieldInfoStrings(&record);
    EXPECT_EQ((std::vector<std::u16string>{u"Left", u"Right"}), fieldNames(fromRecords));

    CComPtr<IQEFields> first;
    CComPtr<IQEFields> again;
    ASSERT_EQ(S_OK, fromRecords->get_Fields(&first));
    ASSERT_EQ(S_OK, fromRecords->get_CurrentFields(&again));
    EXPECT_EQ(first.p, again.p) << "one collection";
    CComPtr<IQEField> field;
    // Lookup by name ignores case and surrounding spaces: " LEFT " finds "Left".
    ASSERT_EQ(S_OK, first->get_Item(CComVariant(u" LEFT "), &field));
    // Even a field that is already in the collection is refused, and the same code is both
    // returned and raised.
    EXPECT_EQ(HRESULT(0x80049006u), first->Add(field)) << "read-only for callers";
    EXPECT_EQ(HRESULT(0x80049006u), zxtest::takeRaised().code);
}

TEST_F(RowsetTableTest, WithAConnectionTheTableIsInItsSetWhileItLives) {
    TablePtr table = make(connectionObject(), nullptr);
    // Kept as a bare address, so that the set can still be asked about the table after its last
    // reference has gone.
    CQETable* object = table;
    EXPECT_TRUE(connectionObject()->hasTable(object));
    CComPtr<IQEConnection> tableConnection;
    ASSERT_EQ(S_OK, table->get_Connection(&tableConnection));
    EXPECT_EQ(connection_.p, tableConnection.p);
    // This releases the only reference. The set itself keeps no table alive, and the table has to
    // leave it on the way out, or the connection would hold a dangling pointer.
    table = nullptr;
    EXPECT_FALSE(connectionObject()->hasTable(object));

    TablePtr alone = make(nullptr, nullptr);
    CComPtr<IQEConnection> none;
    // Without a connection the getter fails with E_FAIL instead of succeeding with a null pointer,
    // so callers must check the result.
    EXPECT_EQ(E_FAIL, alone->get_Connection(&none));
    EXPECT_EQ(E_FAIL, zxtest::takeRaised().code);
}

TEST_F(RowsetTableTest, TheTablesRowsetIsTheOneItStandsFor) {
    TablePtr table = make(nullptr, nullptr);
    CComPtr<IQERowset> rowset;
    // The table returns the rowset it was made with, the very same object. The parameter value 5
    // has no influence, because there is no query to run again.
    ASSERT_EQ(S_OK, table->get_Rowset(CComVariant(int32_t(5)), &rowset));
    EXPECT_EQ(rowset_.p, rowset.p) << "whatever parameter values are given";
    // Cleared first because the address-of operator of CComPtr expects an empty pointer, and so
    // that the second call has to fill it itself.
    rowset = nullptr;
    ASSERT_EQ(S_OK, table->get_RowsetWithBindingInfoEx(CComVariant(), CComVariant(), VARIANT_TRUE,
                                                       &rowset));
    EXPECT_EQ(rowset_.p, rowset.p);
    EXPECT_EQ(E_POINTER, table->get_Rowset(CComVariant(), nullptr));
}

TEST_F(RowsetTableTest, ARowsetTableNeedsARowset) {
    const size_t tablesBefore = connectionObject()->getTableCount();
    CQETable* created = nullptr;
    // The refusal has to come before the table joins the connection's set. The output stays null
    // and the table count is unchanged, so a failed creation leaves no half-made entry behind.
    EXPECT_EQ(E_POINTER, CQETable::CreateForRowset(&created, owner_, connectionObject(), nullptr,
                                                   u"", nullptr));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
    EXPECT_EQ(tablesBefore, connectionObject()->getTableCount()) << "nothing joined the set";
}

TEST_F(RowsetTableTest, TheTableKeepsItsSettings) {
    TablePtr table = make(nullptr, nullptr);
    using Getter = HRESULT (STDMETHODCALLTYPE IQETable::*)(BSTR*);
    using Setter = HRESULT (STDMETHODCALLTYPE IQETable::*)(BSTR);
    // Pairs each getter with its setter, so a new text setting needs only one more row to be
    // covered.
    const std::pair<Getter, Setter> texts[] = {
        {&IQETable::get_RowsetCommandText, &IQETable::put_RowsetCommandText},
        {&IQETable::get_ExternalIndexes, &IQETable::put_ExternalIndexes},
        {&IQETable::get_OverriddenQualifiedTableName, &IQETable::put_OverriddenQualifiedTableName},
        {&IQETable::get_FileName, &IQETable::put_FileName},
        {&IQETable::get_Alias, &IQETable::put_Alias},
    };
    // One BSTR serves all the setters. The caller still owns an input string after the call, so it
    // is freed once, after the loop.
    BSTR value = SysAllocString(u"value");
    for (const auto& [getter, setter] : texts) {
        EXPECT_EQ(S_OK, (table->*setter)(value));
        EXPECT_EQ(u"value", text(table, getter));
    }
    SysFreeString(value);

    VARIANT_BOOL maintain = VARIANT_FALSE;
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). It reads back as -1, so the setter or
    // getter normalises a nonzero value.
    EXPECT_EQ(S_OK, table->put_MaintainPre9Behaviour(2));
    EXPECT_EQ(S_OK, table->get_MaintainPre9Behaviour(&maintain));
    EXPECT_EQ(VARIANT_TRUE, maintain);

    const BYTE data[] = {1, 2, 3};
    CComVariant bytes;
    // Binary data travels as a one-dimensional array of bytes: three bytes in, an array of three
    // elements out. A variant of another type, such as the integer below, is refused with
    // E_INVALIDARG.
    ASSERT_EQ(S_OK, BufferToByteArrayVariant(data, 3, &bytes));
    EXPECT_EQ(S_OK, table->put_BinaryData(bytes));
    CComVariant back;
    ASSERT_EQ(S_OK, table->get_BinaryData(&back));
    ASSERT_EQ(VT_ARRAY | VT_UI1, back.vt);
    EXPECT_EQ(3u, back.parray->rgsabound[0].cElements);
    EXPECT_EQ(E_INVALIDARG, table->put_BinaryData(CComVariant(int32_t(1))));

    LONG count = -1;
    EXPECT_EQ(S_OK, table->get_NQualifiers(&count));
    EXPECT_EQ(0, count);
    BSTR qualifier = nullptr;
    // With no qualifiers even index 0 is past the end, and -1 lies below the range. Both give
    // E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, table->get_NthQualifier(0, &qualifier));
    EXPECT_EQ(E_INVALIDARG, table->get_NthQualifier(-1, &qualifier));
    EXPECT_EQ(E_INVALIDARG, zxtest::takeRaised().code);
    EXPECT_EQ(E_POINTER, table->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

} // namespace
