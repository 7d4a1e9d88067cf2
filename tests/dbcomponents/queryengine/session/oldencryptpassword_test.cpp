// The old stored form of a password: its shape, and the machine-wide settings that replace the
// built-in table and shift (ignored when of another type or size).
#include "oldencryptpassword.h"

#include "configkeys.h"
#include "registryvalues.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using NQLib500::SWCharString;

// The characters of the form: "0" plus 0 to 63.
bool usesTheFormsCharacters(const SWCharString& text) {
    // The leading "z" is skipped because it lies outside the range (122 against a top of 111).
    // substr(1) throws on an empty text, so this is called with the forms of non-empty passwords
    // only.
    for (char16_t c : text.view().substr(1)) {
        if (c < u'0' || c > u'0' + 63)
            return false;
    }
    return true;
}

TEST(OldEncryptPassword, HasItsShape) {
    EXPECT_EQ(u"", OldEncryptPassword(u"").str());
    struct Case {
        std::u16string_view password;
        const char16_t* count; // the four characters of the byte count
    };
    // The count is written in base 64 with "0" as the zero digit: "a longer password" has 17
    // characters, so 34 bytes, and "0" + 34 is "R".
    for (const Case& c : {Case{u"p", u"0002"}, Case{u"pw", u"0004"}, Case{u"pwd", u"0006"},
                          Case{u"a longer password", u"000R"}}) {
        const SWCharString text = OldEncryptPassword(c.password);
        const size_t bytes = 2 * c.password.size();
        // After five characters of head, three bytes become four characters and a part group is
        // filled up: "p" has 2 bytes and gives 5 + 4 * 1 = 9, "pw" has 4 and gives 5 + 4 * 2 = 13.
        EXPECT_EQ(5 + 4 * ((bytes + 2) / 3), text.length());
        EXPECT_EQ(u'z', text.view()[0]);
        EXPECT_EQ(std::u16string_view(c.count), text.view().substr(1, 4));
        EXPECT_TRUE(usesTheFormsCharacters(text));
        EXPECT_EQ(text, OldEncryptPassword(c.password)) << "the same each time";
    }
    EXPECT_NE(OldEncryptPassword(u"ab"), OldEncryptPassword(u"ba"));
}

TEST(OldEncryptPassword, TheSettingsReplaceTheTableAndTheShift) {
    // Taken before a setting is written, since later calls pick up whatever the registry holds at
    // that moment.
    const SWCharString builtIn = OldEncryptPassword(u"secret");

    std::array<uint8_t, 128> zeros{};
    zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                            kOldPasswordScrambleTableValue, REG_BINARY, zeros.data(),
                            zeros.size());
    // A table of zeros leaves the bytes as they are: "s" (115), 0 and "e" (101) give the group
    // "0"+51, "0"+1*16+0, "0"+1*16+0, "0"+37.
    const SWCharString plain = OldEncryptPassword(u"secret");
    // Six characters are 12 bytes, and "0" + 12 is "<".
    EXPECT_EQ(u"z000<", plain.view().substr(0, 5));
    // 115 is 64 + 51 and 101 is 64 + 37: the low six bits go into the first and last character,
    // the 64 of each into the two between.
    EXPECT_EQ(u"c@@U", plain.view().substr(5, 4));
    const DWORD shift = 5;
    zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                            kOldPasswordScrambleShiftValue, REG_DWORD, &shift, sizeof shift);
    EXPECT_EQ(plain, OldEncryptPassword(u"secret")) << "any shift of a table of zeros";

    zxtest::deleteRegistryValue(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                                kOldPasswordScrambleTableValue);
    EXPECT_NE(builtIn, OldEncryptPassword(u"secret")) << "the shift alone changes the form";
    // Text under the same name takes the place of the DWORD 5, and the table is already deleted,
    // so both built-in settings are back in force.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                            kOldPasswordScrambleShiftValue, u"5");
    EXPECT_EQ(builtIn, OldEncryptPassword(u"secret")) << "a shift that is not a DWORD";
    zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                            kOldPasswordScrambleTableValue, REG_BINARY, zeros.data(), 127);
    EXPECT_EQ(builtIn, OldEncryptPassword(u"secret")) << "a table of another size";
}

// Reading the form back uses the same settings as writing it.
TEST(OldEncryptPassword, ReadsBackWithTheSameSettings) {
    std::array<uint8_t, 128> table{};
    // The cast wraps at 256 (entry 36 is 255, entry 37 is 6). As 7 is odd, no two entries are
    // equal, so the shift matters here, unlike with a table of zeros.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i * 7 + 3);
    const DWORD shift = 9;
    // The built-in round must come first: the second round writes the settings and leaves them
    // there.
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "configured" : "built in");
        if (configured) {
            zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                                    kOldPasswordScrambleTableValue, REG_BINARY, table.data(),
                                    table.size());
            zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey,
                                    kOldPasswordScrambleShiftValue, REG_DWORD, &shift,
                                    sizeof shift);
        }
        // Byte counts of 0, 2 and 6 cover the empty form, a part group and full groups. The last
        // character has two non-zero bytes, so high bytes are tested too.
        for (std::u16string_view password : {u"", u"p", u"pwd", u"\u00e4\u00df\u4e2d"}) {
            SWCharString back;
            ASSERT_TRUE(OldDecryptPassword(OldEncryptPassword(password).view(), back));
            EXPECT_EQ(password, back.view());
        }
    }
}

} // namespace
