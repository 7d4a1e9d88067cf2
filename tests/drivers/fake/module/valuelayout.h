// Sizes of the value buffers by value type.
#ifndef ZXDB_FAKE_VALUELAYOUT_H
#define ZXDB_FAKE_VALUELAYOUT_H

#include "zxdb_shared/zxdb_driver.h"

#include <cstddef>

namespace zxfake {

// Bytes of a fixed-size scalar buffer; 0 for text (11, 13), blobs (14) and types without one.
constexpr size_t fixedScalarSize(uint32_t valueType) {
    switch (valueType) {
    case QEInt8sValue:
    case QEInt8uValue:
        return 1;
    case QEInt16sValue:
    case QEInt16uValue:
    case QEBooleanValue:
        return 2;
    case QEInt32sValue:
    case QEInt32uValue:
        return 4;
    case QENumberValue:
    case QECurrencyValue:
    case QEInt64sValue:
    case QEInt64uValue:
    case QEPointerValue:
    case QEInterfacePtrValue:
        return 8;
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        return sizeof(DbDateTime);
    case QEDecimalValue:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

constexpr bool isTextType(uint32_t valueType) {
    return valueType == QEStringValue || valueType == QEMemoValue;
}

} // namespace zxfake

#endif
