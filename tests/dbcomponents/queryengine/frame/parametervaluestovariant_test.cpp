// Packing a parameter-value collection into one VARIANT, over the least parameter-value
// collection: its lookups by parameter name and by parameter object.
#include "enginemodule.h"
#include "mockcatalog.h"
#include "parametervaluestovariant.h"
#include "qeparametervalues.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeparametervalue.h"
#include "win/errorinfo.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testing::_;
using testing::NiceMock;
using zxtest::MockParameter;

// A value given for a parameter: what the collection and the packing read of it.
class FakeParameterValue : public zxtest::ComFake<IQEParameterValue> {
public:
    FakeParameterValue(IQEParameter* forParameter, int32_t number)
        : parameter(forParameter), value(number) {}

    // Hands out a counted reference: the temporary CComPtr adds one and Detach passes it to the
    // caller. An entry made with a null parameter answers E_FAIL and leaves the out pointer alone.
    HRESULT STDMETHODCALLTYPE get_Parameter(IQEParameter** ppParameter) override {
        if (!parameter)
            return E_FAIL;
        *ppParameter = CComPtr<IQEParameter>(parameter).Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Parameter(IQEParameter* pParameter) override {
        parameter = pParameter;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override {
        // The caller's VARIANT may be uninitialised, and VariantCopy clears its destination before
        // copying. Without this step it could try to free whatever the old bytes seem to hold.
        VariantInit(pValue);
        return VariantCopy(pValue, &value);
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT newValue) override { return value.Copy(&newValue); }

    CComPtr<IQEParameter> parameter;
    CComVariant value;
};

// Gives each test an attached engine, a session and an empty collection bound to that session.
// Tests fill the collection through value(), which appends directly, and compare reference counts
// before and after packing.
class ParameterValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        CQEParameterValues* created = nullptr;
        ASSERT_EQ(S_OK, CQEParameterValues::CreateInstance(&created,
                                                           static_cast<CQESession*>(session_.p)));
        // Attach adopts the created reference without adding another. values_ is an uncounted
        // second pointer to the same object, kept for the methods of the concrete class, and is
        // valid as long as held_ is.
        held_.Attach(created);
        values_ = created;
    }
    void TearDown() override {
        CComPtr<IErrorInfo> pending;
        // GetErrorInfo takes the pending error object away from the thread, so an error left by a
        // failing lookup cannot reach the next test.
        GetErrorInfo(0, &pending);
    }

    CComPtr<MockParameter> parameter(const char16_t* name) {
        CComPtr<MockParameter> p(new NiceMock<MockParameter>);
        ON_CALL(*p, get_Name(_)).WillByDefault(zxtest::textOf(name));
        return p;
    }
    // The entry ends up with two references, the returned pointer's and the collection's. The
    // count of 3 expected after packing is these two plus the one held by the VARIANT.
    CComPtr<FakeParameterValue> value(IQEParameter* forParameter, int32_t number) {
        CComPtr<FakeParameterValue> v(new FakeParameterValue(forParameter, number));
        EXPECT_EQ(S_OK, values_->append(v));
        return v;
    }
    // The caller's reference that ParameterValuesToVariant consumes.
    IQEParameterValues* handOver() {
        // The extra reference is the one the packing gives up, so held_ keeps its own and the
        // collection can be packed again.
        held_->AddRef();
        return held_;
    }
    // Reads the count from what Release returns after undoing the AddRef, so the net change is
    // zero.
    ULONG references() {
        held_->AddRef();
        return held_->Release();
    }

    // Declared first and therefore destroyed last, after the session and the collection that need
    // the engine.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CComPtr<IQEParameterValues> held_;
    CQEParameterValues* values_ = nullptr;
};

TEST_F(ParameterValuesTest, NoValueLeavesTheVariantAsItWas) {
    const ULONG before = references();
    // A recognisable start value: packing an empty collection must neither clear nor replace it.
    CComVariant result(int32_t(42));
    ParameterValuesToVariant(handOver(), &result);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(42, result.lVal);
    EXPECT_EQ(before, references()) << "the reference handed over is consumed";
}

TEST_F(ParameterValuesTest, OneValueBecomesAnUnknown) {
    CComPtr<FakeParameterValue> only = value(nullptr, 1);
    CComVariant result(int32_t(42));
    ParameterValuesToVariant(handOver(), &result);
    ASSERT_EQ(VT_UNKNOWN, result.vt);
    // The cast goes through IQEParameterValue so that both sides name the same IUnknown base of
    // the object.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IQEParameterValue*>(only.p)), result.punkVal);
    EXPECT_EQ(3u, only->refCount()) << "the test's, the collection's and the VARIANT's";

    ParameterValuesToVariant(handOver(), &result);
    EXPECT_EQ(3u, only->refCount()) << "a VARIANT holding that very value keeps it once";
}

TEST_F(ParameterValuesTest, SeveralValuesBecomeAnArrayInOrder) {
    CComPtr<FakeParameterValue> first = value(nullptr, 1);
    CComPtr<FakeParameterValue> second = value(nullptr, 2);
    const ULONG before = references();
    CComVariant result;
    ParameterValuesToVariant(handOver(), &result);
    ASSERT_EQ(VT_ARRAY | VT_UNKNOWN, result.vt);
    LONG lower = -1, upper = -1;
    ASSERT_EQ(S_OK, SafeArrayGetLBound(result.parray, 1, &lower));
    ASSERT_EQ(S_OK, SafeArrayGetUBound(result.parray, 1, &upper));
    EXPECT_EQ(0, lower);
    EXPECT_EQ(1, upper);
    IUnknown** data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(result.parray, reinterpret_cast<void**>(&data)));
    EXPECT_EQ(static_cast<IQEParameterValue*>(first.p), data[0]);
    EXPECT_EQ(static_cast<IQEParameterValue*>(second.p), data[1]);
    // Must come before Clear below: a SAFEARRAY that is still locked by SafeArrayAccessData cannot
    // be destroyed.
    SafeArrayUnaccessData(result.parray);
    EXPECT_EQ(3u, first->refCount());
    EXPECT_EQ(before, references());
    result.Clear();
    EXPECT_EQ(2u, first->refCount()) << "the array's references go with it";
}

TEST_F(ParameterValuesTest, AnEntryIsFoundByItsParametersNameOrTheParameterItself) {
    CComPtr<MockParameter> city = parameter(u"City");
    CComPtr<MockParameter> year = parameter(u"Year");
    CComPtr<FakeParameterValue> cityValue = value(city, 7);
    CComPtr<FakeParameterValue> yearValue = value(year, 2024);

    CComPtr<IQEParameterValue> found;
    // The parameter is named "City" and the key is " city ", so this match depends on ignoring
    // both letter case and surrounding blanks.
    ASSERT_EQ(S_OK, values_->get_Item(CComVariant(u" city "), &found));
    EXPECT_EQ(static_cast<IQEParameterValue*>(cityValue.p), found.p);
    // Releases the first hit before the pointer is reused, since the address of a CComPtr is meant
    // to be taken only while it is empty; otherwise the old reference would be overwritten and
    // lost.
    found = nullptr;
    // Here the key is the parameter object itself, passed as an IUnknown, so its name plays no
    // part in the call.
    ASSERT_EQ(S_OK, values_->findValueItem(CComVariant(static_cast<IUnknown*>(year.p)), &found));
    EXPECT_EQ(static_cast<IQEParameterValue*>(yearValue.p), found.p);

    CComVariant number;
    ASSERT_EQ(S_OK, values_->get_Value(CComVariant(static_cast<IUnknown*>(year.p)), &number));
    EXPECT_EQ(2024, number.lVal);
    CComPtr<IQEParameter> nth;
    ASSERT_EQ(S_OK, values_->GetNthParameter(0, &nth));
    EXPECT_EQ(static_cast<IQEParameter*>(city.p), nth.p);

    // The year already has an entry, so Add changes 2024 to 2025 in place. The count confirms it
    // further down: two entries less the removed city leave 1, where an appended third entry would
    // leave 2.
    ASSERT_EQ(S_OK, values_->Add(year, CComVariant(int32_t(2025))));
    EXPECT_EQ(2025, yearValue->value.lVal) << "an entry of that parameter takes the new value";

    EXPECT_EQ(S_OK, values_->Remove(CComVariant(static_cast<IUnknown*>(city.p))));
    LONG count = 0;
    EXPECT_EQ(S_OK, values_->get_Count(&count));
    EXPECT_EQ(1, count);
    CComPtr<MockParameter> stranger = parameter(u"Stranger");
    // A parameter without an entry is reported as a bad index and not silently ignored.
    EXPECT_EQ(DISP_E_BADINDEX, values_->Remove(CComVariant(static_cast<IUnknown*>(stranger.p))));
}

} // namespace
