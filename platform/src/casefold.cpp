/*
 * Folds and compares UTF-16 text without regard to case, one code unit at a time. ASCII is
 * computed directly and the rest comes from the case table.
 */
#include "win/casefold.h"

#include "casetable.h"

#include <algorithm>

namespace zx {

char16_t foldCase(char16_t c) noexcept {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    // The table holds a distance, not a character; the sum wraps to 16 bits.
    return char16_t(c + casetable::entryOf(c).fold);
}

std::u16string foldCase(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return foldCase(c); });
    return out;
}

bool equalsFolded(std::u16string_view a, std::u16string_view b) noexcept {
    // Folding keeps the length, so texts of different lengths cannot be equal.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return x == y || foldCase(x) == foldCase(y); });
}

std::strong_ordering compareFolded(std::u16string_view a, std::u16string_view b) noexcept {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = foldCase(a[i]);
        const char16_t y = foldCase(b[i]);
        if (x != y) {
            return x <=> y;
        }
    }
    return a.size() <=> b.size();
}

} // namespace zx
