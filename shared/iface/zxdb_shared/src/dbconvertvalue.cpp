// The general value converter: a scalar value buffer of one value type into a buffer of another.
#include "convertsource.h"
#include "dbassert.h"
#include "valuebuffer.h"
#include "widenedtext.h"

#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

namespace {

using namespace zxdb::convert;

// Reads the source into a local of the destination's type, then stores it: the destination
// need not be aligned.
template <class T, DbResult (*Reader)(const void*, uint32_t, T*)>
DbResult through(const void* source, uint32_t sourceType, void* destination) {
    // The destination is written only after the reader succeeds, so a failed conversion leaves it
    // as it was.
    T value{};
    const DbResult result = Reader(source, sourceType, &value);
    if (result == DbErr_NoError)
        write(destination, value);
    return result;
}

// Reads a full date and time, then blanks the time part. This happens on failure too, which does
// no harm because through() passes a local and drops it.
DbResult toDate(const void* source, uint32_t sourceType, DbDateTime* destination) {
    const DbResult result = ConvertToDateTime(source, sourceType, destination);
    destination->seconds = DbDateTime_NoTime;
    destination->nanoseconds = 0;
    return result;
}

// Picks the converter by destination type; each converter then sorts out the source type itself.
// destinationSize matters only to text, as DbConvertValue has already checked the room for
// fixed-size types.
DbResult convertDifferent(const void* source, uint32_t sourceType, void* destination,
                          uint32_t destinationType, uint32_t destinationSize) {
    switch (destinationType) {
    case QEInt8sValue:
    case QEInt8uValue:
    case QEInt16sValue:
    case QEInt16uValue:
    case QEInt32sValue:
    case QEInt32uValue:
    case QEBooleanValue:
    case QEInt64sValue:
    case QEInt64uValue:
        // Needs no local from through(): ConvertToInteger does its own range check and stores by
        // write() only on success.
        return ConvertToInteger(source, sourceType, destination, destinationType);
    case QENumberValue:
        return through<double, ConvertToDouble>(source, sourceType, destination);
    case QECurrencyValue:
        return through<CY, ConvertToCurrency>(source, sourceType, destination);
    case QEDateValue:
        return through<DbDateTime, toDate>(source, sourceType, destination);
    case QETimeValue:
        return through<DbDateTime, ConvertToTime>(source, sourceType, destination);
    case QEDatetimeValue:
        return through<DbDateTime, ConvertToDateTime>(source, sourceType, destination);
    case QEDecimalValue:
        return through<DECIMAL, ConvertToDecimal>(source, sourceType, destination);
    case QEStringValue:
        return ConvertToString(source, sourceType, static_cast<DbChar*>(destination),
                               destinationSize);
    default:
        // Pointers and interfaces are made from nothing but themselves.
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}

} // namespace

// Works in three steps: check the destination, bring a text source into aligned wide form, then
// convert or copy. The order matters, since the later steps rely on the size and alignment settled
// before them.
extern "C" DbResult DbConvertValue(const void* source, uint32_t sourceType, uint32_t flags,
                                   void* destination, uint32_t destinationType,
                                   uint32_t destinationSize) {
    if (source == nullptr || destinationType == QEBlobValue || destinationType == QEUnknownValue) {
        ZXDB_REPORT("false", kSource);
        return DbErr_InvalidArgument;
    }
    // All text types fold into QEStringValue here, so text of one kind into text of another counts
    // as the same type and is copied rather than formatted.
    const uint32_t from = textAsString(sourceType);
    const uint32_t to = textAsString(destinationType);
    const zxdb::BufferLayout layout = zxdb::bufferLayout(to);
    if (layout.kind == zxdb::BufferKind::None) {
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
    // Text may be of various lengths, so its buffer has a test of its own; other types need at
    // least their fixed layout size.
    if (layout.kind == zxdb::BufferKind::Text) {
        if (const DbResult usable = textDestinationUsable(destination, destinationSize);
            usable != DbErr_NoError)
            return usable;
    } else if (destination == nullptr) {
        return DbErr_InvalidArgument;
    } else if (destinationSize < layout.size) {
        return DbErr_BufferTooSmall;
    }

    // Declared outside the block below because source may point into it until the final copy is
    // done.
    WidenedText widened;
    // The multibyte flag counts only for text sources; for a number it is ignored.
    if (from == QEStringValue &&
        ((flags & DbConvert_MultiByteSource) != 0 || !isTextAligned(source))) {
        const DbResult result = (flags & DbConvert_MultiByteSource) != 0
                                    ? widened.widen(static_cast<const char*>(source))
                                    : widened.align(source);
        if (result != DbErr_NoError)
            return result;
        source = widened.text();
    }

    // Equal types skip the converters. This is also the one way for pointers and interfaces to get
    // through, as convertDifferent refuses them as destinations.
    if (from != to)
        return convertDifferent(source, from, destination, to, destinationSize);
    if (layout.kind == zxdb::BufferKind::Text)
        CopyStringBounded(static_cast<DbChar*>(destination), destinationSize / sizeof(DbChar),
                          static_cast<const DbChar*>(source));
    else
        StoreDbValueBuffer(source, destination, destinationSize, to);
    return DbErr_NoError;
}
