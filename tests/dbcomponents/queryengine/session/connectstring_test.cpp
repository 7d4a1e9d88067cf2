// Connection strings into names and values: the syntax's examples and edge cases, texts far
// longer than any fixed buffer, and malformed texts (with the pairs read before the fault).
#include "connectstring.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using NQLib500::SWCharString;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Runs connection strings through the parser and compares the names and values it returns. The
// parser fills two parallel lists, where entry i of one belongs to entry i of the other; parse
// joins them into pairs and show turns pairs into one text for comparison. The result flag is kept
// beside the pairs because a malformed text can fail and still deliver some. The later tests call
// the list functions directly, to check appending and large inputs.
struct Parsed {
    bool ok = false;
    Pairs pairs;
};

Parsed parse(const std::u16string& text) {
    ConnectionStringList names, values;
    Parsed parsed;
    parsed.ok = ParseConnectionString(text, names, values);
    EXPECT_EQ(names.size(), values.size());
    // The bound covers both lists, so a difference in size is reported by the check above without
    // reading past the shorter one.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        parsed.pairs.emplace_back(names[i].str(), values[i].str());
    return parsed;
}

// Gives a readable failure message: the pairs A, 1 and B, 2 become [A:1][B:2], and a value without
// a name becomes [:abc].
std::string show(const Pairs& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs) {
        text += '[';
        text += SWCharString(name).toUtf8();
        text += ':';
        text += SWCharString(value).toUtf8();
        text += ']';
    }
    return text;
}

struct Case {
    const char* what;
    std::u16string text;
    bool ok;
    Pairs pairs;
};

TEST(ConnectionString, ExamplesAndEdgeCases) {
    // Quoted and plain pieces follow different rules here. A quote must come directly after the =
    // or at the start of the text, so a blank or a letter before it makes the parse fail. Names of
    // plain pairs are trimmed, while the name of a quoted pair keeps its leading blank. In ;;B="v"
    // one separator is consumed and the other stays, giving the name ;B.
    const Case cases[] = {
        {"blanks around names and values are trimmed", u"Server=s1;User Id= u1", true,
         {{u"Server", u"s1"}, {u"User Id", u"u1"}}},
        {"a quoted value holds ; and =", u"Password=\"a;b=c\";Timeout=5", true,
         {{u"Password", u"a;b=c"}, {u"Timeout", u"5"}}},
        {"a piece without = is a value without a name", u"abc", true, {{u"", u"abc"}}},
        {"the empty text", u"", true, {}},
        {"one separator", u";", true, {}},
        {"an empty piece is skipped", u"A=1;;B=2", true, {{u"A", u"1"}, {u"B", u"2"}}},
        {"a text that begins with a quote", u"\"x\"", true, {{u"", u"x"}}},
        {"two quoted values", u"A=\"1\";B=\"2\"", true, {{u"A", u"1"}, {u"B", u"2"}}},
        {"a quote that is not closed takes the rest", u"A=\"open without a close", true,
         {{u"A", u"open without a close"}}},
        {"two adjacent quotes are an empty value", u"A=\"\";B=2", true,
         {{u"A", u""}, {u"B", u"2"}}},
        {"a blank between = and the quote", u"Key= \"v\"", false, {}},
        {"a quoted pair's name keeps its leading blank", u"; Key=\"v\"", true,
         {{u" Key", u"v"}}},
        {"one ; of ;; stays with the quoted pair's name", u";;B=\"v\"", true, {{u";B", u"v"}}},
        {"pairs in front of a quoted pair", u"a=1;;b=2;c=\"x;y\"", true,
         {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"x;y"}}},
        {"a piece with an empty value", u"a=1;;b=", true, {{u"a", u"1"}, {u"b", u""}}},
        {"the name is cut at the first =", u"a=b=c", true, {{u"a", u"b=c"}}},
        {"pairs after a quoted value", u"A=\"1\";;B=2;C", true,
         {{u"A", u"1"}, {u"B", u"2"}, {u"", u"C"}}},
        {"a quote inside a value", u"A=x\"y\"", false, {}},
        {"pairs before a fault stay", u"A=\"1\";B=x\"y\"", false, {{u"A", u"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(c.ok, parsed.ok);
        // The pairs are compared for failing texts too: A="1";B=x"y" must return false and still
        // yield [A:1].
        EXPECT_EQ(show(c.pairs), show(parsed.pairs));
    }
}

TEST(ConnectionString, SplitNeedsAText) {
    ConnectionStringList names, values;
    EXPECT_FALSE(SplitConnectionString(nullptr, names, values));
    EXPECT_TRUE(SplitConnectionString(u"A=1", names, values));
    // The marker entries sit between two calls, so the final order A, kept, B shows that the
    // second call added at the end and left earlier entries alone.
    names.emplace_back(u"kept");
    values.emplace_back(u"kept");
    // The lists given are appended to, never cleared.
    EXPECT_TRUE(SplitConnectionString(u"B=\"2\"", names, values));
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ(u"A", names[0]);
    EXPECT_EQ(u"kept", names[1]);
    EXPECT_EQ(u"B", names[2]);
    EXPECT_EQ(u"2", values[2]);
}

TEST(ConnectionString, AnyNumberOfQuotedPairsOfAnyLength) {
    std::u16string text;
    constexpr size_t kPairs = 100000;
    // Pair i is named K plus a letter chosen by i % 26, and its value is v; plus the digit i % 10.
    // The last i is 99999, with remainders 3 and 9, hence Kd and v;9 below. The ; inside each
    // quoted value would break a parser that simply cuts at separators.
    for (size_t i = 0; i < kPairs; ++i) {
        text += u'K';
        text += char16_t(u'a' + i % 26);
        text += u"=\"v;";
        text += char16_t(u'0' + i % 10);
        text += u"\";";
    }
    ConnectionStringList names, values;
    ASSERT_TRUE(ParseConnectionString(text, names, values));
    ASSERT_EQ(kPairs, names.size());
    EXPECT_EQ(u"Ka", names[0]);
    EXPECT_EQ(u"v;0", values[0]);
    EXPECT_EQ(u"Kd", names[kPairs - 1]);
    EXPECT_EQ(u"v;9", values[kPairs - 1]);

    const std::u16string longValue(10000, u'x');
    // The long quoted value ends in a ; of its own, which must stay part of it: 10001 characters
    // in all. Plain pairs stand on both sides and the empty piece before Long is skipped, so three
    // pairs result.
    const Parsed parsed = parse(u"A=1;;Long=\"" + longValue + u";\";B=2");
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(3u, parsed.pairs.size());
    EXPECT_EQ(u"Long", parsed.pairs[1].first);
    EXPECT_EQ(longValue + u";", parsed.pairs[1].second);
    // The same length without quotes takes the plain path, where the value ends with the text.
    const Parsed plain = parse(u"Long=" + longValue);
    ASSERT_EQ(1u, plain.pairs.size());
    EXPECT_EQ(longValue, plain.pairs[0].second);
}

} // namespace
