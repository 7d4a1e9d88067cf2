/*
 * Checks that BSTR calls take lengths from the stored byte count rather than from a terminator,
 * and that the UTF-8 and UTF-16 conversions round-trip valid text and replace malformed input.
 */
#include "win/oleauto.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Bstr, LengthComesFromThePrefixAndTextRoundTrips) {
    const char16_t text[] = u"a\0b\U0001F600z"; // embedded zero and a surrogate pair
    // Six code units: a, zero, b, two surrogates and z. The literal's own terminator is
    // subtracted, so the byte length is 12.
    const UINT chars = UINT(sizeof(text) / sizeof(char16_t) - 1);
    BSTR b = SysAllocStringLen(text, chars);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(chars, SysStringLen(b));
    EXPECT_EQ(chars * 2, SysStringByteLen(b));
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(chars * 2, prefix);
    EXPECT_EQ(0, b[chars]);
    EXPECT_EQ(0, std::memcmp(text, b, chars * 2));
    SysFreeString(b);

    BSTR s = SysAllocString(u"\U0001F600 smile");
    EXPECT_EQ(8u, SysStringLen(s));
    EXPECT_EQ(u"\U0001F600 smile", std::u16string(s));
    EXPECT_EQ("\xF0\x9F\x98\x80 smile", zx::toUtf8(s));
    EXPECT_EQ(std::u16string(s), zx::toUtf16(zx::toUtf8(s)));
    SysFreeString(s);
}

TEST(Bstr, NullAndByteLengthForms) {
    SysFreeString(nullptr);
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    BSTR empty = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(3u, SysStringLen(empty));
    EXPECT_EQ(0, empty[0]);
    SysFreeString(empty);
    // Three bytes hold one whole character, as the character length is 3 / 2 rounded down.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(3u, SysStringByteLen(odd));
    EXPECT_EQ(1u, SysStringLen(odd));
    SysFreeString(odd);
    BSTR r = SysAllocString(u"old");
    ASSERT_TRUE(SysReAllocString(&r, u"newer"));
    EXPECT_EQ(u"newer", std::u16string(r));
    SysFreeString(r);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because \xC3b would be read as one hex escape.
    EXPECT_EQ(u"a\uFFFDb", zx::toUtf16("a\xC3" "b"));
    // Only the first character is compared, which leaves the number of replacements open.
    EXPECT_EQ(u"\uFFFD", zx::toUtf16("\xED\xA0\x80").substr(0, 1));
    EXPECT_EQ("\xEF\xBF\xBD", zx::toUtf8(std::u16string(1, char16_t(0xD800))));
}
