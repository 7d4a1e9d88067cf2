/*
 * Copies a scripted value so that it outlives the test's buffers; null text becomes empty, and
 * bytes need both a pointer and a count.
 */
#include "fakecell.h"

namespace zxfake {

FakeCell::FakeCell(const ZxFakeValue& value)
    : valueType(value.valueType), isNull(value.isNull != 0), integer(value.integer),
      number(value.number), text(value.text ? value.text : u""), dateTime(value.dateTime) {
    if (value.bytes && value.byteCount) {
        const auto* first = static_cast<const uint8_t*>(value.bytes);
        bytes.assign(first, first + value.byteCount);
    }
}

} // namespace zxfake
