// UTF-8 and UTF-16 conversion at the edges of the operating system (paths, environment, dlopen,
// files). Malformed input becomes U+FFFD; nothing throws.
#ifndef ZX_WIN_UTF_H
#define ZX_WIN_UTF_H

#include "win/wintypes.h"

#include <string>
#include <string_view>

namespace zx {

ZX_PLATFORM_API std::string toUtf8(std::u16string_view text);
ZX_PLATFORM_API std::u16string toUtf16(std::string_view text);
/// A null pointer gives an empty string.
inline std::string toUtf8(const char16_t* text) {
    return text ? toUtf8(std::u16string_view(text)) : std::string();
}

} // namespace zx

#endif
