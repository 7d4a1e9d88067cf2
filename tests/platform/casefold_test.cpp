#include "win/casefold.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseFold, SimpleFoldingOfTheBasicMultilingualPlane) {
    const struct {
        char16_t in;
        char16_t folded;
    } cases[] = {
        {u'A', u'a'},
        {u'z', u'z'},
        {u'@', u'@'},
        {u'[', u'['},
        {u'\u00C0', u'\u00E0'}, // À
        {u'\u00DE', u'\u00FE'}, // Þ
        {u'\u00D7', u'\u00D7'}, // × has no case
        {u'\u00DF', u'\u00DF'}, // ß folds to "ss" only in full folding
        {u'\u1E9E', u'\u00DF'}, // capital sharp s
        {u'\u00B5', u'\u03BC'}, // micro sign to mu
        {u'\u0100', u'\u0101'}, // alternating pairs of Latin Extended-A
        {u'\u0101', u'\u0101'},
        {u'\u0130', u'\u0130'},               // dotted capital I has no one-to-one folding
        {u'\u03A3', u'\u03C3'},               // Σ
        {u'\u03C2', u'\u03C3'},               // final ς
        {u'\u0401', u'\u0451'},               // Ё
        {u'\u212A', u'k'},                    // Kelvin sign
        {u'\u2160', u'\u2170'},               // Roman numeral one
        {u'\uAB70', u'\u13A0'},               // Cherokee folds to its capital letters
        {u'\uFF21', u'\uFF41'},               // fullwidth A
        {char16_t(0xD801), char16_t(0xD801)}, // a surrogate stays
        {u'\uFFFF', u'\uFFFF'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zx::foldCase(c.in), c.folded) << std::hex << unsigned(c.in);
    }
}

TEST(CaseFold, ComparisonAgreesWithFolding) {
    EXPECT_TRUE(zx::equalsFolded(u"InprocServer32", u"INPROCSERVER32"));
    EXPECT_TRUE(zx::equalsFolded(u"ΣΊΣΥΦΟΣ", u"σίσυφος"));
    EXPECT_FALSE(zx::equalsFolded(u"Straße", u"STRASSE"));
    EXPECT_FALSE(zx::equalsFolded(u"abc", u"abcd"));
    EXPECT_EQ(zx::compareFolded(u"alpha", u"ALPHA"), std::strong_ordering::equal);
    EXPECT_EQ(zx::compareFolded(u"Alpha", u"b"), std::strong_ordering::less);
    EXPECT_EQ(zx::compareFolded(u"B", u"a"), std::strong_ordering::greater);
    EXPECT_EQ(zx::compareFolded(u"ab", u"AB c"), std::strong_ordering::less);
    EXPECT_EQ(zx::foldCase(std::u16string_view(u"ÅSA Ωmega")), u"åsa ωmega");
}

} // namespace
