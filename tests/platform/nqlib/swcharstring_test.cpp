/*
 * Checks the UTF-16 string class and its case-blind key type against tables and single calls: case
 * mapping, trimming, comparison, searching, splitting, UTF-8 conversion and null input. The rule
 * behind much of it is that case is handled one character at a time, beyond ASCII and without
 * changing a length. Comparison, search, map order and hashing have to agree on that folding, or a
 * key could be stored under one spelling and missed under another.
 */
#include "nqlib/swcharstring.h"
#include "nqlib/swcharstringnocase.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

using NQLib500::SWCharString;
using NQLib500::SWCharStringNoCase;

namespace {

struct CaseCase {
    const char16_t* text;
    const char16_t* lower;
    const char16_t* upper;
};

// Simple (one-to-one) mappings: no letter changes its length, and letters without a simple
// mapping (ß upper-cased, ŉ) stay as they are.
const CaseCase kCaseCases[] = {
    {u"", u"", u""},
    {u"Hello World 123", u"hello world 123", u"HELLO WORLD 123"},
    {u"ÄÖÜäöü", u"äöüäöü", u"ÄÖÜÄÖÜ"},
    {u"Straße", u"straße", u"STRAßE"},
    {u"ΣΊΣΥΦΟΣ σίσυφος", u"σίσυφοσ σίσυφος", u"ΣΊΣΥΦΟΣ ΣΊΣΥΦΟΣ"},
    {u"МОСКВА Москва", u"москва москва", u"МОСКВА МОСКВА"},
    {u"İstanbul ıi", u"istanbul ıi", u"İSTANBUL II"},
    {u"Ǆǅǆ", u"ǆǆǆ", u"ǄǄǄ"},
    {u"ＡＢＣａｂｃ", u"ａｂｃａｂｃ", u"ＡＢＣＡＢＣ"},
    {u"Ꭰꭰ", u"ꭰꭰ", u"ᎠᎠ"},
    {u"日本語", u"日本語", u"日本語"},
    {u"\xD83D\xDE00", u"\xD83D\xDE00", u"\xD83D\xDE00"}, // a surrogate pair is left alone
};

// Each direction starts from a fresh copy of the text, so one mapping can't hide a mistake in the
// other. The Greek row shows that such a round trip would lose information: "ς" becomes "Σ", which
// goes back to "σ".
TEST(SWCharStringTest, CaseMappingBeyondAscii) {
    for (const CaseCase& c : kCaseCases) {
        SWCharString lower(c.text);
        SWCharString upper(c.text);
        EXPECT_EQ(lower.toLower(), c.lower) << SWCharString(c.text).toUtf8();
        EXPECT_EQ(upper.toUpper(), c.upper) << SWCharString(c.text).toUtf8();
    }
}

// The last two fields hold what is left after trimming that one side, so left still has the white
// space at its end.
struct TrimCase {
    const char16_t* text;
    const char16_t* both;
    const char16_t* left;
    const char16_t* right;
};

const TrimCase kTrimCases[] = {
    {u"", u"", u"", u""},
    {u"   ", u"", u"", u""},
    {u"abc", u"abc", u"abc", u"abc"},
    {u" \t\r\na b\n", u"a b", u"a b\n", u" \t\r\na b"},
    {u"\u00A0x\u3000", u"x", u"x\u3000", u"\u00A0x"}, // no-break and ideographic
    {u"\u2003\u2028\u0085x\u202F\u205F", u"x", u"x\u202F\u205F", u"\u2003\u2028\u0085x"},
    {u"\u200Bx\u200B", u"\u200Bx\u200B", u"\u200Bx\u200B", u"\u200Bx\u200B"}, // not white space
    {u"\u00A0\u00A0", u"", u"", u""},
};

TEST(SWCharStringTest, TrimRemovesUnicodeWhiteSpace) {
    for (const TrimCase& c : kTrimCases) {
        SWCharString both(c.text);
        SWCharString left(c.text);
        SWCharString right(c.text);
        EXPECT_EQ(both.trim(), c.both) << SWCharString(c.text).toUtf8();
        EXPECT_EQ(left.trimLeft(), c.left) << SWCharString(c.text).toUtf8();
        EXPECT_EQ(right.trimRight(), c.right) << SWCharString(c.text).toUtf8();
    }
}

struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    // Only the sign counts, not the size of the result.
    int noCase; // sign of compareNoCase
};

// Order follows the folded characters: "I" folds to "i" (U+0069), which lies below "ı" (U+0131),
// hence the 1. A text that is the beginning of another sorts before it.
const CompareCase kCompareCases[] = {
    {u"", u"", 0},
    {u"abc", u"ABC", 0},
    {u"abc", u"abd", -1},
    {u"ABD", u"abc", 1},
    {u"ab", u"abc", -1},
    {u"ÄRGER", u"ärger", 0},
    {u"ΣΑΣ", u"σας", 0},  // final sigma folds to sigma
    {u"\u212A", u"k", 0}, // Kelvin sign
    {u"ǅ", u"ǆ", 0},      // title case
    {u"ı", u"I", 1},      // dotless i is its own letter under simple folding
    {u"zxdb_X.DLL", u"ZXDB_x.dll", 0},
    {u"a", u"b", -1},
};

TEST(SWCharStringTest, CompareWithAndWithoutCase) {
    for (const CompareCase& c : kCompareCases) {
        const SWCharString a(c.a);
        const int noCase = a.compareNoCase(c.b);
        // Reduces any result to -1, 0 or 1, for example 5 to 1 - 0 = 1.
        EXPECT_EQ((noCase > 0) - (noCase < 0), c.noCase) << a.toUtf8();
        EXPECT_EQ(a.equalsNoCase(c.b), c.noCase == 0) << a.toUtf8();
        EXPECT_EQ(a.compare(c.b) == 0, std::u16string_view(c.a) == c.b) << a.toUtf8();
    }
    // With case, the code units decide: "A" is 0x41 and "a" is 0x61.
    EXPECT_LT(SWCharString(u"ABC").compare(u"abc"), 0);
    EXPECT_NE(SWCharString(u"abc"), SWCharString(u"ABC"));
}

TEST(SWCharStringTest, SearchWithAndWithoutCase) {
    // Positions used below: "Files" starts at 8, the slash is at 13, "ZXDB_Sqlite" fills 14 to 24
    // and the dot is at 25.
    const SWCharString s(u"Program Files/ZXDB_Sqlite.DLL");
    EXPECT_EQ(s.find(u'/'), 13u);
    EXPECT_EQ(s.find(u"zxdb"), SWCharString::npos);
    EXPECT_EQ(s.findNoCase(u"zxdb_sqlite"), 14u);
    EXPECT_EQ(s.findNoCase(u"files"), 8u);
    // The search starts one past the "F", so the only match is already behind it.
    EXPECT_EQ(s.findNoCase(u"files", 9), SWCharString::npos);
    EXPECT_TRUE(s.endsWithNoCase(u".dll"));
    EXPECT_FALSE(s.endsWith(u".dll"));
    EXPECT_TRUE(s.startsWithNoCase(u"PROGRAM"));
    // A suffix longer than the text must give false and not read before its start.
    EXPECT_FALSE(SWCharString(u"ab").endsWithNoCase(u"abc"));
    EXPECT_EQ(s.rfind(u'.'), 25u);
    EXPECT_EQ(SWCharString(u"ab").findNoCase(u"abc"), SWCharString::npos);
    EXPECT_EQ(SWCharString(u"ÄÖ").findNoCase(u"ö"), 1u);
}

TEST(SWCharStringTest, SplitAtFirstCharacterAndIntoPieces) {
    SWCharString before;
    SWCharString after;
    EXPECT_TRUE(SWCharString(u"a%PATH%b").splitAt(u'%', before, after));
    EXPECT_EQ(before, u"a");
    EXPECT_EQ(after, u"PATH%b");
    // Without the separator the whole text goes to the first output and the second is cleared,
    // which removes "PATH%b" from the call before.
    EXPECT_FALSE(SWCharString(u"plain").splitAt(u'%', before, after));
    EXPECT_EQ(before, u"plain");
    EXPECT_EQ(after, u"");
    EXPECT_TRUE(SWCharString(u"%").splitAt(u'%', before, after));
    EXPECT_EQ(before, u"");
    EXPECT_EQ(after, u"");

    // The source may be one of the outputs.
    SWCharString rest(u"x;y;z");
    SWCharString head;
    EXPECT_TRUE(rest.splitAt(u';', head, rest));
    EXPECT_EQ(head, u"x");
    EXPECT_EQ(rest, u"y;z");

    // Unlike SStrTok, split keeps empty pieces: four separators always give five pieces, and an
    // empty text gives one empty piece.
    const auto pieces = SWCharString(u";a;;b;").split(u';');
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], u"");
    EXPECT_EQ(pieces[1], u"a");
    EXPECT_EQ(pieces[2], u"");
    EXPECT_EQ(pieces[3], u"b");
    EXPECT_EQ(pieces[4], u"");
    EXPECT_EQ(SWCharString().split(u';').size(), 1u);
}

TEST(SWCharStringTest, Utf8AtTheEdges) {
    const SWCharString s(u"Grüße \xD83D\xDE00");
    // The surrogate pair D83D DE00 is the single character U+1F600 and must become one sequence of
    // four bytes, not two of three. The literal is split so that the "e" is not taken into the hex
    // escape.
    EXPECT_EQ(s.toUtf8(), "Gr\xC3\xBC\xC3\x9F"
                          "e \xF0\x9F\x98\x80");
    EXPECT_EQ(SWCharString::fromUtf8(s.toUtf8()), s);
    // A byte that is not valid UTF-8 becomes one U+FFFD, and the text after it is kept.
    EXPECT_EQ(SWCharString::fromUtf8("a\xFF"
                                     "b"),
              u"a\uFFFDb");
}

TEST(SWCharStringTest, NullAndAppend) {
    // A typed variable, because a bare nullptr would not say which overload is meant. A null
    // pointer counts as empty text in construction, comparison and appending.
    const char16_t* none = nullptr;
    SWCharString s(none);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s == none);
    s += none;
    s += u"ab";
    s += u'c';
    s.append(SWCharString(u"d"));
    EXPECT_EQ(s + u"e", u"abcde");
    // The arguments are start and length. The text is still "abcd", since + made a new string; a
    // start or length beyond the end is cut to what is there.
    EXPECT_EQ(s.substring(1, 2), u"bc");
    EXPECT_EQ(s.substring(9), u"");
    EXPECT_EQ(s.right(2), u"cd");
    EXPECT_EQ(s.right(9), u"abcd");
    EXPECT_EQ(s.last(), u'd');
    EXPECT_EQ(SWCharString().last(), u'\0');
}

TEST(SWCharStringNoCaseTest, MapKeysIgnoreCase) {
    std::map<SWCharStringNoCase, int> ordered;
    ordered[u"zxdb_X.dll"] = 1;
    // Finds the entry made above and changes only its value; the key keeps its first spelling.
    ordered[u"ZXDB_X.DLL"] = 2;
    ordered[u"Zxdb_Ä.dll"] = 3;
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[u"zxdb_x.DLL"], 2);
    EXPECT_EQ(ordered.at(u"ZXDB_ä.DLL"), 3);
    EXPECT_EQ(ordered.begin()->first.str(), u"zxdb_X.dll"); // keeps the case it was given

    // Equal keys must have equal hashes, so the hash has to fold the final sigma just as the
    // comparison does.
    std::unordered_map<SWCharStringNoCase, int> hashed;
    hashed[u"ΣΑΣ"] = 1;
    hashed[u"σας"] = 2;
    EXPECT_EQ(hashed.size(), 1u);
    EXPECT_EQ(hashed[u"Σας"], 2);

    // The comparators serve plain strings and look up views without a copy.
    std::map<SWCharString, int, SWCharStringNoCase::Less> plain;
    plain[SWCharString(u"Name")] = 7;
    // Looks up a view directly, which std::map allows only because Less is a transparent
    // comparator.
    EXPECT_EQ(plain.count(std::u16string_view(u"NAME")), 1u);
    std::unordered_map<SWCharString, int, SWCharStringNoCase::Hash, SWCharStringNoCase::Equal>
        plainHashed;
    plainHashed[SWCharString(u"Name")] = 7;
    EXPECT_EQ(plainHashed.count(SWCharString(u"nAME")), 1u);
    // The Kelvin sign and "K" both fold to "k", so their hashes must be the same.
    EXPECT_EQ(SWCharStringNoCase::hashNoCase(u"K"), SWCharStringNoCase::hashNoCase(u"\u212A"));
}

} // namespace
