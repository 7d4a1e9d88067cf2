/*
 * Checks that a GUID survives the trip to braced text and back, that parsing accepts either letter
 * case, and that a short buffer or malformed text is refused.
 */
#include "win/unknwn.h"

#include <gtest/gtest.h>

TEST(Guid, TextFormRoundTripsAndRejectsMalformedText) {
    constexpr GUID g = zx::makeGuid("0123abcd-4567-89ef-0a1b-2c3d4e5f6071");
    OLECHAR text[39];
    ASSERT_EQ(39, StringFromGUID2(&g, text, 39));
    EXPECT_EQ(std::u16string(u"{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}"), std::u16string(text));
    GUID back{};
    ASSERT_EQ(S_OK, CLSIDFromString(text, &back));
    EXPECT_EQ(g, back);
    EXPECT_EQ(S_OK, CLSIDFromString(u"{0123abcd-4567-89ef-0a1b-2c3d4e5f6071}", &back));
    EXPECT_EQ(g, back);
    // The text is 38 characters plus a terminator, so a buffer of 38 is one short and gives 0.
    EXPECT_EQ(0, StringFromGUID2(&g, text, 38));
    for (const char16_t* bad : {u"", u"{0123abcd-4567-89ef-0a1b-2c3d4e5f607}", u"0123abcd-4567-89ef-0a1b-2c3d4e5f6071",
                                u"{0123abcd-4567-89ef-0a1b-2c3d4e5f6071}x", u"{0123abcg-4567-89ef-0a1b-2c3d4e5f6071}"})
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(bad, &back)) << std::u16string(bad).size();
    EXPECT_EQ(IID_IUnknown, ZX_IID_OF(IUnknown));
}
