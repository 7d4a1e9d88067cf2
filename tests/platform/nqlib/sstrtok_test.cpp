/*
 * Runs SStrTok over a table of texts and compares the full list of tokens, which never contains an
 * empty one.
 */
#include "nqlib/sstrtok.h"

#include <gtest/gtest.h>

#include <vector>

using NQLib500::SStrTok;
using NQLib500::SWCharString;

namespace {

// Checks the contract between the two calls as it collects: after hasMoreTokens says yes,
// nextToken must succeed, and after the last token it must fail and clear its output.
std::vector<SWCharString> tokens(const char16_t* text, const char16_t* separators) {
    SStrTok tok(text, separators);
    std::vector<SWCharString> out;
    SWCharString t;
    while (tok.hasMoreTokens()) {
        EXPECT_TRUE(tok.nextToken(t));
        out.push_back(t);
    }
    EXPECT_FALSE(tok.nextToken(t));
    EXPECT_TRUE(t.isEmpty());
    return out;
}

struct TokCase {
    const char16_t* text;
    // Each character is a separator of its own, so ",; " splits at any of the three.
    const char16_t* separators;
    std::vector<SWCharString> expected;
};

TEST(SStrTokTest, TokensInOrderWithoutEmptyPieces) {
    const TokCase cases[] = {
        {u"", u";", {}},
        {u";;;", u";", {}},
        {u"a", u";", {u"a"}},
        {u"a;b;c", u";", {u"a", u"b", u"c"}},
        {u";a;;b;", u";", {u"a", u"b"}},
        {u"a, b;c", u",; ", {u"a", u"b", u"c"}},
        {u" a b ", u"", {u" a b "}}, // no separators: the whole text
        {u"zxdb_x.dll;zxdb_ü.dll", u";", {u"zxdb_x.dll", u"zxdb_ü.dll"}},
    };
    for (const TokCase& c : cases) {
        EXPECT_EQ(tokens(c.text, c.separators), c.expected) << SWCharString(c.text).toUtf8();
    }
}

} // namespace
