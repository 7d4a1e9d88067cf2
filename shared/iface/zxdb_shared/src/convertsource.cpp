// Reading the whole number a source buffer holds, for the value converters.
#include "convertsource.h"

namespace zxdb::convert {

// Reads the buffer with the width and signedness of its type and widens the result, so the byte
// 0xFF gives -1 as QEInt8sValue but 255 as QEInt8uValue. On false, value is left untouched;
// ConvertToCurrency then goes on to its own cases.
bool wholeNumberOf(const void* source, uint32_t sourceType, Wide& value) {
    switch (sourceType) {
    case QEInt8sValue:
        value = read<int8_t>(source);
        return true;
    case QEInt8uValue:
        value = read<uint8_t>(source);
        return true;
    case QEInt16sValue:
        value = read<int16_t>(source);
        return true;
    case QEInt16uValue:
    // Read unsigned: a Boolean word of 0xFFFF gives 65535, not -1.
    case QEBooleanValue:
        value = read<uint16_t>(source);
        return true;
    case QEInt32sValue:
        value = read<int32_t>(source);
        return true;
    case QEInt32uValue:
        value = read<uint32_t>(source);
        return true;
    case QEDateValue:
    case QEDatetimeValue:
        // The time of a date-time is dropped here.
        value = read<DbDateTime>(source).julianDay;
        return true;
    case QETimeValue:
        value = read<DbDateTime>(source).seconds;
        return true;
    case QEInt64sValue:
    case QEPointerValue:
    case QEInterfacePtrValue:
        value = read<int64_t>(source);
        return true;
    case QEInt64uValue:
        value = read<uint64_t>(source);
        return true;
    default:
        return false;
    }
}

} // namespace zxdb::convert
