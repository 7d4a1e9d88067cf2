// Source buffers to integer and Boolean destinations, checked against the destination's range.
#include "convertsource.h"
#include "dbassert.h"
#include "decimalforms.h"

#include "zxdb_shared/zxdb_dbconvert.h"

#include "nqlib/swcharstringconv.h"

#include <cmath>
#include <limits>

namespace {

using zxdb::convert::Wide;

// An integer destination: its range, and how a number within it is stored.
struct IntegerTarget {
    Wide min;
    Wide max;
    void (*store)(void* destination, Wide value);
};

template <class T>
constexpr IntegerTarget targetOf() {
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
            [](void* destination, Wide value) { zxdb::convert::write(destination, T(value)); }};
}

// Null for a type that is not an integer destination.
const IntegerTarget* integerTarget(uint32_t valueType) {
    static constexpr IntegerTarget int8s = targetOf<int8_t>(), int8u = targetOf<uint8_t>(),
                                   int16s = targetOf<int16_t>(), int16u = targetOf<uint16_t>(),
                                   int32s = targetOf<int32_t>(), int32u = targetOf<uint32_t>(),
                                   int64s = targetOf<int64_t>(), int64u = targetOf<uint64_t>();
    switch (valueType) {
    case QEInt8sValue:
        return &int8s;
    case QEInt8uValue:
        return &int8u;
    case QEInt16sValue:
        return &int16s;
    case QEInt16uValue:
        return &int16u;
    case QEInt32sValue:
        return &int32s;
    case QEInt32uValue:
        return &int32u;
    case QEInt64sValue:
        return &int64s;
    case QEInt64uValue:
        return &int64u;
    default:
        return nullptr;
    }
}

// Text read by the locale-neutral integer parse; numbers above the signed range read as
// unsigned ones.
bool parseInteger(std::u16string_view text, Wide& value) {
    int64_t signedValue = 0;
    if (NQLib500::SWCharStringConv::toInt64(text, signedValue)) {
        value = signedValue;
        return true;
    }
    uint64_t unsignedValue = 0;
    if (NQLib500::SWCharStringConv::toUInt64(text, unsignedValue)) {
        value = unsignedValue;
        return true;
    }
    return false;
}

// The number the source reads as, for an integer destination.
DbResult integerOf(const void* source, uint32_t sourceType, Wide& value) {
    using namespace zxdb::convert;
    if (wholeNumberOf(source, sourceType, value)) {
        if (sourceType == QEBooleanValue)
            value = value != 0 ? 1 : 0;
        return DbErr_NoError;
    }
    switch (textAsString(sourceType)) {
    case QENumberValue: {
        const double number = read<double>(source);
        if (!fitsWide(number))
            return DbErr_ConversionFailed; // NaN, infinities and numbers beyond 64 bits
        value = Wide(std::trunc(number));
        return DbErr_NoError;
    }
    case QECurrencyValue:
        value = read<CY>(source).int64 / 10000;
        return DbErr_NoError;
    case QEStringValue:
        return parseInteger(textOf(source), value) ? DbErr_NoError : DbErr_ConversionFailed;
    case QEDecimalValue:
        // A decimal whose integer part does not fit 64 bits does not fit any destination.
        return decimalIntegerPart(read<DECIMAL>(source), value) ? DbErr_NoError
                                                                : DbErr_ConversionFailed;
    case QEBlobValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}

} // namespace

extern "C" DbResult ConvertToInteger(const void* source, uint32_t sourceType, void* destination,
                                     uint32_t destinationType) {
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    const IntegerTarget* target = integerTarget(destinationType);
    if (target == nullptr && destinationType != QEBooleanValue) {
        ZXDB_REPORT("false", zxdb::convert::kSource);
        return DbErr_ConversionFailed;
    }
    Wide value = 0;
    if (const DbResult result = integerOf(source, sourceType, value); result != DbErr_NoError)
        return result;
    if (target == nullptr) {
        zxdb::convert::write(destination, uint16_t(value != 0 ? 1 : 0));
        return DbErr_NoError;
    }
    if (value < target->min || value > target->max)
        return DbErr_ConversionFailed;
    target->store(destination, value);
    return DbErr_NoError;
}
