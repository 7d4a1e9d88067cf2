/*
 * Turns one VARIANT into the bytes a client buffer expects for its value type.
 * CopyValueToClientBuffer settles null values, takes a private copy and hands it to writeValue,
 * which picks the layout. The helpers change that copy in place, so the caller's value stays as it
 * was. Conversion comes before any write, so a failed one leaves the buffer untouched. A buffer
 * size that differs from the layout is only reported; the limits in writeBytes and writeText keep
 * the write inside the buffer.
 */
#include "copyvaluetoclientbuffer.h"

#include "oledateparts.h"
#include "qeassert.h"
#include "qevaluetypes.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_dates.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The buffer sizes the layouts expect are checked under this source name.
constexpr const char* kSourceFile = "QERowsetColumn";
constexpr uint32_t kNumberSize = sizeof(double);
constexpr uint32_t kBooleanSize = sizeof(uint16_t);
constexpr uint32_t kDateTimeSize = sizeof(DbDateTime);
// The largest currency whose count of ten-thousandths can still be multiplied by 100.
constexpr int64_t kLargestCurrencyTimes100 = 92233720368547758;

// A false condition is reported but not returned, so the callers carry on and must limit their
// writes themselves.
void assertSize(bool holds, int32_t line, const char* expression) noexcept {
    if (!holds && g_AssertionsEnabled.load(std::memory_order_relaxed))
        AssertToLog(kSourceFile, line, expression);
}

// The leading bytes of the value that fit the buffer.
void writeBytes(void* buffer, uint32_t size, const void* value, uint32_t valueSize) noexcept {
    std::memcpy(buffer, value, std::min(size, valueSize));
}

// The copy changed to the VARTYPE, in place.
HRESULT change(VARIANT& copy, VARTYPE vt) noexcept {
    // The copy is both source and destination, which VariantChangeType allows; a value already of
    // the right type skips the call.
    return copy.vt == vt ? S_OK : VariantChangeType(&copy, &copy, 0, vt);
}

// The value times 100 as a double, computed so that exact decimals stay exact.
HRESULT timesHundred(VARIANT& copy, double& result) noexcept {
    double factor = 100.0;
    if (copy.vt == VT_DECIMAL) {
        // Lowering the scale multiplies the digits by ten per step without rounding.
        const BYTE lowered = std::min<BYTE>(copy.decVal.scale, 2);
        // 12.345 is 12345 with scale 3: the scale drops to 1, which reads as 1234.5, and the
        // factor is 1. 12.5 is 125 with scale 1: the scale drops to 0, which reads as 125, and the
        // factor 10 gives 1250.
        copy.decVal.scale = BYTE(copy.decVal.scale - lowered);
        factor = lowered == 2 ? 1.0 : lowered == 1 ? 10.0 : 100.0;
    } else if (copy.vt == VT_CY && copy.cyVal.int64 <= kLargestCurrencyTimes100 &&
               copy.cyVal.int64 >= -kLargestCurrencyTimes100) {
        // A currency counts ten-thousandths, so 1.23 is stored as 12300 and becomes 1230000, which
        // reads as 123. Beyond the limit the product would overflow 64 bits, so the factor stays
        // 100 and the multiplication is done in double.
        copy.cyVal.int64 *= 100;
        factor = 1.0;
    }
    const HRESULT hr = change(copy, VT_R8);
    if (FAILED(hr))
        return hr;
    result = copy.dblVal * factor;
    return S_OK;
}

// A driver date-time carried in a decimal: day, seconds, nanoseconds.
bool isDecimalCarrier(const VARIANT& copy) noexcept {
    // For a date or time type any decimal is taken as a carrier; the sign and scale are checked
    // but do not decide.
    if (copy.vt != VT_DECIMAL)
        return false;
    assertSize(copy.decVal.signscale == 0, __LINE__, "VV_SIGNSCALE(VV_DECIMAL(vtValue),scale) == 0");
    return true;
}

// The date or time parts of the buffer type, from a decimal carrier or from the date.
HRESULT dateTimeParts(VARIANT& copy, QEValueTypeEnum type, DbDateTime& parts) noexcept {
    if (isDecimalCarrier(copy)) {
        const int32_t day = int32_t(copy.decVal.Hi32);
        const int32_t seconds = int32_t(copy.decVal.Mid32);
        // A time alone puts its seconds in the first member, where a date has its day. The
        // carrier's nanoseconds are not read, so the third member is 0.
        parts = type == QEDateValue   ? DbDateTime{day, 0, 0}
                : type == QETimeValue ? DbDateTime{seconds, 0, 0}
                                      : DbDateTime{day, seconds, 0};
        return S_OK;
    }
    const HRESULT hr = change(copy, VT_DATE);
    if (FAILED(hr))
        return hr;
    // The date and time cases fill only the first member, so the second keeps the no-time mark set
    // here; 01:00:00 gives 3600 followed by that mark.
    parts = DbDateTime{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    uint32_t milliseconds = 0;
    switch (type) {
    case QEDateValue:
        parts.julianDay = OleDateToJulianDay(copy.date);
        break;
    case QETimeValue:
        parts.julianDay = OleDateToSeconds(copy.date);
        break;
    default:
        // The milliseconds are received because the function returns them, but they are not
        // stored: the buffer holds whole seconds.
        OleDateToDbDateTimeParts(copy.date, parts.julianDay, parts.seconds, milliseconds);
        break;
    }
    return S_OK;
}

// Text cut to size / 2 - 1 characters and terminated. A null text is a null value.
HRESULT writeText(VARIANT& copy, unsigned char* buffer, uint32_t size, bool& nullFlag) {
    assertSize(size > 0, __LINE__, "destBufferSize > 0");
    // Not even the terminator fits.
    if (size < sizeof(char16_t))
        return E_INVALIDARG;
    if (copy.vt != VT_BSTR) {
        // Dates get the fixed text form here because the text VariantChangeType makes of a date
        // depends on the locale.
        if (copy.vt == VT_DATE) {
            const NQLib500::SWCharString text = FormatOleDateText(copy.date);
            BSTR formatted = SysAllocStringLen(text.data(), UINT(text.length()));
            if (!formatted)
                return E_OUTOFMEMORY;
            // The copy is cleared only after the new text exists, so a failed allocation leaves it
            // intact.
            VariantClear(&copy);
            copy.vt = VT_BSTR;
            copy.bstrVal = formatted;
        } else {
            const HRESULT hr = change(copy, VT_BSTR);
            if (FAILED(hr))
                return hr;
        }
    }
    if (!copy.bstrVal) {
        nullFlag = true;
        return S_OK;
    }
    const uint32_t characters = size / sizeof(char16_t);
    // With size 10 there is room for 5 characters: "abcdefg" copies 5 and the last is overwritten
    // by the zero, leaving "abcd". "ab" copies 3 with its own terminator, and the zero also goes
    // into the last position; what lies between is left as it was.
    const uint32_t copied = std::min(SysStringLen(copy.bstrVal) + 1, characters);
    std::memcpy(buffer, copy.bstrVal, copied * sizeof(char16_t));
    const char16_t zero = 0;
    std::memcpy(buffer + (characters - 1) * sizeof(char16_t), &zero, sizeof zero);
    return S_OK;
}

HRESULT writeValue(VARIANT& copy, unsigned char* buffer, QEValueTypeEnum type, uint32_t size,
                   bool& nullFlag) {
    switch (type) {
    case QEInt8sValue:
    case QEInt8uValue:
    case QEInt16sValue:
    case QEInt16uValue:
    case QEInt32sValue:
    case QEInt32uValue: {
        // The comparisons rely on the integer types being numbered in order of width.
        const uint32_t expected = type <= QEInt8uValue ? 1 : type <= QEInt16uValue ? 2 : 4;
        assertSize(size == expected, __LINE__,
                   expected == 1   ? "destBufferSize == 1"
                   : expected == 2 ? "destBufferSize == 2"
                                   : "destBufferSize == 4");
        // Changing to the exact type makes a value out of range fail, such as 300 for an 8-bit
        // integer, instead of losing its high bytes.
        const HRESULT hr = change(copy, QEValueTypeToVarType(type));
        if (FAILED(hr))
            return hr;
        // The integers of every width begin at the same address, low byte first.
        writeBytes(buffer, size, &copy.bVal, expected);
        return S_OK;
    }
    case QENumberValue:
    case QECurrencyValue:
    case QEDecimalValue:
    case QEInt64sValue:
    case QEInt64uValue: {
        if (type == QECurrencyValue)
            assertSize(size == kNumberSize, __LINE__, "destBufferSize == sizeof (DbCurrency)");
        else
            assertSize(size == kNumberSize, __LINE__, "destBufferSize == sizeof (DbNumber)");
        // 64-bit integers take this path too, so 5 goes out as the double 500.
        double number = 0;
        const HRESULT hr = timesHundred(copy, number);
        if (FAILED(hr))
            return hr;
        writeBytes(buffer, size, &number, kNumberSize);
        return S_OK;
    }
    case QEBooleanValue: {
        assertSize(size == kBooleanSize, __LINE__, "destBufferSize == sizeof (DbBoolean)");
        const HRESULT hr = change(copy, VT_BOOL);
        if (FAILED(hr))
            return hr;
        // VARIANT_TRUE is -1, so the flag is brought to 1 before it is written.
        const uint16_t flag = copy.boolVal != 0 ? 1 : 0;
        writeBytes(buffer, size, &flag, kBooleanSize);
        return S_OK;
    }
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue: {
        assertSize(size == kDateTimeSize, __LINE__, "destBufferSize == sizeof (DbDateTime)");
        DbDateTime parts{};
        const HRESULT hr = dateTimeParts(copy, type, parts);
        if (FAILED(hr))
            return hr;
        writeBytes(buffer, size, &parts, kDateTimeSize);
        return S_OK;
    }
    case QEStringValue:
        return writeText(copy, buffer, size, nullFlag);
    default:
        QE_ASSERT(false);
        return S_OK;
    }
}

} // namespace

HRESULT CopyValueToClientBuffer(const VARIANT* value, void* buffer, QEValueTypeEnum type,
                                uint32_t size, bool& nullFlag) noexcept {
    if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL) {
        nullFlag = true;
        return S_OK;
    }
    nullFlag = false;
    // Only a value that has to be written needs a buffer; a null value has already returned S_OK
    // without one.
    HRESULT hr = buffer ? S_OK : E_POINTER;
    VARIANT copy;
    VariantInit(&copy);
    if (SUCCEEDED(hr))
        hr = VariantCopyInd(&copy, value);
    if (SUCCEEDED(hr)) {
        try {
            hr = writeValue(copy, static_cast<unsigned char*>(buffer), type, size, nullFlag);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    VariantClear(&copy);
    if (FAILED(hr))
        nullFlag = true;
    return hr;
}
