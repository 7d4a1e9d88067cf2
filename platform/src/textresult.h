// The buffer rule of the calls that hand text to a caller's buffer of a given size: the text and
// its terminator are copied when they fit and the length without the terminator is returned;
// otherwise the buffer is left alone and the size needed, terminator included, is returned.
#ifndef ZX_PLATFORM_TEXTRESULT_H
#define ZX_PLATFORM_TEXTRESULT_H

#include "win/wintypes.h"

#include <string_view>

namespace zx {

inline DWORD copyTextResult(std::u16string_view text, LPWSTR buffer, DWORD size) {
    const size_t needed = text.size() + 1;
    if (!buffer || size < needed)
        return DWORD(needed);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

} // namespace zx

#endif
