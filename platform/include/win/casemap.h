// The simple (one-to-one) lower-case and upper-case mappings and the white space of the Basic
// Multilingual Plane, independent of the C locale. They come from the same table as the case
// folding of win/casefold.h. Surrogates and code units without a mapping map to themselves.
#ifndef ZX_WIN_CASEMAP_H
#define ZX_WIN_CASEMAP_H

#include "win/wintypes.h"

namespace zx {

ZX_PLATFORM_API char16_t lowerCase(char16_t c) noexcept;
ZX_PLATFORM_API char16_t upperCase(char16_t c) noexcept;
/// The Unicode White_Space property (tab to carriage return, space, no-break space, the
/// typographic spaces, the line and paragraph separators, ...).
ZX_PLATFORM_API bool isWhiteSpace(char16_t c) noexcept;

} // namespace zx

#endif
