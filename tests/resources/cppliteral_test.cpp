/*
 * Runs toCppLiteral over a table of UTF-16 texts and compares the C++ source it gives, prefix and
 * quotation marks included, character for character.
 */
#include "cppliteral.h"

#include <gtest/gtest.h>

TEST(CppLiteral, EscapesWhatIsNotPrintableAscii) {
    struct Case {
        std::u16string text;
        const char* literal;
    };
    // The expected source is itself written as a literal, so its backslashes are doubled. U+1F600
    // lies outside 16 bits and becomes two escapes, one per surrogate.
    const Case cases[] = {
        {u"", "u\"\""},
        {u"Table1 '%1' ?? ok", "u\"Table1 '%1' ?? ok\""},
        {u"a \"b\" \\c", "u\"a \\\"b\\\" \\\\c\""},
        {u"line\nnext", "u\"line\\x000Anext\""},
        {u"caf\u00E9", "u\"caf\\x00E9\""},
        // A hex digit after an escape would extend it, so the literal is split there.
        {u"\u00E9a", "u\"\\x00E9\" u\"a\""},
        {u"\u00E99", "u\"\\x00E9\" u\"9\""},
        {u"\u00E9g", "u\"\\x00E9g\""},
        {u"\U0001F600", "u\"\\xD83D\\xDE00\""},
        {std::u16string(1, u'\0') + u"x", "u\"\\x0000x\""},
        {u"\x7F", "u\"\\x007F\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.literal, zx::strgen::toCppLiteral(c.text)) << c.literal;
    }
}
