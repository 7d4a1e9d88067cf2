/*
 * Converts numbers and byte strings to UTF-16 strings and back, independently of the C locale.
 * Both integer parsers share one routine that yields sign and magnitude, then apply their own
 * limits. The number parsers ignore white space around the text but refuse anything else left
 * over. They set the output to 0 first, so it holds 0 whenever they return false.
 */
#include "nqlib/swcharstringconv.h"

#include "win/utf.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace NQLib500 {

namespace {

// Widens one byte to one code unit, which is right only for ASCII such as the output of to_chars.
SWCharString fromAscii(const char* first, const char* last) {
    SWCharString out;
    out.reserve(size_t(last - first));
    for (const char* p = first; p != last; ++p) {
        out.append(char16_t(static_cast<unsigned char>(*p)));
    }
    return out;
}

std::u16string_view trimmed(std::u16string_view text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && SWCharString::isSpaceChar(text[b])) {
        ++b;
    }
    while (e > b && SWCharString::isSpaceChar(text[e - 1])) {
        --e;
    }
    return text.substr(b, e - b);
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Sign and magnitude of a decimal integer text; false when it has another form or overflows.
bool parseMagnitude(std::u16string_view text, bool& negative, uint64_t& magnitude) {
    text = trimmed(text);
    negative = false;
    magnitude = 0;
    size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Refuses empty text and a sign with nothing after it.
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
        const uint64_t digit = uint64_t(text[i] - u'0');
        // Tests before multiplying, so the value never wraps. At 1844674407370955161 a further 5
        // just reaches the 64-bit maximum and is accepted; a further 6 is refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

} // namespace

SWCharString SWCharStringConv::fromInt64(int64_t value) {
    // The longest value, the smallest int64_t, takes 20 characters with its sign.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromAscii(buffer, r.ptr);
}

SWCharString SWCharStringConv::fromUInt64(uint64_t value, unsigned radix) {
    // to_chars requires a radix of 2 to 36; any other becomes 10. Radix 2 needs up to 64 digits,
    // which the buffer holds.
    if (radix < 2 || radix > 36) {
        radix = 10;
    }
    char buffer[65];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, int(radix));
    return fromAscii(buffer, r.ptr);
}

SWCharString SWCharStringConv::fromDouble(double value) {
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0) {
        return SWCharString(u"0");
    }
    char buffer[32];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return fromAscii(buffer, r.ptr);
}

bool SWCharStringConv::toInt64(std::u16string_view text, int64_t& value, int64_t minValue,
                               int64_t maxValue) {
    value = 0;
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parseMagnitude(text, negative, magnitude)) {
        return false;
    }
    int64_t v;
    if (negative) {
        // The negative side reaches one further than the positive: a magnitude of 2^63 is allowed
        // here and becomes the smallest int64_t.
        if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1) {
            return false;
        }
        v = magnitude == 0 ? 0 : int64_t(0 - magnitude); // wraps to the negative value
    } else {
        if (magnitude > uint64_t(std::numeric_limits<int64_t>::max())) {
            return false;
        }
        v = int64_t(magnitude);
    }
    if (v < minValue || v > maxValue) {
        return false;
    }
    value = v;
    return true;
}

bool SWCharStringConv::toUInt64(std::u16string_view text, uint64_t& value, uint64_t maxValue) {
    value = 0;
    bool negative = false;
    uint64_t magnitude = 0;
    // "-0" is accepted as 0, while any other negative number is refused.
    if (!parseMagnitude(text, negative, magnitude) || (negative && magnitude != 0) ||
        magnitude > maxValue) {
        return false;
    }
    value = magnitude;
    return true;
}

bool SWCharStringConv::toDouble(std::u16string_view text, double& value) {
    value = 0;
    text = trimmed(text);
    // Checked here so that from_chars sees only this grammar (it would take "inf" and "nan").
    char buffer[400];
    // Each input character adds at most one to the buffer, so this length limit covers all writes
    // below.
    if (text.empty() || text.size() >= sizeof buffer) {
        return false;
    }
    size_t n = 0;
    size_t i = 0;
    bool negative = false;
    // The sign is kept out of the buffer because from_chars does not accept a leading "+"; it is
    // applied to the result at the end.
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
    }
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        buffer[n++] = char(text[i]);
    }
    if (i < text.size() && text[i] == u'.') {
        buffer[n++] = '.';
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            buffer[n++] = char(text[i]);
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            buffer[n++] = char(text[i++]);
        }
        size_t expDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++expDigits) {
            buffer[n++] = char(text[i]);
        }
        if (expDigits == 0) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    double v = 0;
    const auto r = std::from_chars(buffer, buffer + n, v, std::chars_format::general);
    // A number outside the range of double, such as "1e999", is reported through r.ec and refused.
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(v)) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

// Sizes count the terminating null: "abc" needs 4. A null destination asks for that size; one that
// is too small gives 0 and is not written to.
size_t SWCharStringConv::mbcsToWide(std::string_view text, char16_t* destination,
                                    size_t destinationChars) {
    const std::u16string wide = zx::toUtf16(text);
    const size_t needed = wide.size() + 1;
    if (!destination) {
        return needed;
    }
    if (destinationChars < needed) {
        return 0;
    }
    std::memcpy(destination, wide.data(), wide.size() * sizeof(char16_t));
    destination[wide.size()] = u'\0';
    return needed;
}

SWCharString SWCharStringConv::fromMbcs(std::string_view text) {
    return zx::toUtf16(text);
}

} // namespace NQLib500
