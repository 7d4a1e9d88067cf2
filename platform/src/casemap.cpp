/*
 * Maps single UTF-16 units to lower or upper case and tests for white space, with ASCII answered
 * by range checks and the rest by the shared case table.
 */
#include "win/casemap.h"

#include "casetable.h"

namespace zx {

char16_t lowerCase(char16_t c) noexcept {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return char16_t(c + casetable::entryOf(c).lower);
}

char16_t upperCase(char16_t c) noexcept {
    if (c < 0x80) {
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    return char16_t(c + casetable::entryOf(c).upper);
}

bool isWhiteSpace(char16_t c) noexcept {
    if (c < 0x80) {
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    }
    return casetable::entryOf(c).space;
}

} // namespace zx
