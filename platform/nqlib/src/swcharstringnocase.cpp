#include "nqlib/swcharstringnocase.h"

namespace NQLib500 {

size_t SWCharStringNoCase::hashNoCase(std::u16string_view text) noexcept {
    // FNV-1a over the folded code units.
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : text) {
        const char16_t f = SWCharString::foldChar(c);
        h = (h ^ (f & 0xFF)) * 1099511628211ull;
        h = (h ^ (f >> 8)) * 1099511628211ull;
    }
    return size_t(h);
}

} // namespace NQLib500
