/*
 * Builds the literal in a single pass over the code units; all that is carried from one unit to
 * the next is whether the last output was a hex escape.
 */
#include "cppliteral.h"

namespace zx::strgen {

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::string toCppLiteral(std::u16string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "u\"";
    bool afterHexEscape = false;
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            // A \x escape takes in every hex digit after it: 0x00E9 followed by 'a' would read as
            // \x00E9a, so the literal is closed and reopened between them.
            if (afterHexEscape && isHexDigit(c)) {
                out += "\" u\"";
            }
            if (c == u'"' || c == u'\\') {
                out.push_back('\\');
            }
            out.push_back(char(c));
            afterHexEscape = false;
        } else {
            out += "\\x";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out.push_back(hex[(c >> shift) & 0xF]);
            }
            afterHexEscape = true;
        }
    }
    out.push_back('"');
    return out;
}

} // namespace zx::strgen
