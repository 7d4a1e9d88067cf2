/*
 * Converts value data between the text of a command line and the bytes that the registry stores.
 * dataOfText goes one way and textOfData the other, each choosing by type, while typeOfName and
 * nameOfType search one table in opposite directions. Showing accepts more than reading: types
 * that dataOfText refuses, and numbers stored in an unexpected size, still appear as hexadecimal
 * bytes. No state is kept between calls.
 */
#include "regvaluetext.h"

#include "win/utf.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace zx::reg {

namespace {

struct TypeName {
    DWORD type;
    std::string_view name;
};

// The names must be in capitals, because typeOfName folds only the name it is given. A type may be
// listed without dataOfText converting it, as with REG_LINK.
constexpr std::array<TypeName, 9> kTypes{{
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
}};

// The two characters "\" and "0", not a null character, which a program's argument cannot hold.
constexpr std::u16string_view kListSeparator = u"\\0";

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A decimal number, or 0x and hexadecimal digits, up to `limit`.
bool numberOf(std::u16string_view text, uint64_t limit, uint64_t& value) {
    value = 0;
    if (text.empty())
        return true;
    // "0x" alone is too short to count as hexadecimal, so it is read as decimal and fails at the
    // "x".
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    const unsigned base = hex ? 16 : 10;
    for (const char16_t c : hex ? text.substr(2) : text) {
        const int digit = hexDigit(c);
        // Tested before the multiplication, so value cannot wrap, even at the 64-bit limit. With
        // the limit 4294967295, the text "4294967296" reaches value 429496729 and digit 6;
        // (4294967295 - 6) / 10 is 429496728, which is smaller, so it is refused. With 5 as the
        // last digit the quotient is 429496729 and the number passes.
        if (digit < 0 || unsigned(digit) >= base || value > (limit - unsigned(digit)) / base)
            return false;
        value = value * base + unsigned(digit);
    }
    return true;
}

void appendText(std::vector<BYTE>& data, std::u16string_view text) {
    const size_t at = data.size();
    // resize fills the new bytes with zero, which supplies the terminator; memcpy covers only the
    // characters. "ab" takes 6 bytes.
    data.resize(at + (text.size() + 1) * sizeof(char16_t));
    std::memcpy(data.data() + at, text.data(), text.size() * sizeof(char16_t));
}

template <typename T>
std::vector<BYTE> bytesOf(T number) {
    std::vector<BYTE> data(sizeof number);
    std::memcpy(data.data(), &number, sizeof number);
    return data;
}

// The characters of a text value, up to its first terminator.
std::u16string_view charactersOf(const std::vector<BYTE>& data) {
    // The division drops an odd last byte. Without a terminator, find gives npos and the whole
    // text is taken.
    const std::u16string_view all(reinterpret_cast<const char16_t*>(data.data()),
                                  data.size() / sizeof(char16_t));
    return all.substr(0, all.find(u'\0'));
}

// The text between single quotation marks, for a fault.
std::string quoted(std::u16string_view text) {
    std::string out(1, '\'');
    out += zx::toUtf8(text);
    out += '\'';
    return out;
}

std::u16string hexOf(const std::vector<BYTE>& data) {
    std::string text;
    for (const BYTE b : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", unsigned(b));
        text += pair;
    }
    return zx::toUtf16(text);
}

} // namespace

std::optional<DWORD> typeOfName(std::string_view name) {
    for (const TypeName& t : kTypes) {
        if (t.name.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
            same = c == t.name[i];
        }
        if (same)
            return t.type;
    }
    return std::nullopt;
}

std::string nameOfType(DWORD type) {
    for (const TypeName& t : kTypes)
        if (t.type == type)
            return std::string(t.name);
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(type));
    return text;
}

bool dataOfText(DWORD type, std::u16string_view text, std::vector<BYTE>& data, std::string& fault) {
    // After a false return, data may hold what was converted before the fault.
    data.clear();
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        appendText(data, text);
        return true;
    case REG_MULTI_SZ:
        // Each text with its terminator, and one more terminator that ends the list.
        for (size_t start = 0; !text.empty() && start <= text.size();) {
            // For `a\0b`, 4 characters long, end is 1, then start is 3 and end is 4, and start 6
            // ends the loop: a, 0, b, 0 and the closing 0. A separator at the end, as in `a\0`,
            // leaves start equal to the size; `<=` lets that in, so the empty last text is
            // refused.
            const size_t end = std::min(text.find(kListSeparator, start), text.size());
            if (end == start) {
                fault = "a text of the list is empty.";
                return false;
            }
            appendText(data, text.substr(start, end - start));
            start = end + kListSeparator.size();
        }
        appendText(data, u"");
        return true;
    case REG_DWORD:
    case REG_QWORD: {
        uint64_t value = 0;
        const uint64_t limit = type == REG_DWORD ? 0xFFFFFFFFull : ~0ull;
        if (!numberOf(text, limit, value)) {
            fault = quoted(text) + " is not a number of " + (type == REG_DWORD ? "32" : "64") +
                    " bits.";
            return false;
        }
        // The limit has kept a REG_DWORD within 32 bits, so the cast loses nothing.
        data = type == REG_DWORD ? bytesOf(uint32_t(value)) : bytesOf(value);
        return true;
    }
    case REG_BINARY:
        if (text.size() % 2 != 0) {
            fault = "an odd number of hexadecimal digits.";
            return false;
        }
        for (size_t i = 0; i < text.size(); i += 2) {
            const int high = hexDigit(text[i]);
            const int low = hexDigit(text[i + 1]);
            if (high < 0 || low < 0) {
                fault = quoted(text) + " is not hexadecimal digits.";
                return false;
            }
            data.push_back(BYTE(high * 16 + low));
        }
        return true;
    default:
        fault = "the type is not offered.";
        return false;
    }
}

std::u16string textOfData(DWORD type, const std::vector<BYTE>& data) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return std::u16string(charactersOf(data));
    case REG_MULTI_SZ: {
        std::u16string text;
        const std::u16string_view all(reinterpret_cast<const char16_t*>(data.data()),
                                      data.size() / sizeof(char16_t));
        for (size_t start = 0; start < all.size();) {
            // min() lets a last text without a terminator run to the end of the data.
            const size_t end = std::min(all.find(u'\0', start), all.size());
            if (end == start)
                break; // the empty text that ends the list
            if (!text.empty())
                text += kListSeparator;
            text += all.substr(start, end - start);
            start = end + 1;
        }
        return text;
    }
    case REG_DWORD:
    case REG_QWORD:
        // Only data of the exact size is read as a number. A REG_DWORD of the bytes 01 00 00 00
        // shows as 0x1, but one of just 01 00 shows as 0100.
        if (data.size() == (type == REG_DWORD ? 4u : 8u)) {
            uint64_t value = 0;
            std::memcpy(&value, data.data(), data.size()); // little-endian
            char text[24];
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
            return zx::toUtf16(text);
        }
        return hexOf(data);
    default:
        return hexOf(data);
    }
}

} // namespace zx::reg
