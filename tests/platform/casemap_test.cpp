#include "win/casefold.h"
#include "win/casemap.h"

#include <gtest/gtest.h>

namespace {

// Code units whose simple mappings differ from the full ones or lie at the edges of the table.
TEST(CaseMap, SimpleLowerAndUpperCase) {
    const struct {
        char16_t in;
        char16_t lower;
        char16_t upper;
    } cases[] = {
        {u'A', u'a', u'A'},
        {u'z', u'z', u'Z'},
        {u'\u007F', u'\u007F', u'\u007F'},
        {u'\u0080', u'\u0080', u'\u0080'},
        {u'\u00B5', u'\u00B5', u'\u039C'}, // micro sign upper-cases to Greek capital mu
        {u'\u00DF', u'\u00DF', u'\u00DF'}, // ß has no one-to-one upper case
        {u'\u00FF', u'\u00FF', u'\u0178'},
        {u'\u0130', u'i', u'\u0130'},      // dotted capital I lower-cases to i
        {u'\u0131', u'\u0131', u'I'},      // dotless i upper-cases to I
        {u'\u01C5', u'\u01C6', u'\u01C4'}, // title-case Dž has both
        {u'\u0345', u'\u0345', u'\u0399'}, // combining ypogegrammeni
        {u'\u1E9E', u'\u00DF', u'\u1E9E'},
        {u'\u1F80', u'\u1F80', u'\u1F88'}, // its full upper case is two characters
        {u'\u10A0', u'\u2D00', u'\u10A0'}, // Georgian
        {u'\u2C00', u'\u2C30', u'\u2C00'}, // Glagolitic
        {u'\u13A0', u'\uAB70', u'\u13A0'}, // Cherokee capitals lower-case to the small forms
        {u'\uAB70', u'\uAB70', u'\u13A0'},
        {u'\uFF5A', u'\uFF5A', u'\uFF3A'},
        {char16_t(0xDC00), char16_t(0xDC00), char16_t(0xDC00)}, // a surrogate stays
        {u'\uFFFF', u'\uFFFF', u'\uFFFF'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zx::lowerCase(c.in), c.lower) << std::hex << unsigned(c.in);
        EXPECT_EQ(zx::upperCase(c.in), c.upper) << std::hex << unsigned(c.in);
    }
}

TEST(CaseMap, WhiteSpaceIsTheUnicodeProperty) {
    for (const char16_t c :
         {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u0085', u'\u00A0', u'\u1680', u'\u2000',
          u'\u200A', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000'}) {
        EXPECT_TRUE(zx::isWhiteSpace(c)) << std::hex << unsigned(c);
    }
    for (const char16_t c : {u'\0', u'\u0008', u'\u000E', u'\u001C', u'\u001F', u'a', u'\u180E',
                             u'\u200B', u'\u2060', u'\uFEFF', char16_t(0xD800)}) {
        EXPECT_FALSE(zx::isWhiteSpace(c)) << std::hex << unsigned(c);
    }
}

// Folding and the mappings come from one table and agree where the folding is the lower case.
TEST(CaseMap, FoldingAgreesWithLowerCaseForOrdinaryLetters) {
    for (const char16_t c : {u'Q', u'\u00C9', u'\u0401', u'\u0531', u'\u10A0', u'\uFF21'}) {
        EXPECT_EQ(zx::foldCase(c), zx::lowerCase(c)) << std::hex << unsigned(c);
    }
}

} // namespace
