/*
 * Each change opens its key through writableKey, is made on that handle, and closes it. If the key
 * cannot be opened, the test records a failure and the change is skipped.
 */
#include "registryvalues.h"

#include <gtest/gtest.h>

namespace zxtest {

namespace {

// Opens (creating) root\keyPath for writing; null on failure.
HKEY writableKey(HKEY root, std::u16string_view keyPath) {
    // A view need not end in a zero, which the registry call requires, hence the copy.
    const std::u16string path(keyPath);
    HKEY key = nullptr;
    const LSTATUS err = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    EXPECT_EQ(err, ERROR_SUCCESS) << "cannot create a registry key";
    return err == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

void setRegistryData(HKEY root, std::u16string_view keyPath, std::u16string_view name, DWORD type,
                     const void* data, size_t size) {
    if (HKEY key = writableKey(root, keyPath)) {
        const std::u16string valueName(name);
        EXPECT_EQ(RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data),
                                 DWORD(size)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

void setRegistryText(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                     std::u16string_view text, DWORD type, bool terminated) {
    const std::u16string data(text);
    // The size counts bytes, not characters: u"top" gives (3 + 1) * 2 = 8, or 6 unterminated.
    setRegistryData(root, keyPath, name, type, data.c_str(),
                    (data.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
}

void deleteRegistryValue(HKEY root, std::u16string_view keyPath, std::u16string_view name) {
    if (HKEY key = writableKey(root, keyPath)) {
        const std::u16string valueName(name);
        // The result is ignored, so a missing value is no failure, though writableKey has by then
        // created a missing key.
        RegDeleteValueW(key, valueName.c_str());
        RegCloseKey(key);
    }
}

} // namespace zxtest
