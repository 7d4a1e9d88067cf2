/*
 * Formats raw memory as one line of hex text: bytes 0A FF give "2 bytes: 0A FF".
 */
#include "binarydump.h"

namespace zxlogger {

std::string binaryDump(const void* data, uint32_t length) {
    if (!data && length != 0)
        return "(null)";
    std::string text = std::to_string(length) + " bytes:";
    // Three characters per byte; the cast keeps the product from wrapping at 32 bits.
    text.reserve(text.size() + size_t(length) * 3);
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < length; ++i) {
        text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace zxlogger
