// Driver value buffers and client-bound column buffers to VARIANTs.
#include "vtconvert.h"

#include "qeassert.h"

#include "atl/atlexception.h"
#include "win/oleauto.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstring>

namespace {

// Copies the bytes out, so the buffer needs no alignment for T; it must hold at least sizeof(T)
// bytes.
template <class T>
T read(const void* buffer) noexcept {
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
}

// A VT_DECIMAL of scale 0 holding the 64-bit magnitude with the sign.
void setWholeDecimal(VARIANT& v, uint64_t magnitude, bool negative) noexcept {
    // The type goes in last: it shares storage with the DECIMAL's reserved first word, which this
    // assignment zeroes.
    v.decVal = DECIMAL{};
    v.decVal.sign = negative ? DECIMAL_NEG : 0;
    v.decVal.Lo64 = magnitude;
    v.vt = VT_DECIMAL;
}

void setDate(VARIANT& v, const DbDateTime& value) noexcept {
    v.vt = VT_DATE;
    v.date = DbDateTimeToOleDate(&value);
}

} // namespace

// A null value is success and leaves v as it came, which by the precondition is VT_EMPTY. A string
// arrives in v as a new copy and an interface with a reference of its own, so the caller has to
// clear v.
DbResult ConvertValueToVariant(const void* value, uint32_t valueType, VARIANT& v) {
    QE_ASSERT(v.vt == VT_EMPTY);
    if (value == nullptr)
        return DbErr_NoError;
    if (v.vt != VT_EMPTY)
        VariantClear(&v);
    switch (valueType) {
    case QEInt8sValue:
        v.vt = VT_I1;
        v.cVal = read<CHAR>(value);
        break;
    case QEInt8uValue:
        v.vt = VT_UI1;
        v.bVal = read<BYTE>(value);
        break;
    case QEInt16sValue:
        v.vt = VT_I2;
        v.iVal = read<SHORT>(value);
        break;
    case QEInt16uValue:
        v.vt = VT_UI2;
        v.uiVal = read<USHORT>(value);
        break;
    case QEInt32sValue:
        v.vt = VT_I4;
        v.lVal = read<LONG>(value);
        break;
    case QEInt32uValue:
        v.vt = VT_UI4;
        v.ulVal = read<ULONG>(value);
        break;
    case QENumberValue:
        v.vt = VT_R8;
        v.dblVal = read<double>(value);
        break;
    case QECurrencyValue:
        v.vt = VT_CY;
        v.cyVal = read<CY>(value);
        break;
    case QEBooleanValue:
        // Only exactly 1 is true.
        v.vt = VT_BOOL;
        v.boolVal = read<uint16_t>(value) == 1 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        setDate(v, read<DbDateTime>(value));
        break;
    case QEStringValue:
    case QEMemoValue: {
        BSTR text = SysAllocString(static_cast<const OLECHAR*>(value));
        // Thrown before v is given a type, so v is still VT_EMPTY when the exception leaves.
        if (text == nullptr)
            AtlThrow(E_OUTOFMEMORY);
        v.vt = VT_BSTR;
        v.bstrVal = text;
        break;
    }
    case QEBlobValue:
        // The value pointer is the handle; a handle without bytes leaves the VARIANT empty.
        HGlobalToByteArrayVariant(const_cast<void*>(value), v);
        break;
    case QEDecimalValue:
        // Same order as in setWholeDecimal: writing decVal overwrites vt.
        v.decVal = read<DECIMAL>(value);
        v.vt = VT_DECIMAL;
        break;
    case QEInt64sValue: {
        const int64_t number = read<int64_t>(value);
        // Negating as unsigned avoids overflow at the lowest value: -9223372036854775808 becomes
        // the magnitude 9223372036854775808 with the sign set, just as -5 becomes 5.
        setWholeDecimal(v, number < 0 ? 0 - uint64_t(number) : uint64_t(number), number < 0);
        break;
    }
    case QEInt64uValue:
        setWholeDecimal(v, read<uint64_t>(value), false);
        break;
    case QEInterfacePtrValue:
        v.vt = VT_UNKNOWN;
        v.punkVal = read<IUnknown*>(value);
        if (v.punkVal != nullptr)
            v.punkVal->AddRef();
        break;
    default:
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    return DbErr_NoError;
}

// Bound buffers are laid out differently from driver values for dates, times and the wide numeric
// types; the cases here read those layouts and the rest goes to ConvertValueToVariant. A null
// buffer leaves v unchanged.
DbResult ConvertBoundBufferToVariant(const void* buffer, uint32_t valueType, VARIANT& v) {
    if (buffer == nullptr)
        return DbErr_NoError;
    switch (valueType) {
    case QEDateValue:
        VariantClear(&v);
        // A single 32-bit day is read here, not a whole DbDateTime; the time part is marked as
        // absent.
        setDate(v, DbDateTime{read<int32_t>(buffer), DbDateTime_NoTime, 0});
        return DbErr_NoError;
    case QETimeValue:
        VariantClear(&v);
        setDate(v, DbDateTime{DbDateTime_NoDate, read<int32_t>(buffer), 0});
        return DbErr_NoError;
    case QEDatetimeValue: {
        // The day, then the seconds.
        const auto* words = static_cast<const unsigned char*>(buffer);
        VariantClear(&v);
        // The seconds sit at byte offset 4; the third field is not read from the buffer and is set
        // to 0.
        setDate(v, DbDateTime{read<int32_t>(words), read<int32_t>(words + sizeof(int32_t)), 0});
        return DbErr_NoError;
    }
    case QENumberValue:
    case QECurrencyValue:
    case QEDecimalValue:
    case QEInt64sValue:
    case QEInt64uValue:
        // The buffer holds the value times 100 as a double.
        VariantClear(&v);
        v.vt = VT_R8;
        // A stored 12345.0 gives 123.45. The result is VT_R8 even for currency, decimal and 64-bit
        // types, for which ConvertValueToVariant builds VT_CY or VT_DECIMAL.
        v.dblVal = read<double>(buffer) / 100.0;
        return DbErr_NoError;
    default:
        return ConvertValueToVariant(buffer, valueType, v);
    }
}
