// The least range value: its bounds and flags, what a read-only one refuses, its session, and
// the coercion of both its bounds.
#include "enginemodule.h"
#include "qecoerce.h"
#include "qerangevalue.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/errorinfo.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a range value through its COM interface, with a new session for each test, and checks
// what it stores, what it refuses and how coercion changes it. Tests get their object from make(),
// which builds it on owner_, the plain pointer to the object that session_ holds. A test that
// drops the session must therefore clear both. TearDown empties the thread's error slot, because a
// refused put leaves an error object there.
class RangeValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    void TearDown() override {
        CComPtr<IErrorInfo> pending;
        // GetErrorInfo hands over the pending error object and clears the slot, so the next test
        // cannot read an error raised by this one.
        GetErrorInfo(0, &pending);
    }

    CComPtr<IQERangeValue> make(const VARIANT* start, const VARIANT* end, bool readOnly) {
        CQERangeValue* range = nullptr;
        // The fixed true and false are the inclusive flags of start and end, which the first test
        // reads back as VARIANT_TRUE and VARIANT_FALSE.
        EXPECT_EQ(S_OK,
                  CQERangeValue::CreateInstance(&range, owner_, start, end, true, false, readOnly));
        CComPtr<IQERangeValue> held;
        // Attach adopts the pointer without an AddRef, so the reference from CreateInstance
        // becomes the held one. An assignment would add a second reference that nobody releases.
        held.Attach(range);
        return held;
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // Not counted, so it is valid only while something else holds the session.
    CQESession* owner_ = nullptr;
};

TEST_F(RangeValueTest, BoundsAndFlagsComeBackAsGiven) {
    CComVariant start(int32_t(5));
    CComPtr<IQERangeValue> range = make(&start, nullptr, false);
    CComVariant value;
    ASSERT_EQ(S_OK, range->get_StartValue(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(5, value.lVal);
    // value still holds the 5 read above, so VT_EMPTY also shows that the getter overwrites its
    // output.
    ASSERT_EQ(S_OK, range->get_EndValue(&value));
    EXPECT_EQ(VT_EMPTY, value.vt) << "an open end";
    VARIANT_BOOL flag = 0;
    EXPECT_EQ(S_OK, range->get_StartInclusive(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    EXPECT_EQ(S_OK, range->get_EndInclusive(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    // A by-reference value is stored as it is and handed out resolved.
    int32_t referenced = 9;
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_I4;
    byReference.plVal = &referenced;
    // The range keeps the pointer and not the 9, so referenced has to stay in scope until the
    // value is read.
    ASSERT_EQ(S_OK, range->put_EndValue(byReference));
    ASSERT_EQ(S_OK, range->get_EndValue(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(9, value.lVal);
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), and the getter below returns it as -1.
    EXPECT_EQ(S_OK, range->put_EndInclusive(2));
    EXPECT_EQ(S_OK, range->get_EndInclusive(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag) << "any non-zero value is true";

    EXPECT_EQ(E_POINTER, range->get_StartValue(nullptr));
    EXPECT_EQ(E_POINTER, range->get_StartInclusive(nullptr));
    // A non-null start value proves that ToString writes null. It points at an integer and is no
    // real BSTR, so it must not be freed.
    BSTR text = reinterpret_cast<BSTR>(&referenced);
    EXPECT_EQ(S_OK, range->ToString(&text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(E_POINTER, range->FromString(nullptr));
}

TEST_F(RangeValueTest, AReadOnlyRangeAndAnArrayBoundAreRefused) {
    CComPtr<IQERangeValue> fixed = make(nullptr, nullptr, true);
    CComVariant one(int32_t(1));
    EXPECT_EQ(HRESULT(0x80049006u), fixed->put_StartValue(one));
    EXPECT_EQ(HRESULT(0x80049006u), fixed->put_EndInclusive(VARIANT_FALSE));
    CComPtr<IErrorInfo> raised;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &raised));
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, raised->GetDescription(&text));
    EXPECT_EQ(
        std::u16string(u"This property is currently in a read-only state and cannot be modified."),
        std::u16string(text));
    // GetDescription passes ownership of the string to the caller, and a plain BSTR does not free
    // itself.
    SysFreeString(text);

    CComPtr<IQERangeValue> writable = make(nullptr, nullptr, false);
    CComVariant array;
    array.vt = VT_ARRAY | VT_I4;
    // The variant owns the array from here on and destroys it when it goes out of scope.
    array.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(E_INVALIDARG, writable->put_StartValue(array));
    CComVariant value;
    ASSERT_EQ(S_OK, writable->get_StartValue(&value));
    EXPECT_EQ(VT_EMPTY, value.vt);
}

TEST_F(RangeValueTest, ItForgetsASessionThatGoesFirst) {
    CComPtr<IQERangeValue> range = make(nullptr, nullptr, false);
    CComPtr<IQESession> owner;
    ASSERT_EQ(S_OK, range->get_Session(&owner));
    // get_Session returned a counted reference, so this pointer has to go as well as session_
    // before the session can end.
    owner = nullptr;
    owner_ = nullptr;
    session_ = nullptr;
    EXPECT_EQ(E_UNEXPECTED, range->get_Session(&owner));
    CComVariant one(int32_t(1));
    EXPECT_EQ(S_OK, range->put_StartValue(one)) << "it still works without its session";
}

TEST_F(RangeValueTest, CoercionConvertsBothBoundsAndWritesBackOnlyChangedOnes) {
    CComVariant start(int32_t(5));
    CComVariant end(u"7");
    CComPtr<IQERangeValue> range = make(&start, &end, false);
    CComVariant holder(static_cast<IUnknown*>(range.p));
    ASSERT_EQ(S_OK, CoerceVariantToQEType(QEInt32sValue, holder));
    EXPECT_EQ(VT_UNKNOWN, holder.vt) << "the range value itself stays";
    CComVariant value;
    // The end went in as the text "7" and comes back as the integer 7, while the start was an
    // integer already.
    ASSERT_EQ(S_OK, range->get_EndValue(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(7, value.lVal);
    ASSERT_EQ(S_OK, range->get_StartValue(&value));
    EXPECT_EQ(5, value.lVal);

    // A bound that does not convert fails the coercion and nothing is written back.
    CComVariant word(u"seven");
    // Only the start is bad now, as the end is the integer 7 from the first coercion. The failed
    // call must leave the start as text.
    ASSERT_EQ(S_OK, range->put_StartValue(word));
    EXPECT_TRUE(FAILED(CoerceVariantToQEType(QEInt32sValue, holder)));
    ASSERT_EQ(S_OK, range->get_StartValue(&value));
    EXPECT_EQ(VT_BSTR, value.vt);
}

} // namespace
