/*
 * Converts text between UTF-16, UTF-8 and ASCII, writes integers as decimal text, and compares and
 * trims UTF-16 views without copying them.
 */
#include "text16.h"

#include "win/utf.h"

#include <charconv>

namespace zxsqlite {

std::string toUtf8(TextView text) {
    return zx::toUtf8(text);
}

Text fromUtf8(std::string_view text) {
    return zx::toUtf16(text);
}

// Widens char by char without decoding, so the input has to be pure ASCII; other text goes through
// fromUtf8.
Text fromAscii(std::string_view text) {
    return Text(text.begin(), text.end());
}

namespace {

template <class Integer>
Text integerText(Integer value) {
    // The longest 64-bit results, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room and its error code is not read.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return fromAscii(std::string_view(digits, size_t(end - digits)));
}

} // namespace

Text decimalText(int64_t value) {
    return integerText(value);
}

Text decimalText(uint64_t value) {
    return integerText(value);
}

char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

bool equalsNoCase(TextView a, TextView b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    }
    return true;
}

bool startsWithNoCase(TextView text, TextView prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(TextView text, TextView suffix) {
    // The size test comes first because the subtraction below would wrap for a suffix longer than
    // the text.
    return text.size() >= suffix.size() &&
           equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

TextView trimmed(TextView text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // For text that is all blanks, begin has already reached end, and the result is empty.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace zxsqlite
