// The field collection: lookup by name, the flags its creators give it, and the rows of its
// "QEFields" schema for a database field and an expression field.
#include "enginemodule.h"
#include "iqerowsetcolumns.h"
#include "mockcatalog.h"
#include "qedatabasefield.h"
#include "qefields.h"
#include "qesession.h"
#include "qesummaryfield.h"
#include "raisedtesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;

// Each test gets a fresh session, and the check at the end turns a leaked reference in any test
// into a failure.
class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    // The test body's own smart pointers are gone before this runs. The pending error and the
    // session are let go next, so a lock still counted after that belongs to an object somebody
    // failed to release.
    void TearDown() override {
        zxtest::takeRaised();
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // Attach takes over the reference that Create hands out. A plain assignment would add a second
    // one, the collection would never be freed, and the lock count in TearDown would not reach 0.
    CComPtr<IQEFields> make(bool readOnly, bool allowDuplicates) {
        CQEFields* created = nullptr;
        EXPECT_EQ(S_OK, CQEFields::Create(&created, owner_, readOnly, allowDuplicates));
        CComPtr<IQEFields> held;
        held.Attach(created);
        return held;
    }
    // NiceMock keeps calls without a set behaviour from printing warnings, so a test states only
    // the getters it cares about.
    static CComPtr<zxtest::MockField> named(const char16_t* name) {
        CComPtr<zxtest::MockField> field(new testing::NiceMock<zxtest::MockField>);
        ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(name));
        return field;
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // A borrowed pointer to the object session_ holds, without a reference of its own. It is valid
    // only as long as session_ is set.
    CQESession* owner_ = nullptr;
};

TEST_F(FieldsTest, NamesAreFoundTrimmedAndInAnyCase) {
    CComPtr<IQEFields> fields = make(false, false);
    CComPtr<zxtest::MockField> amount = named(u"Amount");
    ASSERT_EQ(S_OK, fields->Add(amount));
    CComPtr<IQEField> found;
    EXPECT_EQ(S_OK, fields->get_Item(CComVariant(u"  AMOUNT "), &found));
    // The mock is converted to IQEField before the comparison, so that both sides are pointers to
    // the same interface.
    EXPECT_EQ(static_cast<IQEField*>(amount.p), found.p);

    CComPtr<zxtest::MockField> again = named(u"amount");
    // "amount" clashes with "Amount" because adding compares names without case, as the lookup
    // does. The message quotes the name of the newcomer, not of the field already there.
    EXPECT_EQ(HRESULT(0x80049006u), fields->Add(again));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(u"This object or one with the name 'amount' already exists in the collection.",
              raised.message);
}

TEST_F(FieldsTest, DuplicatesAllowedKeepBothAndFindTheFirst) {
    CComPtr<IQEFields> fields = make(false, true);
    CComPtr<zxtest::MockField> first = named(u"Name");
    CComPtr<zxtest::MockField> second = named(u"NAME");
    ASSERT_EQ(S_OK, fields->Add(first));
    ASSERT_EQ(S_OK, fields->Add(second));
    CComPtr<IQEField> found;
    // All three spellings match without case, so both fields qualify and the order of adding
    // decides.
    EXPECT_EQ(S_OK, fields->get_Item(CComVariant(u"name"), &found));
    EXPECT_EQ(static_cast<IQEField*>(first.p), found.p);
}

TEST_F(FieldsTest, AReadOnlyCollectionRefusesAdd) {
    CComPtr<IQEFields> fields = make(true, false);
    CComPtr<zxtest::MockField> field = named(u"x");
    // A duplicate name gives this same code, so the message is what identifies the read-only
    // refusal.
    EXPECT_EQ(HRESULT(0x80049006u), fields->Add(field));
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              zxtest::takeRaised().message);
}

// The schema rowset of a collection with a database field of a table, an expression field and a
// summary of the database field, read as a map from column name to the text of each row's value.
TEST_F(FieldsTest, TheSchemaDescribesEachKindOfField) {
    CComPtr<zxtest::MockTable> table(new testing::NiceMock<zxtest::MockTable>);
    // Alias and qualified name differ so that the rows show which one is used: the alias in
    // FullName, "Emp.Salary", and the qualified name in TableName, "hr.Emp".
    ON_CALL(*table, get_Alias(_)).WillByDefault(zxtest::textOf(u"Emp"));
    ON_CALL(*table, get_QualifiedName(_)).WillByDefault(zxtest::textOf(u"hr.Emp"));
    DbFieldInfo record;
    InitDbFieldInfo(&record);
    // The record must own its strings, because FreeDbFieldInfoStrings releases them below. A
    // literal stored here would be passed to that release.
    record.fieldName = DuplicateWideString(u"Salary");
    record.valueType = QECurrencyValue;
    record.fieldSize = 8;
    CQEDatabaseField* created = nullptr;
    ASSERT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&created, owner_, table, &record));
    FreeDbFieldInfoStrings(&record);
    CComPtr<IQEField> salary(static_cast<IQEDatabaseField*>(created));

    CComPtr<zxtest::MockExpressionField> expression(
        new testing::NiceMock<zxtest::MockExpressionField>);
    ON_CALL(*expression, get_Name(_)).WillByDefault(zxtest::textOf(u"Total"));
    ON_CALL(*expression, get_ExpressionText(_)).WillByDefault(zxtest::textOf(u"a + b"));
    ON_CALL(*expression, get_IsParsed(_))
        .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_TRUE), Return(S_OK)));
    // A getter that fails must not fail the whole rowset: the row is still built, with the unknown
    // type in its DataType column.
    ON_CALL(*expression, get_DataType(_)).WillByDefault(Return(E_FAIL));

    CComPtr<IQEFields> fields = make(false, false);
    ASSERT_EQ(S_OK, fields->Add(salary));
    ASSERT_EQ(S_OK, fields->Add(expression));
    CQESummaryField* summary = nullptr;
    ASSERT_EQ(S_OK, CQESummaryField::CreateInstance(&summary, owner_, salary, QESummaryOp_Max));
    CComPtr<IQESummaryField> maximum;
    maximum.Attach(summary);
    ASSERT_EQ(S_OK, fields->Add(maximum));

    CComPtr<IQEConnection> connection;
    // The connection is never opened in this test, so building the schema rowset does not depend
    // on an open one.
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, fields->BuildSchemaRowset(connection, &rowset));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, rowset->get_Name(&name));
    EXPECT_EQ(u"QEFields", zxtest::takeText(name));

    CComPtr<IQERowsetColumns> columns;
    ASSERT_EQ(S_OK, rowset->get_Columns(&columns));
    LONG count = 0;
    columns->get_Count(&count);
    ASSERT_EQ(14, count);
    std::vector<std::map<std::u16string, CComVariant>> rows;
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    // A failing get_EOF also ends the loop, and the row count checked afterwards then reveals the
    // missing rows.
    while (SUCCEEDED(rowset->get_EOF(&atEnd)) && !atEnd) {
        std::map<std::u16string, CComVariant> row;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowsetColumn> column;
            // The columns are fetched by position, counted from 0, and each value is stored under
            // its field's name, so the checks below do not depend on the column order.
            columns->get_Item(CComVariant(int32_t(i)), &column);
            CComPtr<IQEField> field;
            column->get_Field(&field);
            BSTR fieldName = nullptr;
            field->get_Name(&fieldName);
            CComVariant v;
            EXPECT_EQ(S_OK, column->get_Value(&v));
            row[zxtest::takeText(fieldName)] = v;
        }
        rows.push_back(row);
        // This has to be a fatal assertion: if MoveNext failed and the loop went on, the end might
        // never be reached.
        ASSERT_EQ(S_OK, rowset->MoveNext());
    }
    ASSERT_EQ(3u, rows.size());
    // A value that is not a string becomes a marker text, so a check for an empty string fails on
    // an empty variant. The two are different results in these rows.
    auto textOf = [](const CComVariant& v) {
        return v.vt == VT_BSTR ? std::u16string(v.bstrVal) : std::u16string(u"(not a text)");
    };
    // Rows come in the order the fields were added: the database field, the expression, the
    // summary.
    EXPECT_EQ(u"Salary", textOf(rows[0][u"Name"]));
    EXPECT_EQ(u"Emp.Salary", textOf(rows[0][u"FullName"]));
    EXPECT_EQ(u"hr.Emp", textOf(rows[0][u"TableName"])) << "the qualified name of its table";
    EXPECT_EQ(QECurrencyValue, rows[0][u"DataType"].lVal);
    EXPECT_EQ(8, rows[0][u"FieldSize"].lVal);
    EXPECT_EQ(QEFieldKind_Database, rows[0][u"FieldKind"].lVal);
    // A column that does not apply to a field's kind holds an empty string if it is a text column
    // such as ExpressionText or TableName, but an empty variant for IsParsed, SummaryOperation and
    // SummarizedField.
    EXPECT_EQ(u"", textOf(rows[0][u"ExpressionText"]));
    EXPECT_EQ(VT_EMPTY, rows[0][u"IsParsed"].vt);
    EXPECT_EQ(VT_EMPTY, rows[0][u"SummaryOperation"].vt);

    EXPECT_EQ(u"Total", textOf(rows[1][u"Name"]));
    EXPECT_EQ(u"", textOf(rows[1][u"TableName"])) << "not a database field";
    EXPECT_EQ(u"a + b", textOf(rows[1][u"ExpressionText"]));
    ASSERT_EQ(VT_BOOL, rows[1][u"IsParsed"].vt);
    EXPECT_EQ(VARIANT_TRUE, rows[1][u"IsParsed"].boolVal);
    EXPECT_EQ(QEUnknownValue, rows[1][u"DataType"].lVal) << "a failing getter gives 255";
    EXPECT_EQ(VT_EMPTY, rows[1][u"SummarizedField"].vt);

    // The name is built from the operation and the full name of the summarized field: MAX around
    // "Emp.Salary".
    EXPECT_EQ(u"MAX(Emp.Salary)", textOf(rows[2][u"Name"]));
    EXPECT_EQ(QEFieldKind_SummaryField, rows[2][u"FieldKind"].lVal);
    EXPECT_EQ(QESummaryOp_Max, rows[2][u"SummaryOperation"].lVal);
    EXPECT_EQ(u"Emp.Salary", textOf(rows[2][u"SummarizedField"])) << "its full name";
    // The summarized field has a table, but the summary does not take it over.
    EXPECT_EQ(u"", textOf(rows[2][u"TableName"]));
    EXPECT_EQ(u"", textOf(rows[2][u"ExpressionText"]));
    EXPECT_EQ(VT_EMPTY, rows[2][u"IsParsed"].vt);
}

} // namespace
