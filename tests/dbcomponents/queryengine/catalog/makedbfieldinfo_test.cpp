// The driver field record of every kind of field: database fields with their table's driver
// record, summaries over fields and over summaries, expression fields with their first table,
// and the fields that have no record.
#include "makedbfieldinfo.h"
#include "mockcatalog.h"
#include "qedatabasefield.h"
#include "qesummaryfield.h"
#include "sessiontesting.h"
#include "simpleqetables.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// A field record initialised as callers initialise it, freed at the end.
struct HeldFieldInfo {
    HeldFieldInfo() { InitDbFieldInfo(&record); }
    // The record is a member and not a heap block, so only its strings are released. This also
    // covers strings that a failing call has already written.
    ~HeldFieldInfo() { FreeDbFieldInfoStrings(&record); }
    DbFieldInfo record;
};

// A null pointer must not reach the std::u16string constructor, and the marker text keeps a null
// string distinct from an empty one.
std::u16string textOf(const DbChar* text) {
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

// Holds two mock tables, a driver record for each, and the map in which MakeDbFieldInfo finds the
// record of a field's table. Tests compare the table pointer of a result with the address of
// ordersRecord or customersRecord, so they check which record was chosen and not merely its
// contents.
class MakeDbFieldInfoTest : public zxtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        InitDbTableInfo(&ordersRecord);
        InitDbTableInfo(&customersRecord);
        // Both tables answer with the same qualified name, so the name cannot tell their records
        // apart.
        for (auto& table : {orders, customers})
            ON_CALL(*table, get_QualifiedName(_)).WillByDefault(zxtest::textOf(u"t"));
        // The map stores addresses of fixture members. They stay valid for the whole test body,
        // and the map must not be used once TearDown has freed what the records own.
        tables[orders.p] = &ordersRecord;
        tables[customers.p] = &customersRecord;
    }
    void TearDown() override {
        FreeDbTableInfo(&ordersRecord);
        FreeDbTableInfo(&customersRecord);
        SessionTest::TearDown();
    }

    // A database field of the table: "Amount", "the amount", currency, size 8, attributes 2,
    // precision 4, lineage 9.
    CComPtr<IQEField> amountOf(IQETable* table) {
        DbFieldInfo record;
        InitDbFieldInfo(&record);
        record.fieldName = DuplicateWideString(u"Amount");
        record.description = DuplicateWideString(u"the amount");
        record.valueType = QECurrencyValue;
        record.fieldSize = 8;
        record.attributes = 2;
        record.precision = 4;
        record.fieldLineage = 9;
        // The identifier is filled in on purpose: the first test expects it to be absent from the
        // record made from this field.
        record.fieldId = DuplicateWideString(u"id-1");
        CQEDatabaseField* made = nullptr;
        EXPECT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&made, owner(), table, &record));
        // The strings are freed as soon as the field exists, so its later answers have to come
        // from copies of its own.
        FreeDbFieldInfoStrings(&record);
        return CComPtr<IQEField>(static_cast<IQEDatabaseField*>(made));
    }
    CComPtr<IQEField> summaryOf(IQEField* field, QESummaryOpTypeEnum operation) {
        CQESummaryField* made = nullptr;
        EXPECT_EQ(S_OK, CQESummaryField::CreateInstance(&made, owner(), field, operation));
        CComPtr<IQEField> held;
        // Attach takes over the reference in the raw pointer without adding one, whereas the
        // CComPtr constructor used in amountOf adds its own.
        held.Attach(static_cast<IQESummaryField*>(made));
        return held;
    }
    // An expression field "Total" = "a + b" of type number over the tables.
    CComPtr<zxtest::MockExpressionField> expressionOver(std::initializer_list<IQETable*> list) {
        CSimpleQETables* made = nullptr;
        EXPECT_EQ(S_OK, CSimpleQETables::Create(&made, owner(), false, true));
        CComPtr<IQETables> held;
        held.Attach(made);
        // The order of the list is kept because it decides which table the expression's record
        // will name.
        for (IQETable* table : list)
            EXPECT_EQ(S_OK, held->Add(table));
        CComPtr<zxtest::MockExpressionField> field(new NiceMock<zxtest::MockExpressionField>);
        ON_CALL(*field, get_FieldKind(_))
            .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Expression), Return(S_OK)));
        ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(u"Total"));
        ON_CALL(*field, get_ExpressionText(_)).WillByDefault(zxtest::textOf(u"a + b"));
        ON_CALL(*field, get_DataType(_))
            .WillByDefault(DoAll(SetArgPointee<0>(QENumberValue), Return(S_OK)));
        // The lambda captures the smart pointer by value, which keeps the table list alive as long
        // as the mock's action. CopyTo adds a reference for the caller on each call.
        ON_CALL(*field, get_Tables(_)).WillByDefault([held](IQETables** out) {
            return held.CopyTo(out);
        });
        return field;
    }

    // NiceMock suppresses gMock's warnings about getters that a test calls without having set them
    // up.
    CComPtr<zxtest::MockTable> orders{new NiceMock<zxtest::MockTable>};
    CComPtr<zxtest::MockTable> customers{new NiceMock<zxtest::MockTable>};
    DbTableInfo ordersRecord;
    DbTableInfo customersRecord;
    QETableToDbTableMap tables;
};

// Checks each part a database column contributes, and that the parts belonging to other kinds stay
// empty: no expression text and a summary operation of 0.
TEST_F(MakeDbFieldInfoTest, ADatabaseFieldNamesItsTablesRecord) {
    CComPtr<IQEField> amount = amountOf(orders);
    HeldFieldInfo out;
    ASSERT_EQ(S_OK, MakeDbFieldInfo(amount, out.record, tables));
    const DbFieldInfo& r = out.record;
    EXPECT_EQ(88u, r.size);
    // The result points at the mapped record itself, not at a copy. That record belongs to the
    // fixture, so whoever frees the field record must leave the table alone.
    EXPECT_EQ(&ordersRecord, r.table);
    EXPECT_EQ(uint32_t(QEFieldKind_Database), r.fieldKind);
    EXPECT_EQ(u"Amount", textOf(r.fieldName));
    EXPECT_EQ(nullptr, r.expressionText);
    EXPECT_EQ(0u, r.summaryOperation);
    EXPECT_EQ(u"the amount", textOf(r.description));
    EXPECT_EQ(uint32_t(QECurrencyValue), r.valueType);
    EXPECT_EQ(8u, r.fieldSize);
    EXPECT_EQ(2u, r.attributes);
    EXPECT_EQ(4u, r.precision);
    EXPECT_EQ(9u, r.fieldLineage);
    EXPECT_EQ(nullptr, r.fieldId) << "the identifier stays as initialised";
}

// Nested summaries are followed down to the database field. That field supplies the name, type,
// size and table, while the operation comes from the summary passed in.
TEST_F(MakeDbFieldInfoTest, ASummaryDescribesItsFieldWithTheOutermostOperation) {
    CComPtr<IQEField> amount = amountOf(orders);
    struct Case {
        const char* what;
        CComPtr<IQEField> field;
        uint32_t operation;
    };
    // For the sum over a maximum the record says Sum and the inner Max leaves no trace in it. The
    // count over a sum likewise gives Count.
    const Case cases[] = {
        {"a sum", summaryOf(amount, QESummaryOp_Sum), QESummaryOp_Sum},
        {"a sum over a maximum", summaryOf(summaryOf(amount, QESummaryOp_Max), QESummaryOp_Sum),
         QESummaryOp_Sum},
        {"a count over a sum", summaryOf(summaryOf(amount, QESummaryOp_Sum), QESummaryOp_Count),
         QESummaryOp_Count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldFieldInfo out;
        ASSERT_EQ(S_OK, MakeDbFieldInfo(c.field, out.record, tables));
        EXPECT_EQ(&ordersRecord, out.record.table);
        // The kind is that of the column underneath, so a reader recognises a summary by its
        // operation and not by its kind.
        EXPECT_EQ(uint32_t(QEFieldKind_Database), out.record.fieldKind);
        EXPECT_EQ(u"Amount", textOf(out.record.fieldName));
        // This holds for the count as well: its record says currency, the type of Amount, although
        // a count is not an amount of money.
        EXPECT_EQ(uint32_t(QECurrencyValue), out.record.valueType) << "the column's own type";
        EXPECT_EQ(8u, out.record.fieldSize);
        EXPECT_EQ(c.operation, out.record.summaryOperation);
    }

    // A summary without a summarized field gives that getter's failure and writes nothing.
    HeldFieldInfo out;
    EXPECT_EQ(E_FAIL, MakeDbFieldInfo(summaryOf(nullptr, QESummaryOp_Sum), out.record, tables));
    // The operation is still 0 although the summary was made with Sum, so nothing is stored before
    // the summarized field has been obtained.
    EXPECT_EQ(0u, out.record.summaryOperation);
    EXPECT_EQ(nullptr, out.record.fieldName);
}

// Both tables are in the map, so only their order in the expression decides; customers was added
// first and its record is expected.
TEST_F(MakeDbFieldInfoTest, AnExpressionNamesItsFirstTable) {
    CComPtr<zxtest::MockExpressionField> both = expressionOver({customers, orders});
    HeldFieldInfo out;
    ASSERT_EQ(S_OK, MakeDbFieldInfo(both, out.record, tables));
    EXPECT_EQ(&customersRecord, out.record.table);
    EXPECT_EQ(uint32_t(QEFieldKind_Expression), out.record.fieldKind);
    EXPECT_EQ(u"Total", textOf(out.record.fieldName));
    EXPECT_EQ(u"a + b", textOf(out.record.expressionText));
    EXPECT_EQ(uint32_t(QENumberValue), out.record.valueType);

    // An expression over no tables, such as one built from constants, is no error: the table stays
    // null and the text is still written. A table that exists but is missing from the map does
    // fail, as the next test shows.
    CComPtr<zxtest::MockExpressionField> none = expressionOver({});
    HeldFieldInfo alone;
    ASSERT_EQ(S_OK, MakeDbFieldInfo(none, alone.record, tables));
    EXPECT_EQ(nullptr, alone.record.table);
    EXPECT_EQ(u"a + b", textOf(alone.record.expressionText));
}

TEST_F(MakeDbFieldInfoTest, FieldsWithoutARecord) {
    // A table missing from the map: the strings are written and stay the caller's to free.
    CComPtr<zxtest::MockTable> elsewhere(new NiceMock<zxtest::MockTable>);
    HeldFieldInfo missing;
    // The literal is unsigned and exceeds the positive range of a 32-bit signed integer, so it is
    // cast to HRESULT to compare equal with the returned code.
    EXPECT_EQ(HRESULT(0x80049025u), MakeDbFieldInfo(amountOf(elsewhere), missing.record, tables));
    EXPECT_EQ(nullptr, missing.record.table);
    EXPECT_EQ(u"Amount", textOf(missing.record.fieldName));

    struct Case {
        const char* what;
        QEFieldKindEnum kind;
    };
    // The last row claims the summary kind on a plain mock field. The kind alone is not enough;
    // the object must also be usable as a summary field, or the call is refused like the other
    // two.
    const Case cases[] = {
        {"a parameter", QEFieldKind_Parameter},
        {"an unknown kind", QEFieldKind_Unknown},
        {"a summary that is no summary field", QEFieldKind_SummaryField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
        ON_CALL(*field, get_FieldKind(_)).WillByDefault(DoAll(SetArgPointee<0>(c.kind), Return(S_OK)));
        ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(u"P"));
        HeldFieldInfo out;
        EXPECT_EQ(E_UNEXPECTED, MakeDbFieldInfo(field, out.record, tables));
        EXPECT_EQ(nullptr, out.record.fieldName) << "nothing written";
        // This is the value InitDbFieldInfo left behind, not an answer about the field.
        EXPECT_EQ(uint32_t(DbFieldKind_Database), out.record.fieldKind);
    }
    // A real parameter object is refused just like the plain field that only claimed the parameter
    // kind.
    CComPtr<zxtest::MockParameter> parameter(new NiceMock<zxtest::MockParameter>);
    ON_CALL(*parameter, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Parameter), Return(S_OK)));
    HeldFieldInfo out;
    EXPECT_EQ(E_UNEXPECTED, MakeDbFieldInfo(parameter, out.record, tables));
    EXPECT_EQ(E_POINTER, MakeDbFieldInfo(nullptr, out.record, tables));
}

// A failing getter for the type or the lineage does not fail the whole conversion; the record gets
// the neutral value instead.
TEST_F(MakeDbFieldInfoTest, AFailingTypeGetterGivesNoType) {
    CComPtr<zxtest::MockExpressionField> field = expressionOver({orders});
    // The getter writes a date type and then fails, and the lineage getter does the same with 5.
    // The expected unknown type and 0 show that an output is ignored when its call fails.
    ON_CALL(*field, get_DataType(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEDateValue), Return(E_FAIL)));
    ON_CALL(*field, get_FieldLineage(_)).WillByDefault(DoAll(SetArgPointee<0>(5u), Return(E_FAIL)));
    HeldFieldInfo out;
    ASSERT_EQ(S_OK, MakeDbFieldInfo(field, out.record, tables));
    EXPECT_EQ(uint32_t(QEUnknownValue), out.record.valueType);
    EXPECT_EQ(0u, out.record.fieldLineage);
}

} // namespace
