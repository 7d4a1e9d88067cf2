/*
 * Expands a UTF-16 printf-style format into UTF-8. Literal runs are converted as they stand; each
 * conversion is parsed into a directive, which decides what type is read from the argument list.
 * Numbers then go to snprintf through a rebuilt narrow format, while strings, characters and
 * pointers are padded here. Arguments can only be read in order, so each directive must consume
 * exactly what the caller passed, with * counts before the value, or the later ones are misread.
 */
#include "wideformat.h"

#include "win/utf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace zxlogger {

namespace {

// A va_list that can be passed around by reference whatever the platform's va_list is.
struct Arguments {
    // On some platforms this is an array type, which would decay to a pointer when passed as a
    // parameter.
    va_list list;
};

enum class Size { Default, Char, Short, Int64, Pointer, LongDouble };

// In width and precision -1 means not given, which differs from a precision of 0.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    int text = 0; // string and character width: -1 narrow, 1 wide, 0 unsaid
    char16_t conversion = 0;
};

bool isFlag(char16_t c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads digits or '*' at p; -1 when there are none.
int readCount(const char16_t*& p, Arguments& args, bool* negative) {
    if (*p == u'*') {
        ++p;
        const int value = va_arg(args.list, int);
        *negative = value < 0;
        // The size is returned without its sign, which goes to negative. INT32_MIN has no positive
        // counterpart, so it becomes INT32_MAX.
        return value < 0 ? (value == INT32_MIN ? INT32_MAX : -value) : value;
    }
    if (!isDigit(*p))
        return -1;
    long long value = 0;
    while (isDigit(*p)) {
        // Further digits are consumed but no longer added, which keeps the value at 999999 or
        // less: 1234567 reads as 123456.
        if (value < 100000) // a longer width or precision is not a real one
            value = value * 10 + (*p - u'0');
        ++p;
    }
    return int(value);
}

void readSize(const char16_t*& p, Directive& directive) {
    // Moves p past the prefix only on a match. The view ends at the terminator, so a short format
    // is not read beyond its end.
    auto starts = [&](std::u16string_view prefix) {
        if (std::u16string_view(p).substr(0, prefix.size()) != prefix)
            return false;
        p += prefix.size();
        return true;
    };
    if (starts(u"hh"))
        directive.size = Size::Char, directive.text = -1;
    else if (starts(u"h"))
        directive.size = Size::Short, directive.text = -1;
    else if (starts(u"ll") || starts(u"I64") || starts(u"j"))
        directive.size = Size::Int64;
    else if (starts(u"l") || starts(u"w"))
        directive.text = 1; // integers stay 32-bit, as LONG is
    else if (starts(u"I32"))
        directive.size = Size::Default;
    else if (starts(u"I") || starts(u"z") || starts(u"t"))
        directive.size = Size::Pointer;
    else if (starts(u"L"))
        directive.size = Size::LongDouble;
}

// The printf format for a numeric conversion of directive, with the given length modifier.
std::string numericFormat(const Directive& directive, const char* length) {
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap for "." + std::string.
    std::string format(1, '%');
    format += directive.flags;
    if (directive.width >= 0)
        format += std::to_string(directive.width);
    if (directive.precision >= 0) {
        format += '.';
        format += std::to_string(directive.precision);
    }
    format += length;
    format.push_back(char(directive.conversion));
    return format;
}

template <class T>
void appendPrintf(std::string& out, const std::string& format, T value) {
    // The first call only measures. An empty result, such as %.0d with 0, or an error appends
    // nothing.
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0)
        return;
    const size_t start = out.size();
    // The extra byte holds the terminator that snprintf writes; the last resize removes it.
    out.resize(start + size_t(length) + 1);
    std::snprintf(out.data() + start, size_t(length) + 1, format.c_str(), value);
    out.resize(start + size_t(length));
}

// Pads with spaces to a width counted in code points, where printf would count bytes. UTF-8
// continuation bytes (10xxxxxx) are skipped, so a two-byte letter with width 5 gets 4 spaces. A 0
// flag has no effect here.
void appendPadded(std::string& out, std::string_view text, const Directive& directive) {
    size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    const size_t padding = directive.width > 0 && size_t(directive.width) > characters
                               ? size_t(directive.width) - characters
                               : 0;
    const bool left = directive.flags.find('-') != std::string::npos;
    if (!left)
        out.append(padding, ' ');
    out.append(text);
    if (left)
        out.append(padding, ' ');
}

// Reads an integer argument of the directive's size, as Value (long long or unsigned long long);
// arguments narrower than int arrive promoted to int and are cut back to their size.
template <class Value>
Value readInteger(const Directive& directive, Arguments& args) {
    constexpr bool isSigned = std::is_signed_v<Value>;
    using Int = std::conditional_t<isSigned, int, unsigned>;
    using Char = std::conditional_t<isSigned, signed char, unsigned char>;
    using Short = std::conditional_t<isSigned, short, unsigned short>;
    using Pointer = std::conditional_t<isSigned, ptrdiff_t, size_t>;
    switch (directive.size) {
    case Size::Char:
        // Cut back after promotion: 300 read with %hhd gives 44.
        return static_cast<Char>(va_arg(args.list, Int));
    case Size::Short:
        return static_cast<Short>(va_arg(args.list, Int));
    case Size::Int64:
        return va_arg(args.list, Value);
    case Size::Pointer:
        return va_arg(args.list, Pointer);
    // Without a 64-bit or pointer size the argument is 32 bits, also for %ld.
    default:
        return va_arg(args.list, Int);
    }
}

template <class Value>
void appendInteger(std::string& out, const Directive& directive, Arguments& args) {
    // Every size has been widened to Value by now, so ll fits them all. The unsigned reads keep
    // their own width: -1 gives ff with %hhx and ffffffff with %x.
    appendPrintf(out, numericFormat(directive, "ll"), readInteger<Value>(directive, args));
}

void appendFloating(std::string& out, const Directive& directive, Arguments& args) {
    if (directive.size == Size::LongDouble)
        appendPrintf(out, numericFormat(directive, "L"), va_arg(args.list, long double));
    else
        appendPrintf(out, numericFormat(directive, ""), va_arg(args.list, double));
}

// Precision limits how much is read, in UTF-16 units for wide text and bytes for narrow. A null
// pointer prints as (null), padded but not cut to the precision.
void appendString(std::string& out, const Directive& directive, bool wide, Arguments& args) {
    if (wide) {
        const auto* text = va_arg(args.list, const char16_t*);
        if (!text)
            return appendPadded(out, "(null)", directive);
        size_t length = 0;
        // The limit is tested before the unit is read, so text with a precision needs no
        // terminator within that length.
        while ((directive.precision < 0 || length < size_t(directive.precision)) && text[length])
            ++length;
        appendPadded(out, zx::toUtf8(std::u16string_view(text, length)), directive);
    } else {
        const auto* text = va_arg(args.list, const char*);
        if (!text)
            return appendPadded(out, "(null)", directive);
        const size_t length = directive.precision < 0 ? std::strlen(text)
                                                      : strnlen(text, size_t(directive.precision));
        appendPadded(out, std::string_view(text, length), directive);
    }
}

void appendCharacter(std::string& out, const Directive& directive, bool wide, Arguments& args) {
    // Narrow and wide characters both arrive promoted to int.
    const int value = va_arg(args.list, int);
    if (wide) {
        const char16_t unit = char16_t(value);
        appendPadded(out, zx::toUtf8(std::u16string_view(&unit, 1)), directive);
    } else {
        const char byte = char(value);
        appendPadded(out, std::string_view(&byte, 1), directive);
    }
}

// Formats the conversion that starts after the '%' at p and moves p past it; returns false for
// one this dialect does not know (which takes no argument but its * counts).
bool appendConversion(std::string& out, const char16_t*& p, Arguments& args) {
    Directive directive;
    while (isFlag(*p))
        directive.flags.push_back(char(*p++));
    bool negative = false;
    directive.width = readCount(p, args, &negative);
    // A negative * width means left alignment: -8 acts as the flag - with width 8.
    if (negative)
        directive.flags.push_back('-');
    if (*p == u'.') {
        ++p;
        // readCount sets this only for *, so a negative width would otherwise carry over and
        // cancel the precision in %*.3d.
        negative = false;
        directive.precision = readCount(p, args, &negative);
        // A negative * precision counts as not given.
        if (negative)
            directive.precision = -1;
        else if (directive.precision < 0)
            directive.precision = 0; // "." alone means 0
    }
    readSize(p, directive);
    directive.conversion = *p;
    // The format ended inside the conversion. p stays on the terminator so that the caller's loop
    // stops there.
    if (directive.conversion == 0)
        return false;
    ++p;
    switch (directive.conversion) {
    case u'd':
    case u'i':
        appendInteger<long long>(out, directive, args);
        return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
        appendInteger<unsigned long long>(out, directive, args);
        return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
        appendFloating(out, directive, args);
        return true;
    // Lower-case s is wide unless h or hh makes it narrow.
    case u's':
        appendString(out, directive, directive.text >= 0, args);
        return true;
    // Upper-case S is the reverse: narrow unless l or w makes it wide.
    case u'S':
        appendString(out, directive, directive.text > 0, args);
        return true;
    case u'c':
        appendCharacter(out, directive, directive.text >= 0, args);
        return true;
    case u'C':
        appendCharacter(out, directive, directive.text > 0, args);
        return true;
    case u'p': {
        // Sixteen hex digits and the terminator need 17 bytes.
        char buffer[20];
        std::snprintf(
            buffer, sizeof buffer, "%016llX",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args.list, void*))));
        appendPadded(out, buffer, directive);
        return true;
    }
    // The pointer is consumed to keep later arguments in step, but nothing is stored through it.
    case u'n':
        (void)va_arg(args.list, void*);
        return true;
    case u'%':
        out.push_back('%');
        return true;
    default:
        return false;
    }
}

} // namespace

std::string formatWide(const char16_t* format, va_list arguments) {
    if (!format)
        return "(null)";
    Arguments args;
    // Reading from a copy leaves the caller's list where it was; va_end below belongs to this
    // copy.
    va_copy(args.list, arguments);
    std::string out;
    const char16_t* p = format;
    while (*p) {
        const char16_t* literal = p;
        // The whole run up to the next % is converted at once, which keeps surrogate pairs
        // together.
        while (*p && *p != u'%')
            ++p;
        if (p != literal)
            out += zx::toUtf8(std::u16string_view(literal, size_t(p - literal)));
        if (!*p)
            break;
        // Remembers the % itself, so an unknown conversion such as %5y comes out unchanged.
        const char16_t* percent = p++;
        if (!appendConversion(out, p, args)) // copied as written, up to p
            out += zx::toUtf8(std::u16string_view(percent, size_t(p - percent)));
    }
    va_end(args.list);
    return out;
}

} // namespace zxlogger
