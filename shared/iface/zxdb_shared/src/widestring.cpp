// Wide-string helpers: duplication, bounded copies, comparison without case, prefixes and
// splitting.
#include "textcase.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Turns null into an empty view, so the bounded copy, the prefix test and the split treat null as
// empty text.
std::u16string_view viewOf(const DbChar* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// A new terminated copy of the units, or null.
DbChar* newString(std::u16string_view text) {
    auto* copy = static_cast<DbChar*>(std::malloc((text.size() + 1) * sizeof(DbChar)));
    if (copy == nullptr)
        return nullptr;
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(DbChar));
    copy[text.size()] = 0;
    return copy;
}

} // namespace

// Null stays null, while empty text gives a block holding just the terminator. The caller releases
// the result with free.
extern "C" DbChar* DuplicateWideString(const DbChar* text) {
    return text != nullptr ? newString(text) : nullptr;
}

// The size counts units, terminator included: size 4 with "abcdef" stores "abc". The result is 0
// on every path, so truncation is not signalled.
extern "C" int32_t CopyStringBounded(DbChar* destination, uint32_t size, const DbChar* source) {
    if (destination == nullptr || size == 0)
        return 0;
    const std::u16string_view text = viewOf(source).substr(0, size - 1);
    if (!text.empty())
        std::memcpy(destination, text.data(), text.size() * sizeof(DbChar));
    // Stored bytewise: a value buffer, and so the destination, need not be aligned.
    const DbChar terminator = 0;
    std::memcpy(reinterpret_cast<unsigned char*>(destination) + text.size() * sizeof(DbChar),
                &terminator, sizeof terminator);
    return 0;
}

extern "C" int32_t CompareNoCaseCollate(const DbChar* a, const DbChar* b) {
    const int32_t order = zxdb::textcase::compareNoCase(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

extern "C" bool StartsWith(const DbChar* text, const DbChar* prefix, bool caseSensitive) {
    const std::u16string_view whole = viewOf(text);
    const std::u16string_view start = viewOf(prefix);
    // Also keeps the index below inside the text. A null or empty prefix passes and matches any
    // text, null included.
    if (whole.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i) {
        const char16_t a = whole[i];
        const char16_t b = start[i];
        if (caseSensitive ? a != b : zxdb::textcase::toLower(a) != zxdb::textcase::toLower(b))
            return false;
    }
    return true;
}

// With '.', "a.b.c" splits into "a" and "b.c" when first is true, otherwise into "a.b" and "c".
// Without a match the left part is the whole text and the right part is empty. Each requested part
// is a new string for the caller to free; a null output pointer skips that part.
extern "C" bool SplitAtChar(const DbChar* text, DbChar character, DbChar** outLeft,
                            DbChar** outRight, bool first) {
    const std::u16string_view whole = viewOf(text);
    const size_t at = first ? whole.find(character) : whole.rfind(character);
    const bool found = at != std::u16string_view::npos;
    if (outLeft != nullptr)
        *outLeft = newString(found ? whole.substr(0, at) : whole);
    // A match on the last unit is fine: in "abc." it is at 3, and substr(4) on a text of length 4
    // yields an empty part.
    if (outRight != nullptr)
        *outRight = newString(found ? whole.substr(at + 1) : std::u16string_view());
    return found;
}
