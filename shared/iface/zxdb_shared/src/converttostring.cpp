// Source buffers to text: the text forms of numbers, Booleans, dates and times.
#include "convertsource.h"
#include "dbassert.h"
#include "textscratch.h"

#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include "nqlib/slocale.h"
#include "nqlib/swcharstringconv.h"
#include "win/oleauto.h"

#include <charconv>
#include <cmath>

namespace {

using namespace zxdb::convert;

// Writes an integer in decimal without any locale. The one-byte types come out as numbers too,
// because std::to_chars treats signed and unsigned char as integers.
template <class T>
void appendDigits(TextScratch& scratch, T value) {
    // The longest 64-bit texts, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room and its error code needs no test. It writes no terminator; end.ptr
    // marks the end.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    scratch.appendAscii(digits, end.ptr);
}

// The platform's text of a currency or decimal value.
DbResult appendPlatformText(TextScratch& scratch, HRESULT hr, BSTR text) {
    if (FAILED(hr))
        return hr == E_OUTOFMEMORY ? DbResult{DbErr_OutOfMemory} : DbResult{DbErr_ConversionFailed};
    scratch.append(std::u16string_view(text, SysStringLen(text)));
    SysFreeString(text);
    return DbErr_NoError;
}

// Appends the date part alone; the time fields of the value are not looked at.
void appendDate(TextScratch& scratch, const DbDateTime& value) {
    int16_t year = 0, month = 0, day = 0;
    GetDbDateYMD(&value, &year, &month, &day);
    scratch.append(NQLib500::SLocale::FormatDate(year, month, day));
}

// Appends hours, minutes and seconds; a fraction of a second does not reach the text.
void appendTime(TextScratch& scratch, const DbDateTime& value) {
    int32_t hour = 0, minute = 0, second = 0;
    GetDbTimeHMS(&value, &hour, &minute, &second);
    scratch.append(NQLib500::SLocale::FormatTime(hour, minute, second));
}

// Builds the text in the scratch and never sees the caller's buffer, so a failure halfway leaves
// no partial text there.
DbResult format(const void* source, uint32_t sourceType, TextScratch& scratch) {
    switch (textAsString(sourceType)) {
    case QEInt8sValue:
        appendDigits(scratch, read<int8_t>(source));
        return DbErr_NoError;
    case QEInt8uValue:
        appendDigits(scratch, read<uint8_t>(source));
        return DbErr_NoError;
    case QEInt16sValue:
        appendDigits(scratch, read<int16_t>(source));
        return DbErr_NoError;
    case QEInt16uValue:
        appendDigits(scratch, read<uint16_t>(source));
        return DbErr_NoError;
    case QEInt32sValue:
        appendDigits(scratch, read<int32_t>(source));
        return DbErr_NoError;
    case QEInt32uValue:
        appendDigits(scratch, read<uint32_t>(source));
        return DbErr_NoError;
    case QEInt64sValue:
        appendDigits(scratch, read<int64_t>(source));
        return DbErr_NoError;
    // Pointers and interfaces are read as 64-bit values and print as unsigned decimal numbers.
    case QEInt64uValue:
    case QEPointerValue:
    case QEInterfacePtrValue:
        appendDigits(scratch, read<uint64_t>(source));
        return DbErr_NoError;
    // A Boolean is 16 bits wide and any nonzero pattern gives "1", so 0xFFFF and 1 have the same
    // text.
    case QEBooleanValue:
        scratch.append(read<uint16_t>(source) != 0 ? u"1" : u"0");
        return DbErr_NoError;
    case QENumberValue: {
        const double number = read<double>(source);
        // The magnitude lets one range serve both signs: -1e75 passes and 1e-80 is refused. Zero
        // lies below the range and is let through by its own test.
        const double magnitude = std::fabs(number);
        // NaN fails both comparisons of the range test and is refused with it.
        if (number != 0 && !(magnitude >= 1e-75 && magnitude <= 1e75))
            return DbErr_ConversionFailed;
        scratch.append(NQLib500::SWCharStringConv::fromDouble(number));
        return DbErr_NoError;
    }
    case QECurrencyValue: {
        // Starts as null so that a failed call leaves nothing to free.
        BSTR text = nullptr;
        const HRESULT hr = VarBstrFromCy(read<CY>(source), 0, 0, &text);
        return appendPlatformText(scratch, hr, text);
    }
    case QEDecimalValue: {
        const DECIMAL decimal = read<DECIMAL>(source);
        BSTR text = nullptr;
        const HRESULT hr = VarBstrFromDec(&decimal, 0, 0, &text);
        return appendPlatformText(scratch, hr, text);
    }
    case QEDateValue:
        appendDate(scratch, read<DbDateTime>(source));
        return DbErr_NoError;
    case QETimeValue:
        appendTime(scratch, read<DbDateTime>(source));
        return DbErr_NoError;
    // Date and time come from a single read of the source and are joined by one space.
    case QEDatetimeValue: {
        const DbDateTime value = read<DbDateTime>(source);
        appendDate(scratch, value);
        scratch.append(u" ");
        appendTime(scratch, value);
        return DbErr_NoError;
    }
    case QEStringValue:
        // Text is copied, never formatted.
        ZXDB_REPORT("false", kSource);
        return DbErr_Unexpected;
    case QEBlobValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}

} // namespace

// Checks both buffers, formats into a scratch, and copies to the destination only once the whole
// text is ready. Text sources are refused by format; DbConvertValue copies those itself.
extern "C" DbResult ConvertToString(const void* source, uint32_t sourceType, DbChar* destination,
                                    uint32_t destinationSize) {
    if (source == nullptr)
        return DbErr_InvalidArgument;
    if (const DbResult usable = textDestinationUsable(destination, destinationSize);
        usable != DbErr_NoError)
        return usable;
    TextScratch scratch;
    // destinationSize counts bytes while the copy below takes units, hence the division: 128 bytes
    // are 64 units of two bytes.
    const DbResult result = format(source, sourceType, scratch);
    if (result == DbErr_NoError)
        CopyStringBounded(destination, destinationSize / sizeof(DbChar), scratch.text());
    return result;
}
