/*
 * Feeds parseStringFile with file contents held in memory and checks the entries or the error it
 * gives. An accepted file yields its entries in file order, each with its id, its text converted
 * from UTF-8 to UTF-16 and the line it came from. A malformed file makes the call return false and
 * fill ParseError with a line number and an exact message.
 */
#include "stringfile.h"

#include "win/utf.h"

#include <gtest/gtest.h>

using zx::strgen::ParseError;
using zx::strgen::parseStringFile;
using zx::strgen::StringEntry;

TEST(StringFile, ReadsEntriesSkippingCommentsBlanksAndLineEnds) {
    // The content starts with a UTF-8 byte order mark, mixes both kinds of line end and has none
    // after the last line. The ids are in no order, and the parser must keep them as they come.
    const std::string content = "\xEF\xBB\xBF# header\n"
                                "\n"
                                "   # indented comment\n"
                                "100 \"plain\"\n"
                                "  7\t\t\"tabs %1 and %2\"  \r\n"
                                "65535 \"quote \\\" backslash \\\\ newline \\n tab \\t\"\n"
                                "5 \"caf\xC3\xA9 \xF0\x9F\x98\x80\"";
    std::vector<StringEntry> entries;
    ParseError error;
    ASSERT_TRUE(parseStringFile(content, entries, error)) << error.line << ": " << error.message;
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(100u, entries[0].id);
    EXPECT_EQ(u"plain", entries[0].text);
    EXPECT_EQ(4u, entries[0].line);
    EXPECT_EQ(7u, entries[1].id);
    EXPECT_EQ(u"tabs %1 and %2", entries[1].text);
    EXPECT_EQ(65535u, entries[2].id);
    EXPECT_EQ(u"quote \" backslash \\ newline \n tab \t", entries[2].text);
    EXPECT_EQ(5u, entries[3].id);
    EXPECT_EQ(u"caf\u00E9 \U0001F600", entries[3].text);
    EXPECT_EQ(7u, entries[3].line);
}

TEST(StringFile, EmptyContentGivesNoEntries) {
    std::vector<StringEntry> entries;
    ParseError error;
    EXPECT_TRUE(parseStringFile("", entries, error));
    EXPECT_TRUE(parseStringFile("# only a comment\n\n", entries, error));
    EXPECT_TRUE(entries.empty());
}

// Each malformed line fails the whole file and names the line, so a broken entry can never
// silently drop a message from the engine.
TEST(StringFile, RejectsMalformedLines) {
    struct Case {
        const char* content;
        unsigned line;
        const char* message;
    };
    const Case cases[] = {
        {"\"no id\"", 1, "expected an id"},
        {"x1 \"text\"", 1, "expected an id"},
        {"0 \"text\"", 1, "id out of range (1 to 65535)"},
        {"65536 \"text\"", 1, "id out of range (1 to 65535)"},
        {"0000000000001 \"text\"", 1, "id out of range (1 to 65535)"},
        {"12\"text\"", 1, "expected a blank after the id"},
        {"12a \"text\"", 1, "expected a blank after the id"},
        {"12 text", 1, "expected a quotation mark before the text"},
        {"12", 1, "expected a blank after the id"},
        {"12 ", 1, "expected a quotation mark before the text"},
        {"12 \"open", 1, "missing closing quotation mark"},
        {"12 \"ends in escape\\", 1, "missing closing quotation mark"},
        {"12 \"a\" \"b\"", 1, "unexpected text after the closing quotation mark"},
        {"12 \"a\" # comment", 1, "unexpected text after the closing quotation mark"},
        {"12 \"bad \\q escape\"", 1, "unknown escape \\q"},
        {"12 \"raw\ttab\"", 1, "control character in the text (write it as an escape)"},
        {"12 \"\"", 1, "empty text"},
        {"12 \"bad \xC3 utf-8\"", 1, "text is not valid UTF-8"},
        {"12 \"overlong \xC0\xAF\"", 1, "text is not valid UTF-8"},
        {"12 \"surrogate \xED\xA0\x80\"", 1, "text is not valid UTF-8"},
        {"1 \"a\"\n# c\n2 \"b\"\n1 \"again\"", 4, "id 1 already given on line 1"},
        {"1 \"a\"\n2 \"b\"\nbroken", 3, "expected an id"},
    };
    for (const Case& c : cases) {
        std::vector<StringEntry> entries;
        ParseError error;
        EXPECT_FALSE(parseStringFile(c.content, entries, error)) << c.content;
        EXPECT_EQ(c.line, error.line) << c.content;
        EXPECT_EQ(c.message, error.message) << c.content;
    }
}
