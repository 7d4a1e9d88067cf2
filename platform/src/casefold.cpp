#include "win/casefold.h"

#include <algorithm>
#include <iterator>

namespace zx {

namespace {

// Code units first..last fold by adding offset; with stride 2 only every second one does.
struct FoldRange {
    char16_t first;
    char16_t last;
    int32_t offset;
    uint8_t stride;
};

constexpr FoldRange kFoldRanges[] = {
#include "casefoldtable.inc"
};

} // namespace

char16_t foldCase(char16_t c) noexcept {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    auto it = std::upper_bound(std::begin(kFoldRanges), std::end(kFoldRanges), c,
                               [](char16_t unit, const FoldRange& r) { return unit < r.first; });
    if (it == std::begin(kFoldRanges)) {
        return c;
    }
    const FoldRange& r = *std::prev(it);
    if (c > r.last || (c - r.first) % r.stride != 0) {
        return c;
    }
    return char16_t(int32_t(c) + r.offset);
}

std::u16string foldCase(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return foldCase(c); });
    return out;
}

bool equalsFolded(std::u16string_view a, std::u16string_view b) noexcept {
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
