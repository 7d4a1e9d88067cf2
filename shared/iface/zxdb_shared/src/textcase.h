// Case mapping of UTF-16 code units for name lookups and patterns: the utility library's simple
// case mapping of the Basic Multilingual Plane, independent of the C locale.
#ifndef ZXDB_SHARED_SRC_TEXTCASE_H
#define ZXDB_SHARED_SRC_TEXTCASE_H

#include "nqlib/swcharstring.h"

#include <cstdint>

namespace zxdb::textcase {

inline char16_t toUpper(char16_t c) {
    return NQLib500::SWCharString::upperChar(c);
}

inline char16_t toLower(char16_t c) {
    return NQLib500::SWCharString::lowerChar(c);
}

// Compares by lower-cased code units, as the platform's case-insensitive comparison does:
// negative, 0 or positive. Null counts as empty.
int32_t compareNoCase(const char16_t* a, const char16_t* b);

inline bool equalNoCase(const char16_t* a, const char16_t* b) {
    return compareNoCase(a, b) == 0;
}

} // namespace zxdb::textcase

#endif
