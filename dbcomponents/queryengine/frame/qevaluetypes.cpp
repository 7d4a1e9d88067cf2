// One table of the engine's value types: VARTYPE, schema field size and kind of empty value.
#include "qevaluetypes.h"

#include "qeassert.h"
#include "qecoerce.h"

#include "atl/atlexception.h"
#include "win/oleauto.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <algorithm>
#include <iterator>

namespace {

// Selects the branch of SetVariantToDefault that builds a type's empty value.
enum class EmptyValue { Zero, Today, EmptyText, None };

struct ValueTypeRow {
    QEValueTypeEnum type;
    VARTYPE vt;
    int32_t size;
    EmptyValue empty;
};

constexpr int32_t kUnbounded = -1;
// In bytes: 65,535 characters of two bytes each, 131,070 in all.
constexpr int32_t kStringSize = 65535 * 2;

// One row per type, found by its type and not by its position, so the order of rows is free. The
// VARTYPE column cannot be searched backwards, because types share values: date, time and datetime
// are all VT_DATE, and decimal and both 64-bit integers are all VT_DECIMAL. That is why
// VarTypeToQEValueType is a separate switch, to be kept in step when a row brings a new VARTYPE.
constexpr ValueTypeRow kValueTypes[] = {
    {QEInt8sValue, VT_I1, 1, EmptyValue::Zero},
    {QEInt8uValue, VT_UI1, 1, EmptyValue::Zero},
    {QEInt16sValue, VT_I2, 2, EmptyValue::Zero},
    {QEInt16uValue, VT_UI2, 2, EmptyValue::Zero},
    {QEInt32sValue, VT_I4, 4, EmptyValue::Zero},
    {QEInt32uValue, VT_UI4, 4, EmptyValue::Zero},
    {QENumberValue, VT_R8, 8, EmptyValue::Zero},
    {QECurrencyValue, VT_CY, 8, EmptyValue::Zero},
    {QEBooleanValue, VT_BOOL, 2, EmptyValue::Zero},
    {QEDateValue, VT_DATE, 8, EmptyValue::Today},
    {QETimeValue, VT_DATE, 8, EmptyValue::Today},
    {QEStringValue, VT_BSTR, kStringSize, EmptyValue::EmptyText},
    {QEMemoValue, VT_BSTR, kUnbounded, EmptyValue::EmptyText},
    {QEBlobValue, VT_ARRAY | VT_UI1, kUnbounded, EmptyValue::None},
    {QEDatetimeValue, VT_DATE, 8, EmptyValue::Today},
    {QEDecimalValue, VT_DECIMAL, 16, EmptyValue::Zero},
    {QEInt64sValue, VT_DECIMAL, 16, EmptyValue::Zero},
    {QEInt64uValue, VT_DECIMAL, 16, EmptyValue::Zero},
    {QEPointerValue, VT_VOID, 8, EmptyValue::None},
    {QEInterfacePtrValue, VT_UNKNOWN, 8, EmptyValue::None},
};

// The row of a type; null (asserted) for QESameAsInputValue, QEUnknownValue and any other number.
const ValueTypeRow* rowOf(QEValueTypeEnum type) noexcept {
    const auto row = std::find_if(std::begin(kValueTypes), std::end(kValueTypes),
                                  [type](const ValueTypeRow& r) { return r.type == type; });
    QE_ASSERT(row != std::end(kValueTypes));
    return row != std::end(kValueTypes) ? row : nullptr;
}

} // namespace

VARTYPE QEValueTypeToVarType(QEValueTypeEnum type) noexcept {
    const ValueTypeRow* row = rowOf(type);
    return row ? row->vt : VARTYPE(VT_EMPTY);
}

// Not an exact inverse of QEValueTypeToVarType: QEInt64sValue goes out as VT_DECIMAL and comes
// back as QEDecimalValue, and QEMemoValue goes out as VT_BSTR and comes back as QEStringValue.
QEValueTypeEnum VarTypeToQEValueType(VARTYPE vt) noexcept {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return QEUnknownValue;
    case VT_I2:
        return QEInt16sValue;
    case VT_I4:
    case VT_ERROR:
    case VT_INT:
        return QEInt32sValue;
    case VT_R4:
    case VT_R8:
        return QENumberValue;
    case VT_CY:
        return QECurrencyValue;
    case VT_DATE:
        return QEDatetimeValue;
    case VT_BSTR:
    case VT_VARIANT:
        return QEStringValue;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return QEInterfacePtrValue;
    case VT_BOOL:
        return QEBooleanValue;
    case VT_DECIMAL:
    case VT_I8:
    case VT_UI8:
        return QEDecimalValue;
    case VT_I1:
        return QEInt8sValue;
    case VT_UI1:
        return QEInt8uValue;
    case VT_UI2:
        return QEInt16uValue;
    case VT_UI4:
    case VT_UINT:
        return QEInt32uValue;
    // The blob's own VT_ARRAY | VT_UI1 lands here too, since no case matches a combined VARTYPE.
    default:
        QE_ASSERT(FALSE);
        return QEUnknownValue;
    }
}

int32_t QEValueTypeSize(QEValueTypeEnum type) noexcept {
    const ValueTypeRow* row = rowOf(type);
    return row ? row->size : 0;
}

void SetVariantToDefault(QEValueTypeEnum type, VARIANT& value) {
    const HRESULT cleared = VariantClear(&value);
    QE_ASSERT(SUCCEEDED(cleared));
    if (FAILED(cleared))
        return; // a locked array: overwriting it would lose it
    // The VARIANT is already VT_EMPTY here, and stays so for a type without a row.
    const ValueTypeRow* row = rowOf(type);
    if (!row)
        return;
    switch (row->empty) {
    case EmptyValue::Zero:
        // Zero is built as a VT_I4 and then coerced, so one branch serves integers, doubles,
        // currency, decimals and booleans alike.
        value.vt = VT_I4;
        value.lVal = 0;
        CoerceVariantToQEType(type, value);
        break;
    case EmptyValue::Today: {
        DbDateTime today{DbDateTime_NoDate, DbDateTime_NoTime, 0};
        SetDbDateTimeToToday(&today);
        value.vt = VT_DATE;
        value.date = DbDateTimeToOleDate(&today);
        break;
    }
    case EmptyValue::EmptyText:
        // The tag is set only after the allocation succeeds. If it fails, the exception leaves a
        // VT_EMPTY VARIANT that the caller can still clear, not a VT_BSTR without its string.
        value.bstrVal = SysAllocString(u"");
        if (!value.bstrVal)
            AtlThrow(E_OUTOFMEMORY);
        value.vt = VT_BSTR;
        break;
    // No empty value exists for these types; the VARIANT keeps the VT_EMPTY of the clear above.
    case EmptyValue::None:
        QE_ASSERT(FALSE);
        break;
    }
}
