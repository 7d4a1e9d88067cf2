// The old stored form of a password read back: the exact inverse of writing it, and texts that
// are not in the form refused.
#include "nqlib/sscrambler.h"

#include <gtest/gtest.h>

namespace {

using NQLib500::SScrambler;
using NQLib500::SWCharString;

TEST(SScrambler, DecryptsWhatItEncrypted) {
    for (std::u16string_view password :
         {std::u16string_view(u""), std::u16string_view(u"p"), std::u16string_view(u"pwd"),
          std::u16string_view(u"ab"), std::u16string_view(u"\u00e9t\u00e9 \u4e2d\u6587\U0001F511"),
          std::u16string_view(u"a longer password with ; and = in it")}) {
        const SWCharString stored = SScrambler::EncryptPasswordDB(password, nullptr);
        SWCharString back(u"left over");
        ASSERT_TRUE(SScrambler::DecryptPasswordDB(stored.view(), back, nullptr));
        EXPECT_EQ(password, back.view());
    }
}

TEST(SScrambler, RefusesTextsNotInTheForm) {
    const SWCharString one = SScrambler::EncryptPasswordDB(u"p", nullptr); // 9 characters
    const std::u16string good(one.view());
    struct Case {
        const char* why;
        std::u16string text;
    };
    std::u16string noZ = good;
    noZ[0] = u'y';
    std::u16string outside = good;
    outside[6] = u'p'; // one past "o"
    std::u16string below = good;
    below[6] = u'/';
    std::u16string oddCount = good;
    oddCount[4] = u'1'; // a byte count of 1
    std::u16string padding = good;
    padding[8] = u'1'; // the padding byte of the only group
    const Case cases[] = {
        {"no leading z", noZ},
        {"too short", good.substr(0, 4)},
        {"a length that is not 5 plus a multiple of 4", good + u"0"},
        {"a group more than the count", good + u"0000"},
        {"a character past \"o\"", outside},
        {"a character below \"0\"", below},
        {"an odd byte count", oddCount},
        {"a count of 0", u"z0000"},
        {"padding that is not zero", padding},
        {"plain text", u"password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SWCharString back(u"left over");
        EXPECT_FALSE(SScrambler::DecryptPasswordDB(c.text, back, nullptr));
        EXPECT_TRUE(back.isEmpty());
    }
}

} // namespace
