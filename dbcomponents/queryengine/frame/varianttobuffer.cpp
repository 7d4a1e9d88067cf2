// VARIANTs to driver value buffers: into a caller's buffer, or into a new one.
#include "vtconvert.h"

#include "qeassert.h"
#include "variantaccessors.h"

#include "win/oleauto.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr VARIANT kEmpty{};

// The VARIANT itself, or the one at the end of a chain of nested VARIANTs; an empty VARIANT for
// a chain that ends in a null address.
const VARIANT& resolved(const VARIANT& v) noexcept {
    if (v.vt != VT_VARIANT)
        return v;
    const VARIANT* target = VariantResolveNested(v);
    return target != nullptr ? *target : kEmpty;
}

// The value buffer a VARIANT type becomes: its value type and the bytes it needs.
struct BufferForm {
    bool supported;
    uint32_t valueType;
    uint64_t size; // a text's may pass 32 bits
};

// v is not a nested VARIANT.
BufferForm bufferFormOf(const VARIANT& v) noexcept {
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return {true, QEUnknownValue, 0};
    case VT_I1:
        return {true, QEInt8sValue, 1};
    case VT_UI1:
        return {true, QEInt8uValue, 1};
    case VT_I2:
        return {true, QEInt16sValue, 2};
    case VT_UI2:
        return {true, QEInt16uValue, 2};
    case VT_I4:
    case VT_INT:
        return {true, QEInt32sValue, 4};
    case VT_UI4:
    case VT_UINT:
    case VT_ERROR:
        return {true, QEInt32uValue, 4};
    case VT_R4:
    case VT_R8:
        return {true, QENumberValue, 8};
    case VT_CY:
        return {true, QECurrencyValue, 8};
    case VT_BOOL:
        return {true, QEBooleanValue, 2};
    case VT_DATE:
        return {true, QEDatetimeValue, sizeof(DbDateTime)};
    case VT_BSTR:
        return {true, QEStringValue, (uint64_t{SysStringLen(v.bstrVal)} + 1) * sizeof(OLECHAR)};
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return {true, QEInterfacePtrValue, sizeof(IUnknown*)};
    case VT_DECIMAL:
        return {true, QEDecimalValue, sizeof(DECIMAL)};
    default:
        // VT_I8, VT_UI8, arrays, by-reference values and everything else.
        return {false, QEUnknownValue, 0};
    }
}

template <class T>
void write(void* buffer, const T& value) noexcept {
    std::memcpy(buffer, &value, sizeof(T));
}

// Writes the value of v (not nested, of a supported type other than VT_EMPTY and VT_NULL).
void writeValue(const VARIANT& v, void* buffer) noexcept {
    switch (v.vt) {
    case VT_I1:
    case VT_UI1:
        write(buffer, v.bVal);
        break;
    case VT_I2:
    case VT_UI2:
        write(buffer, v.uiVal);
        break;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_ERROR:
        write(buffer, v.ulVal);
        break;
    case VT_R4:
        write(buffer, double(v.fltVal)); // widened, not rounded
        break;
    case VT_R8:
        write(buffer, v.dblVal);
        break;
    case VT_CY:
        write(buffer, v.cyVal);
        break;
    case VT_BOOL:
        write(buffer, uint16_t(v.boolVal != 0 ? 1 : 0));
        break;
    case VT_DATE: {
        DbDateTime value{};
        DbDateTimeFromOleDate(&value, v.date);
        write(buffer, value);
        break;
    }
    case VT_BSTR: {
        const uint32_t length = SysStringLen(v.bstrVal);
        if (length > 0)
            std::memcpy(buffer, v.bstrVal, length * sizeof(OLECHAR));
        write(static_cast<unsigned char*>(buffer) + length * sizeof(OLECHAR), OLECHAR{0});
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        write(buffer, v.punkVal);
        if (v.punkVal != nullptr)
            v.punkVal->AddRef();
        break;
    case VT_DECIMAL: {
        DECIMAL decimal = v.decVal;
        decimal.wReserved = VT_DECIMAL;
        write(buffer, decimal);
        break;
    }
    default:
        break;
    }
}

} // namespace

DbResult ConvertVariantToBuffer(const VARIANT& v, void* buffer, uint32_t size, uint32_t& valueType,
                                bool& isNull) {
    valueType = QEUnknownValue;
    isNull = false;
    if (buffer == nullptr || size == 0)
        return DbErr_Unexpected;
    const VARIANT& value = resolved(v);
    const BufferForm form = bufferFormOf(value);
    if (!form.supported) {
        QE_ASSERT(false);
        return DbErr_ConversionFailed;
    }
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        isNull = true;
        return DbErr_NoError;
    }
    if (size < form.size)
        return DbErr_BufferTooSmall;
    writeValue(value, buffer);
    valueType = form.valueType;
    return DbErr_NoError;
}

DbResult ConvertVariantToValue(const VARIANT& v, void*& buffer, uint32_t& valueType) {
    buffer = nullptr;
    valueType = QEUnknownValue;
    const VARIANT& value = resolved(v);
    QE_ASSERT(value.vt != (VT_ARRAY | VT_VARIANT));
    if (value.vt == VT_EMPTY || value.vt == VT_NULL ||
        (value.vt == VT_BSTR && value.bstrVal == nullptr))
        return DbErr_NoError;
    const BufferForm form = bufferFormOf(value);
    if (!form.supported) {
        QE_ASSERT(false);
        return DbErr_ConversionFailed;
    }
    if (form.size > UINT32_MAX)
        return DbErr_OutOfMemory; // no buffer size of the interface holds it
    void* block = std::calloc(1, form.size);
    if (block == nullptr)
        return DbErr_OutOfMemory;
    bool isNull = false;
    const DbResult result =
        ConvertVariantToBuffer(value, block, uint32_t(form.size), valueType, isNull);
    if (result != DbErr_NoError) {
        std::free(block);
        return result;
    }
    buffer = block;
    return DbErr_NoError;
}
