/*
 * Writes a fake cell in the forms a caller can ask for: a raw buffer, a client buffer of limited
 * size, a VARIANT, a global memory block, or a DbValue with allocated content. The cell's value
 * type selects both the member that is read and the width that is written. cellBufferSize and
 * writeCell belong together: the first gives the room that the second needs.
 */
#include "valuewriter.h"

#include "valuelayout.h"

#include "win/globalmem.h"
#include "win/oleauto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zxfake {

namespace {

// The type of the argument sets how many bytes are written, so the casts at the calls matter. The
// copy also works for unaligned buffers.
template <class T>
void put(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

// Copies no more than one DECIMAL; if the cell has fewer bytes, the rest stays zero.
DECIMAL decimalOf(const FakeCell& cell) {
    DECIMAL value{};
    std::memcpy(&value, cell.bytes.data(), std::min(cell.bytes.size(), sizeof value));
    value.wReserved = VT_DECIMAL;
    return value;
}

double decimalToDouble(const DECIMAL& value) {
    // Hi32 counts units of 2^64 above Lo64. With Lo64 12345 and scale 2 the result is 123.45;
    // digits beyond a double's precision are lost.
    double magnitude = double(value.Hi32) * 18446744073709551616.0 + double(value.Lo64);
    magnitude /= std::pow(10.0, value.scale);
    return value.sign & DECIMAL_NEG ? -magnitude : magnitude;
}

// Whole days are counted from the OLE day zero and the time is added as a fraction of a day, so
// noon adds 0.5. A missing date counts as day zero, a missing time as midnight.
double oleDate(const DbDateTime& value) {
    double date = value.julianDay == DbDateTime_NoDate
                      ? 0.0
                      : double(value.julianDay - DbDateTime_DayOfOleDateZero);
    if (value.seconds != DbDateTime_NoTime)
        date += double(value.seconds) / double(DbDateTime_SecondsPerDay);
    return date;
}

} // namespace

// Text includes its terminator, so three characters need room for four. Types without a fixed
// size, such as blobs, give 0.
size_t cellBufferSize(const FakeCell& cell) {
    if (isTextType(cell.valueType))
        return (cell.text.size() + 1) * sizeof(DbChar);
    return fixedScalarSize(cell.valueType);
}

void writeCell(const FakeCell& cell, void* buffer) {
    switch (cell.valueType) {
    case QEInt8sValue:
    case QEInt8uValue:
        // Signed and unsigned types can share a branch because the low bits are the same: -1 is
        // stored as 0xFF and reads back as -1 through a signed type.
        put(buffer, uint8_t(cell.integer));
        break;
    case QEInt16sValue:
    case QEInt16uValue:
    case QEBooleanValue:
        put(buffer, uint16_t(cell.integer));
        break;
    case QEInt32sValue:
    case QEInt32uValue:
        put(buffer, uint32_t(cell.integer));
        break;
    case QENumberValue:
        put(buffer, cell.number);
        break;
    case QECurrencyValue:
    case QEInt64sValue:
    case QEInt64uValue:
        put(buffer, cell.integer);
        break;
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        put(buffer, cell.dateTime);
        break;
    case QEDecimalValue:
        put(buffer, decimalOf(cell));
        break;
    case QEStringValue:
    case QEMemoValue:
        std::memcpy(buffer, cell.text.c_str(), cellBufferSize(cell));
        break;
    default:
        break;
    }
}

// The client form differs from writeCell: dates and times are bare 4-byte numbers, a date-time is
// the two in a row, and doubles, currency, decimals and 64-bit integers become doubles holding a
// hundred times the value. A currency cell of 12345, meaning 1.2345, is written as about 123.45.
void writeClientCell(const FakeCell& cell, void* buffer, int32_t size) {
    if (!buffer || size <= 0)
        return;
    const size_t room = size_t(size);
    unsigned char scratch[sizeof(DbDateTime) + sizeof(DECIMAL)] = {};
    size_t bytes = 0;
    switch (cell.valueType) {
    case QEDateValue:
        put(scratch, uint32_t(cell.dateTime.julianDay));
        bytes = 4;
        break;
    case QETimeValue:
        put(scratch, uint32_t(cell.dateTime.seconds));
        bytes = 4;
        break;
    case QEDatetimeValue:
        put(scratch, uint32_t(cell.dateTime.julianDay));
        put(scratch + 4, uint32_t(cell.dateTime.seconds));
        bytes = 8;
        break;
    case QENumberValue:
        put(scratch, cell.number * 100.0);
        bytes = 8;
        break;
    case QECurrencyValue:
        put(scratch, double(cell.integer) / 10000.0 * 100.0);
        bytes = 8;
        break;
    case QEDecimalValue:
        put(scratch, decimalToDouble(decimalOf(cell)) * 100.0);
        bytes = 8;
        break;
    case QEInt64sValue:
        put(scratch, double(cell.integer) * 100.0);
        bytes = 8;
        break;
    case QEInt64uValue:
        // Without the cast to unsigned, values of 2^63 and above would turn into negative doubles.
        put(scratch, double(uint64_t(cell.integer)) * 100.0);
        bytes = 8;
        break;
    case QEStringValue:
    case QEMemoValue: {
        if (room < sizeof(DbChar))
            return;
        // Text is cut to leave room for the terminator: 6 bytes hold two characters and the zero.
        // The check above keeps the subtraction from wrapping when not even one unit fits.
        const size_t units = std::min(cell.text.size(), room / sizeof(DbChar) - 1);
        std::memcpy(buffer, cell.text.data(), units * sizeof(DbChar));
        static_cast<DbChar*>(buffer)[units] = 0;
        return;
    }
    default:
        bytes = fixedScalarSize(cell.valueType);
        if (bytes > sizeof scratch)
            return;
        writeCell(cell, scratch);
        break;
    }
    // Values are built whole in scratch and then cut to the room given, so a short buffer receives
    // only the leading bytes and is never overrun.
    std::memcpy(buffer, scratch, std::min(bytes, room));
}

// Clearing first means that a type without a VARIANT form returns false with out left as VT_EMPTY.
// For text, the receiver owns the new BSTR.
bool writeVariant(const FakeCell& cell, VARIANT* out) {
    std::memset(static_cast<void*>(out), 0, sizeof *out); // VT_EMPTY
    if (cell.isNull) {
        out->vt = VT_NULL;
        return true;
    }
    switch (cell.valueType) {
    case QEInt8sValue:
        out->vt = VT_I1;
        out->cVal = CHAR(cell.integer);
        return true;
    case QEInt8uValue:
        out->vt = VT_UI1;
        out->bVal = BYTE(cell.integer);
        return true;
    case QEInt16sValue:
        out->vt = VT_I2;
        out->iVal = SHORT(cell.integer);
        return true;
    case QEInt16uValue:
        out->vt = VT_UI2;
        out->uiVal = USHORT(cell.integer);
        return true;
    case QEInt32sValue:
        out->vt = VT_I4;
        out->lVal = LONG(cell.integer);
        return true;
    case QEInt32uValue:
        out->vt = VT_UI4;
        out->ulVal = ULONG(cell.integer);
        return true;
    case QEInt64sValue:
        out->vt = VT_I8;
        out->llVal = cell.integer;
        return true;
    case QEInt64uValue:
        out->vt = VT_UI8;
        out->ullVal = ULONGLONG(cell.integer);
        return true;
    case QENumberValue:
        out->vt = VT_R8;
        out->dblVal = cell.number;
        return true;
    case QECurrencyValue:
        out->vt = VT_CY;
        out->cyVal.int64 = cell.integer;
        return true;
    case QEBooleanValue:
        out->vt = VT_BOOL;
        // VARIANT_TRUE is -1, so the cell's 1 has to be translated, not copied.
        out->boolVal = cell.integer == 1 ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        out->vt = VT_DATE;
        out->date = oleDate(cell.dateTime);
        return true;
    case QEStringValue:
    case QEMemoValue:
        out->vt = VT_BSTR;
        // The length is passed explicitly, so zeros inside the text are kept.
        out->bstrVal = SysAllocStringLen(cell.text.data(), UINT(cell.text.size()));
        return true;
    case QEDecimalValue:
        out->decVal = decimalOf(cell);
        // decVal overlays the whole VARIANT, including vt, so the type has to be set after it.
        out->vt = VT_DECIMAL;
        return true;
    default:
        return false;
    }
}

HGLOBAL blobOf(const FakeCell& cell) {
    HGLOBAL blob = GlobalAlloc(GMEM_MOVEABLE, cell.bytes.size());
    if (blob && !cell.bytes.empty()) {
        // A movable block is known by its handle; its address is valid only between lock and
        // unlock. The caller receives the handle and owns the block.
        std::memcpy(GlobalLock(blob), cell.bytes.data(), cell.bytes.size());
        GlobalUnlock(blob);
    }
    return blob;
}

void writeOutputValue(const FakeCell& cell, DbValue* out) {
    *out = DbValue{sizeof(DbValue), DbValueKind_None, cell.valueType, 0, nullptr};
    if (cell.isNull)
        return;
    size_t bytes = cellBufferSize(cell);
    if (bytes == 0)
        return;
    out->content = std::malloc(bytes);
    if (!out->content)
        return;
    writeCell(cell, out->content);
    // The kind is set last, so a null cell, a type without a buffer size or a failed allocation
    // leaves a value of kind None with no content. Otherwise the receiver owns content, which
    // comes from malloc.
    out->kind = DbValueKind_Scalar;
}

} // namespace zxfake
