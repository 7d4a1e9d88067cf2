/*
 * Implements a UTF-16 string class over a standard string. Case-blind comparison and search, case
 * mapping and white-space tests are delegated to the zx functions, so they follow one set of
 * rules. Methods that edit change the string in place and return it for chaining; those that
 * extract return new strings. Positions and lengths count code units, not characters.
 */
#include "nqlib/swcharstring.h"

#include "win/casefold.h"
#include "win/casemap.h"
#include "win/utf.h"

#include <algorithm>

namespace NQLib500 {

namespace {

// Reduces the ordering to -1, 0 or 1, the same results that compare gives.
int compareFolded(std::u16string_view a, std::u16string_view b) noexcept {
    const std::strong_ordering order = zx::compareFolded(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

SWCharString SWCharString::fromUtf8(std::string_view text) {
    return zx::toUtf16(text);
}

std::string SWCharString::toUtf8() const {
    return zx::toUtf8(std::u16string_view(m_text));
}

SWCharString SWCharString::substring(size_t pos, size_t count) const {
    // Without this test, substr would throw for a position beyond the end.
    if (pos >= m_text.size()) {
        return {};
    }
    return SWCharString(view().substr(pos, count));
}

SWCharString SWCharString::right(size_t count) const {
    // The comparison comes first because the subtraction would wrap around for a count above the
    // length.
    return count >= m_text.size() ? *this : substring(m_text.size() - count);
}

int SWCharString::compare(std::u16string_view other) const noexcept {
    const int c = view().compare(other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int SWCharString::compareNoCase(std::u16string_view other) const noexcept {
    return compareFolded(view(), other);
}

bool SWCharString::equalsNoCase(std::u16string_view other) const noexcept {
    return zx::equalsFolded(view(), other);
}

int SWCharString::compareNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    return compareFolded(a, b);
}

bool SWCharString::equalsNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    return zx::equalsFolded(a, b);
}

size_t SWCharString::findNoCase(std::u16string_view text, size_t from) const noexcept {
    const std::u16string_view self = view();
    // Each candidate window has as many code units as the text sought, so a longer text cannot
    // occur.
    if (text.size() > self.size()) {
        return npos;
    }
    for (size_t i = from; i + text.size() <= self.size(); ++i) {
        if (zx::equalsFolded(self.substr(i, text.size()), text)) {
            return i;
        }
    }
    return npos;
}

bool SWCharString::startsWithNoCase(std::u16string_view text) const noexcept {
    return text.size() <= m_text.size() && zx::equalsFolded(view().substr(0, text.size()), text);
}

bool SWCharString::endsWithNoCase(std::u16string_view text) const noexcept {
    // The size test must stay on the left: it keeps the subtraction in the substr call from
    // wrapping.
    return text.size() <= m_text.size() &&
           zx::equalsFolded(view().substr(m_text.size() - text.size()), text);
}

SWCharString& SWCharString::trim() {
    // Trimming the right end first leaves fewer characters to move when the left end is erased.
    return trimRight().trimLeft();
}

SWCharString& SWCharString::trimLeft() {
    size_t i = 0;
    while (i < m_text.size() && zx::isWhiteSpace(m_text[i])) {
        ++i;
    }
    m_text.erase(0, i);
    return *this;
}

SWCharString& SWCharString::trimRight() {
    size_t n = m_text.size();
    while (n > 0 && zx::isWhiteSpace(m_text[n - 1])) {
        --n;
    }
    m_text.resize(n);
    return *this;
}

SWCharString& SWCharString::toLower() {
    // Each code unit is mapped to exactly one other, so the length stays the same.
    for (char16_t& c : m_text) {
        c = zx::lowerCase(c);
    }
    return *this;
}

SWCharString& SWCharString::toUpper() {
    for (char16_t& c : m_text) {
        c = zx::upperCase(c);
    }
    return *this;
}

SWCharString& SWCharString::replace(char16_t from, char16_t to) {
    std::replace(m_text.begin(), m_text.end(), from, to);
    return *this;
}

bool SWCharString::splitAt(char16_t separator, SWCharString& before, SWCharString& after) const {
    const size_t pos = m_text.find(separator);
    if (pos == npos) {
        before = *this; // copied first: before or after may be this string
        after.clear();
        return false;
    }
    // Both parts are copied out before either output is assigned, since an output may be this
    // string. Only the first separator splits: "k=v=w" at "=" gives "k" and "v=w".
    SWCharString head(view().substr(0, pos));
    SWCharString tail(view().substr(pos + 1));
    before = std::move(head);
    after = std::move(tail);
    return true;
}

// Returns one piece more than there are separators, and keeps empty ones: "a,,b" gives "a", "" and
// "b", and an empty string gives one empty piece.
std::vector<SWCharString> SWCharString::split(char16_t separator) const {
    std::vector<SWCharString> pieces;
    size_t start = 0;
    for (;;) {
        const size_t pos = m_text.find(separator, start);
        if (pos == npos) {
            // A separator at the very end leaves start equal to the length, which substr accepts,
            // giving a last empty piece.
            pieces.emplace_back(view().substr(start));
            return pieces;
        }
        pieces.emplace_back(view().substr(start, pos - start));
        start = pos + 1;
    }
}

char16_t SWCharString::lowerChar(char16_t c) noexcept {
    return zx::lowerCase(c);
}
char16_t SWCharString::upperChar(char16_t c) noexcept {
    return zx::upperCase(c);
}
char16_t SWCharString::foldChar(char16_t c) noexcept {
    return zx::foldCase(c);
}
bool SWCharString::isSpaceChar(char16_t c) noexcept {
    return zx::isWhiteSpace(c);
}

} // namespace NQLib500
