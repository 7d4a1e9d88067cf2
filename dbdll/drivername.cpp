/*
 * Reduces a module name to one comparable key by cutting folder, extension and letter case in that
 * order, and compares drivers by that key alone.
 */
#include "drivername.h"

using NQLib500::SWCharString;

namespace {

constexpr std::u16string_view kSeparators = u"/\\";

bool endsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() &&
           SWCharString::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace

SWCharString DriverNameKey(std::u16string_view name) {
    const size_t separator = name.find_last_of(kSeparators);
    if (separator != std::u16string_view::npos)
        name.remove_prefix(separator + 1);
    // At most one extension is cut: "x.so.dll" becomes "x.so", and without the break the second
    // round would shorten it to "x".
    for (std::u16string_view extension :
         {std::u16string_view(u".dll"), std::u16string_view(u".so")}) {
        if (endsWithNoCase(name, extension)) {
            name.remove_suffix(extension.size());
            break;
        }
    }
    SWCharString key;
    key.reserve(name.size());
    for (char16_t c : name)
        key.append(SWCharString::foldChar(c));
    return key;
}

bool IsDriverFileName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(kSeparators) == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

// Both sides are reduced, so the key may itself be given in any letter case or with an extension.
bool IsDriverNamed(std::u16string_view name, std::u16string_view key) {
    return DriverNameKey(name) == DriverNameKey(key);
}
