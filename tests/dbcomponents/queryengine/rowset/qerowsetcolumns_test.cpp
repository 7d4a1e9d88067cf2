// The collection of a rowset's columns: every way Item finds a column, what it refuses, the
// references it holds, and its schema.
#include "enginemodule.h"
#include "qeconnection.h"
#include "qerowsetcolumns.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/comvariant.h"

#include <gtest/gtest.h>

namespace {

using zxtest::ColumnPtr;
using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

// Every test starts with two columns over one two-record rowset, and the collection under test is
// built from them on demand. The fixture keeps its own references to columns, fields, rowset and
// session, so a reference that the collection leaks shows up in the lock count at teardown.
class RowsetColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        rowset_ = TestRowset::make(owner_, 2);
        fields_ = {zxtest::makeField(u"Amount", u"Orders.Amount"),
                   zxtest::makeField(u" City ", u"Customers.City")};
        // The vector index i is the zero-based position that Item takes, while makeColumn gets i +
        // 1: Item(1) has to return columns_[1], the City column, which was made with 2.
        for (size_t i = 0; i < fields_.size(); ++i)
            columns_.push_back(zxtest::makeColumn(owner_, rowset_, fields_[i], i + 1));
    }
    void TearDown() override {
        // Taking the raised error also clears it, so one left by a failed test doesn't reach the
        // next one.
        zxtest::takeRaised();
        // The references go before the lock count is read, since any still held would count as a
        // live object. owner_ is a plain pointer borrowed from session_, so it is cleared before
        // the session is released.
        columns_.clear();
        fields_.clear();
        rowset_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // Builds a fresh collection from plain column pointers. It takes no references to the columns,
    // so columns_ must outlive it; owner, if given, is an object it keeps alive.
    CComPtr<IQERowsetColumns> collection(IUnknown* owner = nullptr) {
        std::vector<CQERowsetColumn*> list;
        for (const ColumnPtr& column : columns_)
            list.push_back(column);
        CQERowsetColumns* created = nullptr;
        EXPECT_EQ(S_OK, CQERowsetColumns::CreateInstance(&created, owner_, list, owner));
        CComPtr<IQERowsetColumns> held;
        // Attach takes over the reference that CreateInstance returned. Assigning the pointer
        // would add a second one, and the collection would outlive its last user.
        held.Attach(created);
        return held;
    }
    IQERowsetColumn* columnAt(size_t i) { return columns_[i]; }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
    TestRowsetPtr rowset_;
    std::vector<CComPtr<zxtest::MockField>> fields_;
    std::vector<ColumnPtr> columns_;
};

TEST_F(RowsetColumnsTest, ItemFindsAColumnEveryWay) {
    CComPtr<IQERowsetColumns> columns = collection();
    struct Case {
        const char* name;
        CComVariant index;
        size_t expected;
    };
    // Text is compared without regard to case or outer blanks: "  CITY" finds the field named "
    // City ". The last two cases pass an object instead, the column or the field it was made from.
    const Case cases[] = {
        {"a position", CComVariant(int32_t(1)), 1},
        {"the field's full name in another case", CComVariant(u"orders.AMOUNT"), 0},
        {"the field's plain name, trimmed, in another case", CComVariant(u"  CITY"), 1},
        {"the plain name of the other field", CComVariant(u"amount"), 0},
        {"the column itself", CComVariant(static_cast<IUnknown*>(columnAt(1))), 1},
        {"the column's field", CComVariant(static_cast<IUnknown*>(fields_[0].p)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IQERowsetColumn> found;
        EXPECT_EQ(S_OK, columns->get_Item(c.index, &found));
        EXPECT_EQ(columnAt(c.expected), found.p);
        EXPECT_FALSE(zxtest::takeRaised().present);
    }
}

// Refusals come in two kinds: a bad position or an unsupported index type returns a bare code,
// while an unknown name or object also raises an error carrying that same code.
TEST_F(RowsetColumnsTest, ItemRefusesWhatIsNotThere) {
    CComPtr<IQERowsetColumns> columns = collection();
    CComPtr<zxtest::MockField> stranger = zxtest::makeField(u"Other", u"T.Other");
    CComPtr<zxtest::MockConnection> notAField(new testing::NiceMock<zxtest::MockConnection>);
    struct Case {
        const char* name;
        CComVariant index;
        HRESULT expected;
        bool raised;
    };
    // With two columns the valid positions are 0 and 1, so 2 is the first one past the end.
    const Case cases[] = {
        {"a position past the end", CComVariant(int32_t(2)), DISP_E_BADINDEX, false},
        {"a negative position", CComVariant(int32_t(-1)), DISP_E_BADINDEX, false},
        {"an unknown name", CComVariant(u"Missing"), DISP_E_BADINDEX, true},
        {"a field of no column", CComVariant(static_cast<IUnknown*>(stranger.p)), DISP_E_BADINDEX,
         true},
        {"an object that is not a field", CComVariant(static_cast<IUnknown*>(notAField.p)),
         E_INVALIDARG, true},
        {"another kind of index", CComVariant(2.5), E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a real column so that the null check below proves get_Item clears the output
        // when it fails. The pointer holds no reference, so overwriting it loses none.
        IQERowsetColumn* found = columnAt(0);
        EXPECT_EQ(c.expected, columns->get_Item(c.index, &found));
        EXPECT_EQ(nullptr, found);
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_EQ(c.raised, raised.present);
        if (c.raised) {
            EXPECT_EQ(c.expected, raised.code);
        }
    }
    EXPECT_EQ(E_POINTER, columns->get_Item(CComVariant(int32_t(0)), nullptr));
}

TEST_F(RowsetColumnsTest, TheCollectionIsReadOnlyAndHoldsNoColumnReferences) {
    // Taken before the collection exists; an equal count afterwards shows that building it added
    // no reference to the column.
    const ULONG before = columns_[0]->getRefCount();
    CComPtr<IQERowsetColumns> columns = collection();
    EXPECT_EQ(before, ULONG(columns_[0]->getRefCount()));
    LONG count = 0;
    EXPECT_EQ(S_OK, columns->get_Count(&count));
    EXPECT_EQ(2, count);
    CQERowsetColumns* object = static_cast<CQERowsetColumns*>(columns.p);
    // Add is refused although the column is valid, and the raised error has to carry the same code
    // as the return value.
    EXPECT_EQ(HRESULT(0x80049006u), object->Add(columnAt(0)));
    EXPECT_EQ(HRESULT(0x80049006u), zxtest::takeRaised().code);
    EXPECT_FALSE(object->getOwnsRefs());
}

TEST_F(RowsetColumnsTest, AnOwnerIsHeldUntilTheCollectionGoes) {
    IUnknown* owner = static_cast<IQERowset*>(rowset_.p);
    const LONG before = rowset_->m_dwRef.load();
    CComPtr<IQERowsetColumns> columns = collection(owner);
    EXPECT_EQ(before + 1, rowset_->m_dwRef.load());
    // This drops the sole reference to the collection, which destroys it and gives back the one
    // reference it took on the rowset.
    columns = nullptr;
    EXPECT_EQ(before, rowset_->m_dwRef.load());
}

TEST_F(RowsetColumnsTest, TheSchemaListsEachColumnsFieldAndValue) {
    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQERowsetColumns> columns = collection();
    // Puts the source rowset on a record so that its columns have current values for the schema to
    // list, here 11 and 12.
    ASSERT_EQ(S_OK, rowset_->MoveFirst());
    CComPtr<IQERowset> schema;
    ASSERT_EQ(S_OK, columns->BuildSchemaRowset(connection, &schema));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, schema->get_Name(&name));
    EXPECT_EQ(u"QERowsetColumns", zxtest::takeText(name));
    CComPtr<IQERowsetColumns> schemaColumns;
    ASSERT_EQ(S_OK, schema->get_Columns(&schemaColumns));
    CComPtr<IQERowsetColumn> fieldName;
    CComPtr<IQERowsetColumn> value;
    // The two schema columns are fetched once and read again after each MoveNext, because a column
    // gives the value of its rowset's current record.
    ASSERT_EQ(S_OK, schemaColumns->get_Item(CComVariant(u"FieldName"), &fieldName));
    ASSERT_EQ(S_OK, schemaColumns->get_Item(CComVariant(u"Value"), &value));
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    while (SUCCEEDED(schema->get_EOF(&atEnd)) && !atEnd) {
        CComVariant a, b;
        ASSERT_EQ(S_OK, fieldName->get_Value(&a));
        ASSERT_EQ(S_OK, value->get_Value(&b));
        // The types are asserted before bstrVal is read, since that union member is valid only for
        // VT_BSTR.
        ASSERT_EQ(VT_BSTR, a.vt);
        ASSERT_EQ(VT_BSTR, b.vt) << "the schema gives values as text";
        rows.emplace_back(a.bstrVal, b.bstrVal);
        ASSERT_EQ(S_OK, schema->MoveNext());
    }
    EXPECT_EQ((std::vector<std::pair<std::u16string, std::u16string>>{{u"Orders.Amount", u"11"},
                                                                      {u"Customers.City", u"12"}}),
              rows);
}

} // namespace
