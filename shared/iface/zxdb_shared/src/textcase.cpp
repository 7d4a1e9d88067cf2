/*
 * Orders two strings by the first pair of units whose lower-case forms differ, so a string that is
 * a prefix of the other sorts before it.
 */
#include "textcase.h"

namespace zxdb::textcase {

int32_t compareNoCase(const char16_t* a, const char16_t* b) {
    static constexpr char16_t empty[] = u"";
    const char16_t* x = a != nullptr ? a : empty;
    const char16_t* y = b != nullptr ? b : empty;
    for (;; ++x, ++y) {
        const char16_t cx = toLower(*x);
        const char16_t cy = toLower(*y);
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == 0)
            return 0;
    }
}

} // namespace zxdb::textcase
