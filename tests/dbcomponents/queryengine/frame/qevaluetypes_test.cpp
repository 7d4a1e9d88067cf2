// The value-type table: VARTYPEs, schema sizes and empty values.
#include "qevaluetypes.h"

#include "valuetesting.h"

#include "zxdb_shared/zxdb_datehelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace valtest;

// Runs tables of cases through the mapping of value types to VARTYPEs and sizes, the mapping back,
// and the reset of a VARIANT to a type's empty value. The tables that start from a value type hold
// it as a plain int, and typeOf casts it just before the call, so numbers such as 12 or 99 take
// the same path as the named types. The two mappings are checked apart because they are not
// inverses: date, time and datetime all give VT_DATE, while VT_DATE gives back only the datetime
// type. The last test covers a reset whose old value cannot be freed.
QEValueTypeEnum typeOf(int number) {
    return static_cast<QEValueTypeEnum>(number);
}

// The size is that of the VARTYPE's storage, not of the type's name: a boolean takes 2 bytes
// because VARIANT_BOOL is 16 bits wide, and the 64-bit integers take 16 because they travel as
// DECIMAL.
TEST(QEValueTypes, VarTypeAndSizeOfEveryType) {
    const struct {
        int type;
        VARTYPE vt;
        int32_t size;
    } cases[] = {
        {QEInt8sValue, VT_I1, 1},
        {QEInt8uValue, VT_UI1, 1},
        {QEInt16sValue, VT_I2, 2},
        {QEInt16uValue, VT_UI2, 2},
        {QEInt32sValue, VT_I4, 4},
        {QEInt32uValue, VT_UI4, 4},
        {QENumberValue, VT_R8, 8},
        {QECurrencyValue, VT_CY, 8},
        {QEBooleanValue, VT_BOOL, 2},
        {QEDateValue, VT_DATE, 8},
        {QETimeValue, VT_DATE, 8},
        {QEStringValue, VT_BSTR, 131070},
        {QEMemoValue, VT_BSTR, -1},
        {QEBlobValue, VT_ARRAY | VT_UI1, -1},
        {QEDatetimeValue, VT_DATE, 8},
        {QEDecimalValue, VT_DECIMAL, 16},
        {QEInt64sValue, VT_DECIMAL, 16},
        {QEInt64uValue, VT_DECIMAL, 16},
        {QEPointerValue, VT_VOID, 8},
        {QEInterfacePtrValue, VT_UNKNOWN, 8},
        // Types without a VARTYPE, 12 (not a member) and other numbers the enumeration holds.
        {QESameAsInputValue, VT_EMPTY, 0},
        {QEUnknownValue, VT_EMPTY, 0},
        {12, VT_EMPTY, 0},
        {19, VT_EMPTY, 0},
        {99, VT_EMPTY, 0},
        {254, VT_EMPTY, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QEValueTypeToVarType(typeOf(c.type)), c.vt) << c.type;
        EXPECT_EQ(QEValueTypeSize(typeOf(c.type)), c.size) << c.type;
    }
}

// Several VARTYPEs share one type, so a round trip can widen a value: VT_R4 becomes QENumberValue,
// which maps to VT_R8. VT_ARRAY and VT_BYREF are not masked off, so VT_BYREF | VT_I4 is unknown
// although VT_I4 alone is known.
TEST(QEValueTypes, TypeOfEveryVarType) {
    const struct {
        VARTYPE vt;
        QEValueTypeEnum type;
    } cases[] = {
        {VT_EMPTY, QEUnknownValue},
        {VT_NULL, QEUnknownValue},
        {VT_I2, QEInt16sValue},
        {VT_I4, QEInt32sValue},
        {VT_ERROR, QEInt32sValue},
        {VT_INT, QEInt32sValue},
        {VT_R4, QENumberValue},
        {VT_R8, QENumberValue},
        {VT_CY, QECurrencyValue},
        {VT_DATE, QEDatetimeValue},
        {VT_BSTR, QEStringValue},
        {VT_VARIANT, QEStringValue},
        {VT_DISPATCH, QEInterfacePtrValue},
        {VT_UNKNOWN, QEInterfacePtrValue},
        {VT_BOOL, QEBooleanValue},
        {VT_DECIMAL, QEDecimalValue},
        {VT_I8, QEDecimalValue},
        {VT_UI8, QEDecimalValue},
        {VT_I1, QEInt8sValue},
        {VT_UI1, QEInt8uValue},
        {VT_UI2, QEInt16uValue},
        {VT_UI4, QEInt32uValue},
        {VT_UINT, QEInt32uValue},
        {VT_RECORD, QEUnknownValue},
        {VT_VOID, QEUnknownValue},
        {VT_ARRAY | VT_I4, QEUnknownValue},
        {VT_BYREF | VT_I4, QEUnknownValue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarTypeToQEValueType(c.vt), c.type) << c.vt;
}

TEST(QEValueTypes, EmptyValueOfEveryType) {
    // The date types have today as their empty value, so the expected DATE is worked out at run
    // time from a value that starts with neither date nor time.
    DbDateTime today{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    SetDbDateTimeToToday(&today);
    const DATE midnight = DbDateTimeToOleDate(&today);
    const struct {
        int type;
        Val expected;
    } cases[] = {
        {QEInt8sValue, I1(0)},
        {QEInt8uValue, UI1(0)},
        {QEInt16sValue, I2(0)},
        {QEInt16uValue, UI2(0)},
        {QEInt32sValue, I4(0)},
        {QEInt32uValue, UI4(0)},
        {QENumberValue, R8(0)},
        {QECurrencyValue, Cy(0)},
        {QEBooleanValue, Bool(false)},
        {QEDateValue, Date(midnight)},
        {QETimeValue, Date(midnight)},
        {QEDatetimeValue, Date(midnight)},
        {QEStringValue, Str(u"")},
        {QEMemoValue, Str(u"")},
        {QEDecimalValue, Dec(0)},
        {QEInt64sValue, Dec(0)},
        {QEInt64uValue, Dec(0)},
        {QEBlobValue, Empty()},
        {QEPointerValue, Empty()},
        {QEInterfacePtrValue, Empty()},
        {QESameAsInputValue, Empty()},
        {QEUnknownValue, Empty()},
        {77, Empty()},
    };
    for (const auto& c : cases) {
        // The old value, a string, is freed (the leak checker would see it otherwise).
        VARIANT v = Str(u"old value").make();
        SetVariantToDefault(typeOf(c.type), v);
        EXPECT_EQ(describe(v), describe(c.expected)) << c.type;
        if (v.vt == VT_BSTR) {
            EXPECT_NE(v.bstrVal, nullptr) << "an empty string, not a null one";
        }
        VariantClear(&v);
    }
    // A DATE counts days and keeps the time in the fraction, so noon would end in .5 and only
    // midnight is a whole number.
    EXPECT_EQ(midnight, std::trunc(midnight));
}

// VariantClear refuses a locked array, so the reset must keep the old value: writing VT_I4 over it
// would lose the only pointer to the array.
TEST(QEValueTypes, DefaultLeavesALockedArrayAlone) {
    VARIANT locked = arrayVariant(VT_I4, {I4(1)});
    SafeArrayLock(locked.parray);
    SetVariantToDefault(QEInt32sValue, locked);
    EXPECT_EQ(locked.vt, VT_ARRAY | VT_I4);
    // The lock has to go first, or the clear below would fail and leak the array.
    SafeArrayUnlock(locked.parray);
    VariantClear(&locked);
}

} // namespace
