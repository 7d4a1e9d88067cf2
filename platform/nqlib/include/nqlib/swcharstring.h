// The wide string of all engine text: UTF-16 over std::u16string. Case mapping, case-insensitive
// comparison and trimming follow the simple Unicode mappings of the Basic Multilingual Plane and
// Unicode white space, whatever the C locale says. UTF-8 appears only through fromUtf8/toUtf8,
// at the edges of the operating system.
#ifndef NQLIB_SWCHARSTRING_H
#define NQLIB_SWCHARSTRING_H

#include "nqlib/nqlibapi.h"

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace NQLib500 {

class NQLIB_API SWCharString {
public:
    static constexpr size_t npos = std::u16string::npos;

    SWCharString() = default;
    /// A null pointer gives an empty string.
    SWCharString(const char16_t* text) : m_text(text ? text : u"") {}
    SWCharString(const char16_t* text, size_t length) : m_text(text, length) {}
    SWCharString(std::u16string_view text) : m_text(text) {}
    SWCharString(const std::u16string& text) : m_text(text) {}
    SWCharString(std::u16string&& text) noexcept : m_text(std::move(text)) {}
    SWCharString(size_t count, char16_t c) : m_text(count, c) {}

    /// Malformed UTF-8 becomes U+FFFD.
    static SWCharString fromUtf8(std::string_view text);
    std::string toUtf8() const;

    const char16_t* c_str() const noexcept { return m_text.c_str(); }
    const char16_t* data() const noexcept { return m_text.data(); }
    size_t length() const noexcept { return m_text.size(); }
    size_t size() const noexcept { return m_text.size(); }
    bool isEmpty() const noexcept { return m_text.empty(); }
    char16_t operator[](size_t i) const { return m_text[i]; }
    char16_t& operator[](size_t i) { return m_text[i]; }
    /// The last code unit; 0 for an empty string.
    char16_t last() const noexcept { return m_text.empty() ? u'\0' : m_text.back(); }

    const std::u16string& str() const& noexcept { return m_text; }
    std::u16string&& str() && noexcept { return std::move(m_text); }
    std::u16string_view view() const noexcept { return m_text; }
    operator std::u16string_view() const noexcept { return m_text; }

    void clear() noexcept { m_text.clear(); }
    void reserve(size_t capacity) { m_text.reserve(capacity); }
    SWCharString& assign(std::u16string_view text) {
        m_text.assign(text);
        return *this;
    }
    SWCharString& append(std::u16string_view text) {
        m_text.append(text);
        return *this;
    }
    SWCharString& append(char16_t c) {
        m_text.push_back(c);
        return *this;
    }
    SWCharString& operator+=(std::u16string_view text) { return append(text); }
    SWCharString& operator+=(const SWCharString& text) { return append(text.view()); }
    /// A null pointer appends nothing.
    SWCharString& operator+=(const char16_t* text) {
        return text ? append(std::u16string_view(text)) : *this;
    }
    SWCharString& operator+=(char16_t c) { return append(c); }

    /// Code units [pos, pos + count), cut at the end; empty when pos is past the end.
    SWCharString substring(size_t pos, size_t count = npos) const;
    SWCharString left(size_t count) const { return substring(0, count); }
    SWCharString right(size_t count) const;

    /// Code-unit order: negative, zero or positive.
    int compare(std::u16string_view other) const noexcept;
    /// Order of the simple case foldings, so "STRASSE" and "strasse", or "ΣΑΣ" and "σας", are
    /// equal.
    int compareNoCase(std::u16string_view other) const noexcept;
    bool equals(std::u16string_view other) const noexcept { return view() == other; }
    bool equalsNoCase(std::u16string_view other) const noexcept;
    /// The same comparisons of two views, without a string object.
    static int compareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
    static bool equalsNoCase(std::u16string_view a, std::u16string_view b) noexcept;

    size_t find(char16_t c, size_t from = 0) const noexcept { return m_text.find(c, from); }
    size_t find(std::u16string_view text, size_t from = 0) const noexcept {
        return m_text.find(text, from);
    }
    size_t findNoCase(std::u16string_view text, size_t from = 0) const noexcept;
    size_t rfind(char16_t c, size_t from = npos) const noexcept { return m_text.rfind(c, from); }
    /// First position of any of the characters, from `from` on.
    size_t findAnyOf(std::u16string_view chars, size_t from = 0) const noexcept {
        return m_text.find_first_of(chars, from);
    }
    size_t findLastOf(std::u16string_view chars, size_t from = npos) const noexcept {
        return m_text.find_last_of(chars, from);
    }
    bool contains(std::u16string_view text) const noexcept { return find(text) != npos; }
    bool startsWith(std::u16string_view text) const noexcept { return view().starts_with(text); }
    bool endsWith(std::u16string_view text) const noexcept { return view().ends_with(text); }
    bool startsWithNoCase(std::u16string_view text) const noexcept;
    bool endsWithNoCase(std::u16string_view text) const noexcept;

    /// Removes Unicode white space (blanks, tabs, line ends, no-break and ideographic spaces) at
    /// both ends, at the start or at the end; returns this string.
    SWCharString& trim();
    SWCharString& trimLeft();
    SWCharString& trimRight();
    /// Simple Unicode case mapping in place; returns this string.
    SWCharString& toLower();
    SWCharString& toUpper();
    /// Replaces every occurrence of a code unit; returns this string.
    SWCharString& replace(char16_t from, char16_t to);

    /// Splits at the first occurrence of the character: false (before = the whole text, after
    /// empty) when it does not occur.
    bool splitAt(char16_t separator, SWCharString& before, SWCharString& after) const;
    /// Every piece between separators, empty pieces included ("a,,b" gives "a", "", "b"; an
    /// empty text gives one empty piece).
    std::vector<SWCharString> split(char16_t separator) const;

    static char16_t lowerChar(char16_t c) noexcept;
    static char16_t upperChar(char16_t c) noexcept;
    /// The simple case folding of a code unit: equal for characters that differ only in case.
    static char16_t foldChar(char16_t c) noexcept;
    static bool isSpaceChar(char16_t c) noexcept;

    friend bool operator==(const SWCharString& a, const SWCharString& b) noexcept {
        return a.m_text == b.m_text;
    }
    friend std::strong_ordering operator<=>(const SWCharString& a, const SWCharString& b) noexcept {
        return a.m_text <=> b.m_text;
    }
    friend bool operator==(const SWCharString& a, std::u16string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const SWCharString& a, const std::u16string& b) noexcept {
        return a.m_text == b;
    }
    /// A null pointer compares as an empty string.
    friend bool operator==(const SWCharString& a, const char16_t* b) noexcept {
        return b ? a.view() == std::u16string_view(b) : a.isEmpty();
    }
    friend SWCharString operator+(SWCharString a, std::u16string_view b) {
        a.append(b);
        return a;
    }
    friend SWCharString operator+(SWCharString a, char16_t b) {
        a.append(b);
        return a;
    }

private:
    std::u16string m_text;
};

} // namespace NQLib500

template <>
struct std::hash<NQLib500::SWCharString> {
    size_t operator()(const NQLib500::SWCharString& s) const noexcept {
        return std::hash<std::u16string_view>()(s.view());
    }
};

#endif
