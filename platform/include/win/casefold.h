// Case-insensitive comparison of UTF-16 names by the simple (one-to-one) Unicode case folding of
// the Basic Multilingual Plane. Used where the platform compares names without regard to case
// (registry keys and values, module names); independent of the C locale. The folding comes from
// the same table as the case mappings and white space of win/casemap.h.
#ifndef ZX_WIN_CASEFOLD_H
#define ZX_WIN_CASEFOLD_H

#include "win/wintypes.h"

#include <compare>
#include <string>
#include <string_view>

namespace zx {

/// The folded form of one code unit; surrogates and units without a folding map to themselves.
ZX_PLATFORM_API char16_t foldCase(char16_t c) noexcept;
ZX_PLATFORM_API std::u16string foldCase(std::u16string_view text);
ZX_PLATFORM_API bool equalsFolded(std::u16string_view a, std::u16string_view b) noexcept;
/// Orders by the folded code units, so equal names under folding compare equal.
ZX_PLATFORM_API std::strong_ordering compareFolded(std::u16string_view a,
                                                   std::u16string_view b) noexcept;

} // namespace zx

#endif
