/*
 * Writes raw values with the Win32 registry calls and reads them back through Registry, checking
 * the text each value type becomes and the error codes for missing keys, missing values and
 * unopened handles. setString adds a terminator and passes its bytes to setValue, which creates
 * the key if needed and stores them. All tests share one key path and none deletes it, yet some
 * expect it to be absent under a root or view another test writes to. They therefore need a
 * registry that starts empty for each test.
 */
#include "nqlib/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using NQLib500::Registry;
using NQLib500::SWCharString;

namespace {

const char16_t kKey[] = u"Software\\Orvane Quillmark\\Zerlithnet\\NQLibTest";

// The byte count is stored exactly as given, so callers can write data that setString can't
// produce, such as text without a terminator. The ASSERT macros return from this helper only,
// which is why it is void; the calling test goes on after a failure.
void setValue(HKEY root, const char16_t* name, DWORD type, const void* data, size_t size,
              REGSAM view = 0) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), DWORD(size)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void setString(HKEY root, const char16_t* name, DWORD type, std::u16string_view text,
               REGSAM view = 0) {
    std::u16string data(text);
    // Registry text sizes count the terminator, so it becomes part of the data: u"" is stored as 2
    // bytes, not 0.
    data.push_back(u'\0');
    setValue(root, name, type, data.data(), data.size() * sizeof(char16_t), view);
}

TEST(RegistryTest, ValuesAsText) {
    setString(HKEY_CURRENT_USER, u"Plain", REG_SZ, u"C:\\Program Files\\ZX");
    setString(HKEY_CURRENT_USER, u"Expand", REG_EXPAND_SZ, u"%TEMP%\\zx");
    setString(HKEY_CURRENT_USER, u"Empty", REG_SZ, u"");
    setString(HKEY_CURRENT_USER, u"Unicode", REG_SZ, u"Grüße ✓");
    setString(HKEY_CURRENT_USER, u"", REG_SZ, u"default value");
    // The length is explicit because the constructor would otherwise stop at the first null. The 6
    // units hold "a", "bc" and the closing empty string, and they read back as "a;bc".
    const std::u16string multi(u"a\0bc\0\0", 6);
    setValue(HKEY_CURRENT_USER, u"Multi", REG_MULTI_SZ, multi.data(), multi.size() * 2);
    const std::u16string unterminated(u"abc");
    // 6 bytes are the three characters without a terminator; the reader has to take the end from
    // the size.
    setValue(HKEY_CURRENT_USER, u"Unterminated", REG_SZ, unterminated.data(), 6);
    // Above 2147483647, so a conversion through a signed 32-bit number would give a negative text.
    // The Qword value does the same for 64 bits.
    const uint32_t dword = 4000000000u;
    setValue(HKEY_CURRENT_USER, u"Dword", REG_DWORD, &dword, sizeof dword);
    const uint64_t qword = 18000000000000000000ull;
    setValue(HKEY_CURRENT_USER, u"Qword", REG_QWORD, &qword, sizeof qword);
    // The leading 0x00 shows that each byte gives two lower-case hex digits and that a zero byte
    // does not end the text.
    const BYTE binary[] = {0x00, 0x1F, 0xAB, 0xFF};
    setValue(HKEY_CURRENT_USER, u"Binary", REG_BINARY, binary, sizeof binary);
    setValue(HKEY_CURRENT_USER, u"None", REG_NONE, nullptr, 0);
    // Texts without a single byte of data, not even the terminator, or with half a character.
    setValue(HKEY_CURRENT_USER, u"NoBytes", REG_SZ, nullptr, 0);
    setValue(HKEY_CURRENT_USER, u"NoBytesExpand", REG_EXPAND_SZ, nullptr, 0);
    setValue(HKEY_CURRENT_USER, u"NoBytesMulti", REG_MULTI_SZ, nullptr, 0);
    setValue(HKEY_CURRENT_USER, u"HalfUnit", REG_SZ, "a", 1);

    const struct {
        const char16_t* name;
        const char16_t* text;
    } cases[] = {
        {u"Plain", u"C:\\Program Files\\ZX"},
        {u"PLAIN", u"C:\\Program Files\\ZX"}, // value names without regard to case
        {u"Expand", u"%TEMP%\\zx"},           // not expanded
        {u"Empty", u""},
        {u"Unicode", u"Grüße ✓"},
        {u"", u"default value"},
        {u"Multi", u"a;bc"},
        {u"Unterminated", u"abc"},
        {u"Dword", u"4000000000"},
        {u"Qword", u"18000000000000000000"},
        {u"Binary", u"001fabff"},
        {u"None", u""},
        {u"NoBytes", u""},
        {u"NoBytesExpand", u""},
        {u"NoBytesMulti", u""},
        {u"HalfUnit", u""},
    };
    Registry key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // The old content proves that a read replaces the output even when the result is empty.
        SWCharString text(u"stale");
        EXPECT_EQ(key.readValue(c.name, text), ERROR_SUCCESS) << SWCharString(c.name).toUtf8();
        EXPECT_EQ(text, c.text) << SWCharString(c.name).toUtf8();
    }
    SWCharString text(u"stale");
    EXPECT_EQ(key.readValue(u"Missing", text), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(text.isEmpty());
}

TEST(RegistryTest, OpenAndExistence) {
    setString(HKEY_LOCAL_MACHINE, u"CommonFiles", REG_SZ, u"/opt/zx/common");

    Registry key;
    EXPECT_FALSE(key.isOpen());
    SWCharString text;
    EXPECT_EQ(key.readValue(u"CommonFiles", text), ERROR_INVALID_HANDLE);
    // The key exists only under HKEY_LOCAL_MACHINE here, and a failed open must leave the object
    // closed.
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.isOpen());
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
    EXPECT_EQ(key.readValue(u"commonfiles", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"/opt/zx/common");

    Registry moved(std::move(key));
    // Reads the moved-from object on purpose: the move has to take the handle away so that only
    // one object closes it.
    EXPECT_FALSE(key.isOpen());
    EXPECT_TRUE(moved.isOpen());
    moved.close();
    EXPECT_FALSE(moved.isOpen());

    LSTATUS err = ERROR_SUCCESS;
    EXPECT_TRUE(Registry::keyExists(HKEY_LOCAL_MACHINE, kKey, 0, &err));
    EXPECT_EQ(err, ERROR_SUCCESS);
    // Creating the full path also created this parent key, and the different case must not matter.
    EXPECT_TRUE(Registry::keyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVANE QUILLMARK"));
    EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, u"Software\\Nothing\\Here", 0, &err));
    EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Registry::keyExists(HKEY_CURRENT_USER, kKey));
}

TEST(RegistryTest, TheOtherViewIsSeparate) {
    // Written through the 32-bit view only, so the default view must not see the key.
    setString(HKEY_LOCAL_MACHINE, u"View", REG_SZ, u"32-bit", KEY_WOW64_32KEY);
    EXPECT_TRUE(Registry::keyExists(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, kKey));
    Registry key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY), ERROR_SUCCESS);
    SWCharString text;
    EXPECT_EQ(key.readValue(u"View", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"32-bit");
}

} // namespace
