// The layout of a value buffer by value type: what a buffer of that type holds and how large it
// is when its size is fixed.
#ifndef ZXDB_SHARED_SRC_VALUEBUFFER_H
#define ZXDB_SHARED_SRC_VALUEBUFFER_H

#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>

namespace zxdb {

enum class BufferKind {
    None,      // the type has no buffer layout
    Fixed,     // plain bytes of a fixed size
    Text,      // zero-terminated UTF-16
    Blob,      // 8 bytes holding an HGLOBAL that owns the bytes
    Pointer,   // 8 bytes holding a pointer the buffer does not own
    Interface, // 8 bytes holding an interface pointer with one reference
};

struct BufferLayout {
    BufferKind kind;
    uint32_t size; // 0 for text and for types without a layout
};

constexpr BufferLayout bufferLayout(uint32_t valueType) {
    switch (valueType) {
    case QEInt8sValue:
    case QEInt8uValue:
        return {BufferKind::Fixed, 1};
    case QEInt16sValue:
    case QEInt16uValue:
    case QEBooleanValue:
        return {BufferKind::Fixed, 2};
    case QEInt32sValue:
    case QEInt32uValue:
        return {BufferKind::Fixed, 4};
    case QENumberValue:
    case QECurrencyValue:
    case QEInt64sValue:
    case QEInt64uValue:
        return {BufferKind::Fixed, 8};
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        return {BufferKind::Fixed, 12};
    case QEDecimalValue:
        return {BufferKind::Fixed, 16};
    case QEStringValue:
    case QEMemoValue:
        return {BufferKind::Text, 0};
    case QEBlobValue:
        return {BufferKind::Blob, 8};
    case QEPointerValue:
        return {BufferKind::Pointer, 8};
    case QEInterfacePtrValue:
        return {BufferKind::Interface, 8};
    default:
        return {BufferKind::None, 0};
    }
}

constexpr BufferKind bufferKind(uint32_t valueType) {
    return bufferLayout(valueType).kind;
}

} // namespace zxdb

#endif
