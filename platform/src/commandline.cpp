/*
 * Splits a command-line text into arguments in one pass from left to right. Spaces and tabs
 * separate arguments outside quotation marks, and backslashes are special only in front of a mark.
 */
#include "commandline.h"

namespace zx {

namespace {

bool isSeparator(char16_t c) {
    return c == u' ' || c == u'\t';
}

} // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view text) {
    std::vector<std::u16string> arguments;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && isSeparator(text[i]))
            ++i;
        if (i == n)
            return arguments;
        // A separator has been ruled out here, so an argument is added even if it stays empty: a
        // lone "" gives an empty argument.
        std::u16string argument;
        bool quoted = false;
        while (i < n && (quoted || !isSeparator(text[i]))) {
            const char16_t c = text[i];
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < n && text[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && text[i] == u'"') {
                    // Pairs stand for one backslash each; an odd one makes the mark literal.
                    argument.append(backslashes / 2, u'\\');
                    // Three backslashes and a mark give one backslash and a literal mark. After an
                    // even number the mark is left for the next round, where it opens or closes a
                    // quoted part.
                    if (backslashes % 2 == 1) {
                        argument.push_back(u'"');
                        ++i;
                    }
                } else {
                    argument.append(backslashes, u'\\');
                }
            } else if (c == u'"') {
                // A doubled mark inside a quoted part is one literal mark and the part goes on:
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && text[i + 1] == u'"') {
                    argument.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument.push_back(c);
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace zx
