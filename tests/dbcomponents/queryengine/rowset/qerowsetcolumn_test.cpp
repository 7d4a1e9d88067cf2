// A rowset column: its value read from the rowset once per record and converted to its field's
// type, a rowset that has not moved positioned on its first record, the null-record mode, the
// FetchValue event, and its getters.
#include "convertcolumnvalue.h"
#include "enginemodule.h"
#include "iqerowsetcolumnevents.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/comvariant.h"
#include "win/ocidl.h"
#include "win/varcmp.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zxtest::ColumnPtr;
using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

// A FetchValue sink that may replace the value on its way out.
class ValueSink final : public _IQERowsetColumnEvents {
public:
    // The connection point asks for the event interface through this call when the sink is
    // advised. A refusal sets *ppv to null, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID__IQERowsetColumnEvents) {
            AddRef();
            *ppv = static_cast<_IQERowsetColumnEvents*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Copied before the deletion, because refs is a member and cannot be read once the object
        // is gone.
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    // A replacement of 0 means that the value is left alone, so a sink cannot replace a value with
    // 0. The field is kept without a reference, for comparing its address.
    HRESULT STDMETHODCALLTYPE FetchValue(IQEField* field, VARIANT* value) override {
        ++calls;
        lastField = field;
        if (replacement) {
            // Frees what the variant holds, such as a string, before its type and value are
            // overwritten.
            VariantClear(value);
            value->vt = VT_I4;
            value->lVal = replacement;
        }
        return E_FAIL; // not consulted
    }

    int calls = 0;
    LONG replacement = 0;
    IQEField* lastField = nullptr;

private:
    // Private, so the object ends through Release and cannot be made on the stack.
    ~ValueSink() = default;
    // Starts at 0; the first CComPtr that takes the sink makes it 1.
    std::atomic<ULONG> refs{0};
};

// Sets up a session, a rowset of three records and a field. A test that needs a field of another
// type replaces field_ before it calls column().
class RowsetColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        rowset_ = TestRowset::make(owner_, 3);
        field_ = zxtest::makeField(u"Amount", u"Orders.Amount");
    }
    void TearDown() override {
        zxtest::takeRaised();
        // Field, rowset and session are all let go before the lock count is read; the members' own
        // destructors would come too late for it.
        field_ = nullptr;
        rowset_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // Builds a new column over the shared rowset_ and the field that field_ holds at that moment.
    // A field assigned later does not reach a column already made.
    ColumnPtr column(uintptr_t ordinal = 0) {
        return zxtest::makeColumn(owner_, rowset_, field_, ordinal);
    }
    static CComVariant valueOf(IQERowsetColumn* c) {
        CComVariant v;
        EXPECT_EQ(S_OK, c->get_Value(&v));
        return v;
    }

    // Declared first so that it outlives the pointers below it.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
    TestRowsetPtr rowset_;
    CComPtr<zxtest::MockField> field_;
};

// Asking for a value on a rowset that has not moved makes it move to its first record, events
// included. The test rowset's values are ten times the record plus the ordinal, here 1 * 10 + 3 =
// 13.
TEST_F(RowsetColumnTest, AFreshRowsetIsPositionedOnItsFirstRecord) {
    ColumnPtr c = column(3);
    const CComVariant v = valueOf(c);
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(13, v.lVal) << "record 1, column 3";
    EXPECT_EQ(1, rowset_->getPosition());
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 ok"}), rowset_->events);
    EXPECT_TRUE(c->isValueRequested());
}

TEST_F(RowsetColumnTest, TheValueIsReadOncePerRecord) {
    ColumnPtr c = column();
    ASSERT_EQ(S_OK, rowset_->MoveFirst());
    valueOf(c);
    valueOf(c);
    EXPECT_EQ(1, rowset_->fetches);
    ASSERT_EQ(S_OK, rowset_->MoveNext());
    // Drops the value kept from record 1, so that the next read goes to the rowset and brings 20,
    // from record 2 and ordinal 0.
    c->clearCachedValue();
    EXPECT_FALSE(c->isValueRead());
    EXPECT_EQ(20, valueOf(c).lVal);
    EXPECT_EQ(2, rowset_->fetches);
}

// The rowset's own value is the integer 15, from record 1 and ordinal 5; the field's string type
// turns it into text.
TEST_F(RowsetColumnTest, TheValueTakesTheFieldsType) {
    field_ = zxtest::makeField(u"Code", u"Orders.Code", QEStringValue);
    ColumnPtr c = column(5);
    EXPECT_EQ(QEStringValue, c->getValueType());
    const CComVariant v = valueOf(c);
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(u"15", std::u16string(v.bstrVal));
}

// The mode is set on the rowset, and the column follows it: it answers an empty value without
// fetching.
TEST_F(RowsetColumnTest, InNullRecordModeTheValueIsEmpty) {
    ColumnPtr c = column(1);
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(rowset_.p));
    ASSERT_EQ(S_OK, hierarchy->UseNullRecord());
    EXPECT_EQ(VT_EMPTY, valueOf(c).vt);
    EXPECT_EQ(0, rowset_->fetches);
}

// The column keeps the fetched 12, from record 1 and ordinal 2, and passes a copy to the sink. The
// 99 written there lasts for that one call, so the 12 comes out again after Unadvise.
TEST_F(RowsetColumnTest, AFetchValueSinkChangesWhatGoesOutButNotTheValueKept) {
    ColumnPtr c = column(2);
    CComPtr<ValueSink> sink(new ValueSink);
    sink->replacement = 99;
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, c->FindConnectionPoint(IID__IQERowsetColumnEvents, &point));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink, &cookie));

    // valueOf also expects S_OK, so the E_FAIL the sink returns does not become the result of
    // get_Value.
    EXPECT_EQ(99, valueOf(c).lVal);
    EXPECT_EQ(1, sink->calls);
    EXPECT_EQ(static_cast<IQEField*>(field_.p), sink->lastField);
    EXPECT_EQ(99, valueOf(c).lVal) << "the event fires on every read";
    EXPECT_EQ(2, sink->calls);
    EXPECT_EQ(1, rowset_->fetches) << "the column still holds the rowset's value";
    ASSERT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(12, valueOf(c).lVal);
}

TEST_F(RowsetColumnTest, TheColumnKnowsItsRowsetAndField) {
    ColumnPtr c = column();
    CComPtr<IQERowset> r;
    ASSERT_EQ(S_OK, c->get_Rowset(&r));
    EXPECT_EQ(static_cast<IQERowset*>(rowset_.p), r.p);
    CComPtr<IQEField> f;
    ASSERT_EQ(S_OK, c->get_Field(&f));
    EXPECT_EQ(static_cast<IQEField*>(field_.p), f.p);
    EXPECT_EQ(u"Amount", std::u16string(c->getFieldName().view()));
    EXPECT_EQ(u"Orders.Amount", std::u16string(c->getFieldFullName().view()));
    EXPECT_EQ(QEFieldKind_Database, c->getFieldKind());
    // Starts as true so that the first VARIANT_FALSE below is seen to be written by the getter.
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, c->get_UsingClientBindingInfo(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(S_OK, c->get_IsCurrentValueNull(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    // Wrapped so that each getter runs just before its own raised error is taken.
    const std::vector<std::function<HRESULT()>> nullOut = {
        [&] { return c->get_Rowset(nullptr); },
        [&] { return c->get_Field(nullptr); },
        [&] { return c->get_Value(nullptr); },
        [&] { return c->get_UsingClientBindingInfo(nullptr); },
        [&] { return c->get_IsCurrentValueNull(nullptr); },
    };
    for (const auto& operation : nullOut) {
        EXPECT_EQ(E_POINTER, operation());
        EXPECT_EQ(E_POINTER, zxtest::takeRaised().code) << "raised";
    }
}

// A missing rowset or field is refused at creation, so a column that exists was given both, and
// its getters have something to hand out.
TEST_F(RowsetColumnTest, AColumnNeedsARowsetAndAField) {
    CQERowsetColumn* created = nullptr;
    EXPECT_EQ(E_POINTER, CQERowsetColumn::CreateInstance(&created, owner_, rowset_, nullptr));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
    EXPECT_EQ(E_POINTER, CQERowsetColumn::CreateInstance(&created, owner_, nullptr, field_));
    EXPECT_EQ(nullptr, created);
}

} // namespace

namespace {

// fill has to set the union member that belongs to vt, because nothing checks that the two match.
// For VT_NULL there is no member to set and fill does nothing.
CComVariant typed(VARTYPE vt, std::function<void(VARIANT&)> fill) {
    CComVariant v;
    // A DECIMAL covers the VARTYPE too: the type goes in last.
    fill(v);
    v.vt = vt;
    return v;
}

CComVariant single(float value) {
    return typed(VT_R4, [&](VARIANT& v) { v.fltVal = value; });
}

// Positions count from 1, and the caller chooses them; they need not match the record the rowset
// is on. Positions 1 and 2 first hold 14 and 24, from records 1 and 2, and then position 1 is
// overwritten with 34 from record 3.
TEST_F(RowsetColumnTest, ValuesAreKeptByRecordPosition) {
    ColumnPtr c = column(4);
    ASSERT_EQ(S_OK, rowset_->MoveFirst());
    EXPECT_EQ(S_OK, c->storeValueAtPosition(1));
    ASSERT_EQ(S_OK, rowset_->MoveNext());
    EXPECT_EQ(S_OK, c->storeValueAtPosition(2));
    EXPECT_TRUE(c->isValueRead());
    ASSERT_EQ(2u, c->valuesByPositionCount()) << "appended in order";
    EXPECT_EQ(14, c->valueAtPosition(1)->value.lVal);
    EXPECT_EQ(24, c->valueAtPosition(2)->value.lVal);
    EXPECT_FALSE(c->valueAtPosition(2)->isNull);

    ASSERT_EQ(S_OK, rowset_->MoveNext());
    // Leaves a stale null flag behind on purpose; storing the value read must replace it.
    c->setNullFlag(true);
    EXPECT_EQ(S_OK, c->storeValueAtPosition(1)) << "overwrites the entry there";
    ASSERT_EQ(2u, c->valuesByPositionCount());
    EXPECT_EQ(34, c->valueAtPosition(1)->value.lVal);
    EXPECT_FALSE(c->valueAtPosition(1)->isNull)
        << "with the flag of the value read, not the one a read past the end left";

    // With two entries, 0 and 3 lie just outside the range. Looking there answers null, while
    // writing to position 0 is an error.
    EXPECT_EQ(nullptr, c->valueAtPosition(0));
    EXPECT_EQ(nullptr, c->valueAtPosition(3));
    EXPECT_EQ(E_UNEXPECTED, c->storeValueAtPosition(0)) << "position 0 has no entry";
    EXPECT_EQ(E_UNEXPECTED, zxtest::takeRaised().code);
    CComVariant value(int32_t(5));
    EXPECT_EQ(E_UNEXPECTED, c->setValueAtPosition(0, &value));
    EXPECT_EQ(E_UNEXPECTED, zxtest::takeRaised().code);

    c->clearValuesByPosition();
    EXPECT_EQ(0u, c->valuesByPositionCount());
}

TEST_F(RowsetColumnTest, ASetValueIsConvertedInPlaceAndKept) {
    field_ = zxtest::makeField(u"Rate", u"Orders.Rate", QENumberValue);
    ColumnPtr c = column();
    CComVariant value = single(0.1f);
    // The caller's variant is changed, so a caller that still needs the original has to pass a
    // copy.
    EXPECT_EQ(S_OK, c->setValueAtPosition(1, &value));
    ASSERT_EQ(VT_R8, value.vt) << "the caller's value is converted";
    // Widening 0.1f directly would give about 0.10000000149, which is not equal to the double 0.1;
    // the conversion goes by the decimal digits instead.
    EXPECT_EQ(0.1, value.dblVal) << "to the digits of the single";
    ASSERT_EQ(1u, c->valuesByPositionCount());
    EXPECT_EQ(VT_R8, c->valueAtPosition(1)->value.vt);
    EXPECT_EQ(0.1, c->valueAtPosition(1)->value.dblVal);
    EXPECT_FALSE(c->valueAtPosition(1)->isNull);
    EXPECT_TRUE(c->isValueRead());
    const CComVariant current = valueOf(c);
    EXPECT_EQ(VT_R8, current.vt);
    EXPECT_EQ(0.1, current.dblVal);
    EXPECT_EQ(0, rowset_->fetches) << "the value set is the current one";

    CComVariant empty;
    EXPECT_EQ(S_OK, c->setValueAtPosition(2, &empty));
    EXPECT_TRUE(c->valueAtPosition(2)->isNull);
    // VT_NULL passes the conversion to a number unchanged and is kept as a value; just VT_EMPTY
    // sets isNull.
    CComVariant null = typed(VT_NULL, [](VARIANT&) {});
    EXPECT_EQ(S_OK, c->setValueAtPosition(2, &null));
    EXPECT_FALSE(c->valueAtPosition(2)->isNull) << "null only for an empty value";
    EXPECT_EQ(VT_NULL, c->valueAtPosition(2)->value.vt);
}

// Each buffer type: the value written from a cached entry into the client's buffer reads back
// as the value it was.
TEST_F(RowsetColumnTest, AClientBufferGivesBackTheValueWrittenIntoIt) {
    // Several values would show a wrong width or sign: 200 does not fit a signed byte, 60000 a
    // signed 16-bit number, nor 4000000000 a signed 32-bit one.
    const struct {
        QEValueTypeEnum type;
        CComVariant value;
    } cases[] = {
        {QEInt8sValue, typed(VT_I1, [](VARIANT& v) { v.cVal = -5; })},
        {QEInt8uValue, typed(VT_UI1, [](VARIANT& v) { v.bVal = 200; })},
        {QEInt16sValue, typed(VT_I2, [](VARIANT& v) { v.iVal = -300; })},
        {QEInt16uValue, typed(VT_UI2, [](VARIANT& v) { v.uiVal = 60000; })},
        {QEInt32sValue, CComVariant(int32_t(-70000))},
        {QEInt32uValue, typed(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; })},
        {QENumberValue, CComVariant(12.5)},
        {QECurrencyValue, typed(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 123400; })},
        {QEBooleanValue, typed(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; })},
        {QEDateValue, typed(VT_DATE, [](VARIANT& v) { v.date = 36526.0; })},
        {QETimeValue, typed(VT_DATE, [](VARIANT& v) { v.date = -656600.5; })},
        {QEDatetimeValue, typed(VT_DATE, [](VARIANT& v) { v.date = 36526.5; })},
        {QEStringValue, CComVariant(u"abc")},
        {QEDecimalValue, typed(VT_DECIMAL,
                               [](VARIANT& v) {
                                   v.decVal = DECIMAL{};
                                   // 125 with a scale of 1 is 12.5.
                                   v.decVal.Lo64 = 125;
                                   v.decVal.scale = 1;
                               })},
        {QEInt64sValue, typed(VT_DECIMAL,
                              [](VARIANT& v) {
                                  // The 64-bit integers are given as DECIMAL values. Clearing the
                                  // structure leaves the scale at 0, so 7 with the negative sign
                                  // is -7.
                                  v.decVal = DECIMAL{};
                                  v.decVal.Lo64 = 7;
                                  v.decVal.sign = DECIMAL_NEG;
                              })},
        {QEInt64uValue, typed(VT_DECIMAL,
                              [](VARIANT& v) {
                                  v.decVal = DECIMAL{};
                                  v.decVal.Lo64 = 9;
                              })},
    };
    for (const auto& c : cases) {
        // Each type runs twice: with the buffer's type set beforehand, and with it left open for
        // copyToClientBuffer to settle.
        for (const bool driverReportedType : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (driverReportedType ? ", reported" : ""));
            field_ = zxtest::makeField(u"Value", u"Orders.Value", c.type);
            ColumnPtr col = column();
            // Fresh and zeroed for each run, so a value from an earlier case cannot be read back
            // by mistake.
            BYTE buffer[32] = {};
            col->setClientBuffer(buffer, sizeof buffer);
            col->setUsesClientBuffer(true);
            if (driverReportedType)
                col->setClientBufferType(c.type);
            // A copy, because setValueAtPosition converts its argument in place and c.value is
            // needed again for the comparison.
            CComVariant entryValue = c.value;
            ASSERT_EQ(S_OK, col->setValueAtPosition(1, &entryValue));
            ASSERT_EQ(S_OK, col->copyToClientBuffer(col->valueAtPosition(1)));
            EXPECT_EQ(c.type, col->getClientBufferType()) << "the buffer's type is known now";
            EXPECT_FALSE(col->isNullValue());
            // Without this the value kept by setValueAtPosition would still be the current one,
            // and the buffer would not be read.
            col->clearCachedValue();
            CComVariant back;
            ASSERT_EQ(S_OK, col->get_Value(&back));
            // The column converts what it reads to the field's type, so the expected value goes
            // through the same conversion before the two are compared.
            CComVariant expected = c.value;
            ASSERT_EQ(S_OK, ConvertColumnValue(&expected, c.type));
            // Checked apart from the value, because VarCmp can find values of different types
            // equal.
            EXPECT_EQ(expected.vt, back.vt);
            EXPECT_EQ(VARCMP_EQ, VarCmp(&expected, &back, 0, 0));
            EXPECT_EQ(0, rowset_->fetches) << "nothing is read from the rowset";
        }
    }
}

// The null flag decides, not the bytes: the buffer still holds 77, and the column reads as empty.
TEST_F(RowsetColumnTest, AClientBufferWithoutAValueReadsEmpty) {
    ColumnPtr c = column();
    int32_t buffer = 77;
    c->setClientBuffer(reinterpret_cast<BYTE*>(&buffer), sizeof buffer);
    c->setUsesClientBuffer(true);
    CComVariant empty;
    ASSERT_EQ(S_OK, c->setValueAtPosition(1, &empty));
    EXPECT_EQ(S_OK, c->copyToClientBuffer(c->valueAtPosition(1)));
    EXPECT_EQ(77, buffer) << "nothing written for a null value";
    EXPECT_TRUE(c->isNullValue());
    c->clearCachedValue();
    EXPECT_EQ(VT_EMPTY, valueOf(c).vt);
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(S_OK, c->get_IsCurrentValueNull(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    EXPECT_EQ(S_OK, c->get_UsingClientBindingInfo(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);

    // A value the buffer's type cannot hold leaves the buffer as it was and reads as null.
    CComVariant text(u"not a number");
    // The text is stored without an error and fails only in the copy, where the buffer's type
    // comes in. The failure marks the stored entry as null, not just the column.
    c->setClientBufferType(QEInt32sValue);
    ASSERT_EQ(S_OK, c->setValueAtPosition(1, &text));
    EXPECT_TRUE(FAILED(c->copyToClientBuffer(c->valueAtPosition(1))));
    EXPECT_EQ(77, buffer);
    EXPECT_TRUE(c->isNullValue());
    EXPECT_TRUE(c->valueAtPosition(1)->isNull);

    ColumnPtr unbound = column();
    EXPECT_EQ(S_OK, unbound->copyToClientBuffer(nullptr)) << "no buffer, nothing to do";
}

// Two types are at work: the buffer's type tells how its bytes are read, and the field's type what
// the result becomes.
TEST_F(RowsetColumnTest, ABufferTheDriverWroteIsReadInItsType) {
    field_ = zxtest::makeField(u"Code", u"Orders.Code", QEStringValue);
    ColumnPtr c = column();
    // A currency buffer holds a double of a hundred times the amount, so 1234.0 is read as 12.34
    // and then turned into text.
    double hundredTimes = 1234.0;
    c->setClientBuffer(reinterpret_cast<BYTE*>(&hundredTimes), sizeof hundredTimes);
    c->setUsesClientBuffer(true);
    c->setClientBufferType(QECurrencyValue);
    const CComVariant v = valueOf(c);
    ASSERT_EQ(VT_BSTR, v.vt) << "converted to the field's type";
    EXPECT_EQ(u"12.34", std::u16string(v.bstrVal)) << "divided by 100 once";
}

} // namespace
