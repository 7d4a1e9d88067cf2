// Summary fields: every property derived from the operation and the summarized field, with and
// without one, summaries over summaries, and the putters' rules.
#include "mockcatalog.h"
#include "qesummaryfield.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Checks that a summary field computes what it reports from two inputs, its operation and the
// field it summarizes. The fixture builds a mock date field and summary fields over it, reads
// their properties into one record and compares that with a table. Because a summary is itself a
// field, it can summarize another summary; the later tests cover such nesting, the refusal of
// loops and overlong chains, and a summarized field whose getters fail. Inputs can change at any
// time, and the properties must follow on the next read.
struct Derived {
    std::u16string name;
    std::u16string description;
    QEValueTypeEnum dataType;
    LONG fieldSize;
    LONG attributes;
    LONG precision;
};

class SummaryFieldTest : public zxtest::SessionTest {
protected:
    // A date field of "Orders.Shipped", size 12, attributes 3, precision 5, constant and
    // processed on the server.
    static CComPtr<zxtest::MockField> shipped() {
        CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
        ON_CALL(*field, get_FullName(_)).WillByDefault(zxtest::textOf(u"Orders.Shipped"));
        ON_CALL(*field, get_DataType(_))
            .WillByDefault(DoAll(SetArgPointee<0>(QEDateValue), Return(S_OK)));
        // Size 12, attributes 3 and precision 5 all differ, so a summary that mixed up two of them
        // would fail the comparison.
        ON_CALL(*field, get_FieldSize(_)).WillByDefault(DoAll(SetArgPointee<0>(12), Return(S_OK)));
        ON_CALL(*field, get_Attributes(_)).WillByDefault(DoAll(SetArgPointee<0>(3), Return(S_OK)));
        ON_CALL(*field, get_Precision(_)).WillByDefault(DoAll(SetArgPointee<0>(5), Return(S_OK)));
        ON_CALL(*field, get_IsConstant(_))
            .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_TRUE), Return(S_OK)));
        ON_CALL(*field, get_CanBeProcessedOnServer(_))
            .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_TRUE), Return(S_OK)));
        return field;
    }

    // Goes to CreateInstance directly because the public way cannot reach every case: a field made
    // by the session starts as a Sum, and its putter refuses QESummaryOp_None.
    CComPtr<IQESummaryField> summary(IQEField* field, QESummaryOpTypeEnum operation) {
        CQESummaryField* made = nullptr;
        EXPECT_EQ(S_OK, CQESummaryField::CreateInstance(&made, owner(), field, operation));
        CComPtr<IQESummaryField> held;
        // CreateInstance hands over a reference that the caller owns. Attach takes it without
        // adding another, so the object is released exactly once.
        held.Attach(made);
        return held;
    }

    // Reads the properties through the plain IQEField interface. What holds for each summary is
    // checked right here: the full name equals the description, the kind is summary field and the
    // lineage is 0.
    static Derived derived(IQEField* field) {
        Derived d{};
        CComBSTR text;
        EXPECT_EQ(S_OK, field->get_Name(&text));
        // Detach hands the string on and leaves the holder empty, so the next getter does not
        // overwrite a string that is still owned.
        d.name = zxtest::takeText(text.Detach());
        EXPECT_EQ(S_OK, field->get_Description(&text));
        d.description = zxtest::takeText(text.Detach());
        EXPECT_EQ(S_OK, field->get_FullName(&text));
        EXPECT_EQ(d.description, zxtest::takeText(text.Detach())) << "the full name";
        EXPECT_EQ(S_OK, field->get_DataType(&d.dataType));
        EXPECT_EQ(S_OK, field->get_FieldSize(&d.fieldSize));
        EXPECT_EQ(S_OK, field->get_Attributes(&d.attributes));
        EXPECT_EQ(S_OK, field->get_Precision(&d.precision));
        QEFieldKindEnum kind = QEFieldKind_Unknown;
        EXPECT_EQ(S_OK, field->get_FieldKind(&kind));
        EXPECT_EQ(QEFieldKind_SummaryField, kind);
        // Starts at 7 so that the expected 0 has to come from the getter.
        ULONG lineage = 7;
        EXPECT_EQ(S_OK, field->get_FieldLineage(&lineage));
        EXPECT_EQ(0u, lineage);
        return d;
    }
    static void expectDerived(const Derived& expected, const Derived& actual) {
        EXPECT_EQ(expected.name, actual.name);
        EXPECT_EQ(expected.description, actual.description);
        EXPECT_EQ(expected.dataType, actual.dataType);
        EXPECT_EQ(expected.fieldSize, actual.fieldSize);
        EXPECT_EQ(expected.attributes, actual.attributes);
        EXPECT_EQ(expected.precision, actual.precision);
    }
    // The calling convention is part of the member pointer's type and must match the interface's
    // declaration. The start value 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a
    // getter that writes nothing is caught.
    static VARIANT_BOOL flag(IQEField* field,
                             HRESULT (STDMETHODCALLTYPE IQEField::*getter)(VARIANT_BOOL*)) {
        VARIANT_BOOL value = 7;
        EXPECT_EQ(S_OK, (field->*getter)(&value));
        return value;
    }
};

TEST_F(SummaryFieldTest, EveryOperationDerivesItsProperties) {
    constexpr auto N = QENumberValue;
    constexpr auto D = QEDateValue;
    constexpr auto U = QEInt32uValue;
    constexpr auto X = QEUnknownValue;
    struct Case {
        QESummaryOpTypeEnum operation;
        Derived withField;
        Derived withoutField;
    };
    // The operations fall into groups. Sum is always a number but takes size, attributes and
    // precision from the field. Average, Max and Min take the data type from it as well. Both
    // counts are unsigned 32-bit values of size 4, and deviations and variances are numbers of
    // size 8, whatever the field is. None and the unnamed operation 11 derive nothing, even with a
    // field.
    const Case cases[] = {
        {QESummaryOp_None, {u"", u"", X, 0, 0, 0}, {u"", u"", X, 0, 0, 0}},
        {QESummaryOp_Sum,
         {u"SUM(Orders.Shipped)", u"Sum of Orders.Shipped", N, 12, 3, 5},
         {u"SUM()", u"", N, 0, 0, 0}},
        {QESummaryOp_Average,
         {u"AVG(Orders.Shipped)", u"Average of Orders.Shipped", D, 12, 3, 5},
         {u"AVG()", u"", X, 0, 0, 0}},
        {QESummaryOp_Max,
         {u"MAX(Orders.Shipped)", u"Maximum of Orders.Shipped", D, 12, 3, 5},
         {u"MAX()", u"", X, 0, 0, 0}},
        {QESummaryOp_Min,
         {u"MIN(Orders.Shipped)", u"Minimum of Orders.Shipped", D, 12, 3, 5},
         {u"MIN()", u"", X, 0, 0, 0}},
        {QESummaryOp_Count,
         {u"COUNT(Orders.Shipped)", u"Count of Orders.Shipped", U, 4, 0, 0},
         {u"COUNT()", u"", U, 4, 0, 0}},
        {QESummaryOp_DistinctCount,
         {u"DISTINCT COUNT(Orders.Shipped)", u"Distinct Count of Orders.Shipped", U, 4, 0, 0},
         {u"DISTINCT COUNT()", u"", U, 4, 0, 0}},
        {QESummaryOp_StandardDev,
         {u"STDDEV(Orders.Shipped)", u"Standard Deviation of Orders.Shipped", N, 8, 0, 0},
         {u"STDDEV()", u"", N, 8, 0, 0}},
        {QESummaryOp_PopStandardDev,
         {u"POPULATION STDDEV(Orders.Shipped)", u"Population Standard Deviation of Orders.Shipped",
          N, 8, 0, 0},
         {u"POPULATION STDDEV()", u"", N, 8, 0, 0}},
        {QESummaryOp_Variance,
         {u"VARIANCE(Orders.Shipped)", u"Variance of Orders.Shipped", N, 8, 0, 0},
         {u"VARIANCE()", u"", N, 8, 0, 0}},
        {QESummaryOp_PopVariance,
         {u"POPULATION VARIANCE(Orders.Shipped)", u"Population Variance of Orders.Shipped", N, 8, 0,
          0},
         {u"POPULATION VARIANCE()", u"", N, 8, 0, 0}},
        {QESummaryOpTypeEnum(11), {u"", u"", X, 0, 0, 0}, {u"", u"", X, 0, 0, 0}},
    };
    CComPtr<zxtest::MockField> field = shipped();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.operation));
        CComPtr<IQESummaryField> with = summary(field, c.operation);
        expectDerived(c.withField, derived(with));
        EXPECT_EQ(VARIANT_TRUE, flag(with, &IQEField::get_IsConstant)) << "the field's";
        // Both flags are passed through from the field whatever the operation is, even for None
        // and 11, whose other properties stay empty.
        EXPECT_EQ(VARIANT_TRUE, flag(with, &IQEField::get_CanBeProcessedOnServer));

        CComPtr<IQESummaryField> without = summary(nullptr, c.operation);
        expectDerived(c.withoutField, derived(without));
        EXPECT_EQ(VARIANT_FALSE, flag(without, &IQEField::get_IsConstant));
        EXPECT_EQ(VARIANT_FALSE, flag(without, &IQEField::get_CanBeProcessedOnServer));
    }
}

TEST_F(SummaryFieldTest, PropertiesFollowEachChangeAtOnce) {
    CComPtr<IQESummaryField> field;
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&field));
    QESummaryOpTypeEnum operation = QESummaryOp_None;
    ASSERT_EQ(S_OK, field->get_SummaryOperation(&operation));
    EXPECT_EQ(QESummaryOp_Sum, operation);
    CComPtr<IQEField> none;
    // A summary without a field answers E_FAIL and leaves the out pointer null. Callers must treat
    // this as an ordinary state of a new summary field.
    EXPECT_EQ(E_FAIL, field->get_SummarizedField(&none));
    EXPECT_EQ(nullptr, none.p);

    CComPtr<zxtest::MockField> date = shipped();
    ASSERT_EQ(S_OK, field->put_SummarizedField(date));
    ASSERT_EQ(S_OK, field->put_SummaryOperation(QESummaryOp_Max));
    // The name already reflects both puts, with no refresh step between them: the operation gives
    // "MAX" and the field gives "Orders.Shipped".
    EXPECT_EQ(u"MAX(Orders.Shipped)", derived(field).name);
    EXPECT_EQ(QEDateValue, derived(field).dataType);
    ASSERT_EQ(S_OK, field->get_SummarizedField(&none));
    EXPECT_EQ(static_cast<IQEField*>(date.p), none.p);

    // Operation 0 is refused and changes nothing; any other number is kept.
    EXPECT_EQ(E_INVALIDARG, field->put_SummaryOperation(QESummaryOp_None));
    EXPECT_EQ(E_INVALIDARG, zxtest::takeRaised().code);
    ASSERT_EQ(S_OK, field->get_SummaryOperation(&operation));
    EXPECT_EQ(QESummaryOp_Max, operation);
    ASSERT_EQ(S_OK, field->put_SummaryOperation(QESummaryOpTypeEnum(11)));
    ASSERT_EQ(S_OK, field->get_SummaryOperation(&operation));
    EXPECT_EQ(11, operation);

    // Null is a valid argument here and takes the field away, unlike put_Field of a selection
    // node, which answers null with E_POINTER.
    ASSERT_EQ(S_OK, field->put_SummarizedField(nullptr));
    EXPECT_EQ(E_FAIL, field->get_SummarizedField(&none));
    // The description is derived from operation and field, so it cannot be set.
    EXPECT_EQ(E_NOTIMPL, field->put_Description(CComBSTR(u"x")));
    EXPECT_EQ(E_POINTER, field->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, field->get_SummaryOperation(nullptr));
    EXPECT_EQ(E_POINTER, session_->CreateSummaryField(nullptr));

    CComPtr<IQEPersist> persist;
    ASSERT_EQ(S_OK, field->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist)));
    VARIANT_BOOL offline = VARIANT_TRUE;
    ASSERT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_FALSE, offline);
}

// The outer summary wraps the inner one's full name, which equals its description. That is why the
// result reads "MAX(Count of Orders.Shipped)" and not "MAX(COUNT(Orders.Shipped))".
TEST_F(SummaryFieldTest, ASummaryOverASummaryNamesTheInnerDescription) {
    CComPtr<zxtest::MockField> date = shipped();
    CComPtr<IQESummaryField> inner = summary(date, QESummaryOp_Count);
    CComPtr<IQESummaryField> outer = summary(inner, QESummaryOp_Max);
    const Derived d = derived(outer);
    EXPECT_EQ(u"MAX(Count of Orders.Shipped)", d.name);
    EXPECT_EQ(u"Maximum of Count of Orders.Shipped", d.description);
    EXPECT_EQ(QEInt32uValue, d.dataType) << "the inner count's type";
    // Max copies size and type from what it summarizes, so the 4 comes from the inner count and
    // not from the date field's 12.
    EXPECT_EQ(4, d.fieldSize);
}

// Names and types are derived by asking the summarized field, so a loop of summaries would have no
// end to its questions. The putter therefore has to look down the chain of the field it is given
// before it stores it.
TEST_F(SummaryFieldTest, ASummaryOfItselfOrTooDeepAChainIsRefusedAndTheFieldKept) {
    CComPtr<zxtest::MockField> date = shipped();
    CComPtr<IQESummaryField> inner = summary(date, QESummaryOp_Count);
    CComPtr<IQESummaryField> outer = summary(inner, QESummaryOp_Max);
    // The first case is a direct loop. In the second, outer already summarizes inner, so giving
    // outer to inner would close a loop of two.
    const struct {
        const char* what;
        IQESummaryField* target;
        IQEField* given;
    } cases[] = {
        {"itself", inner, inner},
        {"through another summary", inner, outer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(E_INVALIDARG, c.target->put_SummarizedField(c.given));
        EXPECT_EQ(E_INVALIDARG, zxtest::takeRaised().code);
    }
    // The outer name is built through inner, so this one check shows that both summaries still
    // have their old fields.
    EXPECT_EQ(u"MAX(Count of Orders.Shipped)", derived(outer).name) << "nothing changed";

    // A chain of 256 summaries over the field is taken; one more is not.
    std::vector<CComPtr<IQESummaryField>> chain{summary(date, QESummaryOp_Max)};
    // Entry 0 summarizes the date field and each later entry the one before it, so the last entry
    // stands on top of 256 summaries, itself included. Each of them has to be created
    // successfully.
    while (chain.size() < 256)
        chain.push_back(summary(chain.back(), QESummaryOp_Max));
    CComPtr<IQESummaryField> top;
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&top));
    // chain[1] is two summaries deep, so top makes three and is accepted. On chain.back() it would
    // be number 257, which is refused.
    EXPECT_EQ(S_OK, top->put_SummarizedField(chain[1]));
    EXPECT_EQ(E_INVALIDARG, top->put_SummarizedField(chain.back()));
    EXPECT_EQ(E_INVALIDARG, zxtest::takeRaised().code);
}

// The mock getters write a value and then report failure. Those values (a date type, size 9,
// constant) must not show up in the summary: only a successful result may replace a preset.
TEST_F(SummaryFieldTest, FailingGettersOfTheFieldLeaveThePresets) {
    CComPtr<zxtest::MockField> failing(new NiceMock<zxtest::MockField>);
    ON_CALL(*failing, get_FullName(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*failing, get_DataType(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEDateValue), Return(E_FAIL)));
    ON_CALL(*failing, get_FieldSize(_)).WillByDefault(DoAll(SetArgPointee<0>(9), Return(E_FAIL)));
    ON_CALL(*failing, get_IsConstant(_))
        .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_TRUE), Return(E_FAIL)));
    // The putter has to reach the field exactly once, which the mock verifies when it is
    // destroyed. It answers E_FAIL so that the S_OK seen below cannot be the field's own result.
    EXPECT_CALL(*failing, put_CanBeProcessedOnServer(VARIANT_FALSE)).WillOnce(Return(E_FAIL));
    CComPtr<IQESummaryField> field = summary(failing, QESummaryOp_Min);
    // Without a readable full name the summary looks as it does without a field: "MIN()" and an
    // empty description.
    expectDerived({u"MIN()", u"", QEUnknownValue, 0, 0, 0}, derived(field));
    EXPECT_EQ(VARIANT_FALSE, flag(field, &IQEField::get_IsConstant));
    EXPECT_EQ(S_OK, field->put_CanBeProcessedOnServer(VARIANT_FALSE))
        << "passed on, result ignored";
    // With no field there is nobody to pass the flag on to, and the put still succeeds.
    CComPtr<IQESummaryField> alone = summary(nullptr, QESummaryOp_Min);
    EXPECT_EQ(S_OK, alone->put_CanBeProcessedOnServer(VARIANT_TRUE));
}

} // namespace
