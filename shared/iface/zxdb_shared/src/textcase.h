// Case mapping of UTF-16 code units for name lookups and patterns: ASCII and Latin-1 for now.
// The utility library's BMP case mapping replaces these functions here, in this one place.
#ifndef ZXDB_SHARED_SRC_TEXTCASE_H
#define ZXDB_SHARED_SRC_TEXTCASE_H

#include <cstdint>

namespace zxdb::textcase {

constexpr char16_t toUpper(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178; // y with diaeresis
    if (c == 0xB5)
        return 0x39C; // micro sign: Greek capital mu
    return c;
}

constexpr char16_t toLower(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    if (c == 0x178)
        return 0xFF;
    return c;
}

// Compares by lower-cased code units, as the platform's case-insensitive comparison does:
// negative, 0 or positive. Null counts as empty.
int32_t compareNoCase(const char16_t* a, const char16_t* b);

inline bool equalNoCase(const char16_t* a, const char16_t* b) {
    return compareNoCase(a, b) == 0;
}

} // namespace zxdb::textcase

#endif
