// FormatMessageW over the table of the system's texts (see win/formatmessage.h).
#include "win/formatmessage.h"

#include "lasterror.h"
#include "systemmessages.h"

#include <algorithm>

namespace {

// Any flag outside this set, such as FORMAT_MESSAGE_FROM_STRING or FORMAT_MESSAGE_ALLOCATE_BUFFER,
// makes the call fail, which is why the source and the arguments can be ignored.
constexpr DWORD kOfferedFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;

// The languages the texts are in: any, the defaults, English and English (United States).
bool isOfferedLanguage(DWORD language) {
    return language == 0 || language == 0x0400 || language == 0x0800 || language == 0x0009 ||
           language == 0x0409;
}

} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, va_list* /*arguments*/) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & ~kOfferedFlags) != 0 || !buffer) {
        return zx::failWith(ERROR_INVALID_PARAMETER, DWORD(0));
    }
    if (!isOfferedLanguage(languageId)) {
        return zx::failWith(ERROR_RESOURCE_LANG_NOT_FOUND, DWORD(0));
    }
    const std::u16string_view text = zx::systemMessage(messageId);
    if (text.empty()) {
        return zx::failWith(ERROR_MR_MID_NOT_FOUND, DWORD(0));
    }
    // A message ends in a line break unless the caller asks for FORMAT_MESSAGE_MAX_WIDTH_MASK.
    const bool lineBreak = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == 0;
    const size_t length = text.size() + (lineBreak ? 1 : 0);
    // size must also hold the terminator: a 10-character text with its line break has length 11
    // and needs a size of at least 12. Nothing is written when it does not fit.
    if (size <= length) {
        return zx::failWith(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
    }
    LPWSTR end = std::copy(text.begin(), text.end(), buffer);
    if (lineBreak) {
        *end++ = u'\n';
    }
    *end = 0;
    // Counts the line break but not the terminator. Empty texts were refused above, so 0 is
    // returned only on failure.
    return DWORD(length);
}
