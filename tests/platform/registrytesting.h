// Helpers of the registry tests: an owned HKEY and value data of each type.
#ifndef ZX_TESTS_PLATFORM_REGISTRYTESTING_H
#define ZX_TESTS_PLATFORM_REGISTRYTESTING_H

#include "win/registry.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zxtest {

// Owns at most one open key. Copying is deleted because two owners would close the same handle
// twice.
class Key {
public:
    Key() = default;
    ~Key() { close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY get() const { return key_; }
    // Gives a registry call the place to store a handle. The key held so far is closed first, so
    // one Key can serve several calls without a leak; a handle taken from get() earlier is no
    // longer valid afterwards.
    PHKEY out() {
        close();
        return &key_;
    }
    void close() {
        if (key_) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

private:
    HKEY key_ = nullptr;
};

inline LSTATUS createKey(HKEY root, const char16_t* path, Key& key, REGSAM sam = KEY_ALL_ACCESS,
                         DWORD* disposition = nullptr) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, key.out(),
                           disposition);
}

inline LSTATUS openKey(HKEY root, const char16_t* path, Key& key, REGSAM sam = KEY_READ) {
    return RegOpenKeyExW(root, path, 0, sam, key.out());
}

/// A string value's bytes with the terminator.
inline std::vector<BYTE> textData(const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// Each text gets its own terminator and textData adds one more: {u"a", u"b"} becomes a, 0, b, 0,
// 0, which is 10 bytes. An empty list gives a lone terminator of 2 bytes.
inline std::vector<BYTE> multiTextData(std::initializer_list<std::u16string> texts) {
    std::u16string all;
    for (const auto& t : texts) {
        all += t;
        all.push_back(u'\0');
    }
    return textData(all); // the final terminator ends the list
}

template <typename T>
std::vector<BYTE> numberData(T value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

inline LSTATUS setValue(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size()));
}

/// The data of a value, empty when it cannot be read.
inline std::vector<BYTE> valueData(HKEY key, const char16_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    // The first call, made without a buffer, reports just the size; the second fills the buffer
    // and sets size to what it wrote, hence the resize below.
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, type, data.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    data.resize(size);
    return data;
}

inline std::u16string textValue(HKEY key, const char16_t* name) {
    const std::vector<BYTE> data = valueData(key, name);
    // Halving drops an odd last byte: 5 bytes give 2 characters.
    std::u16string text(data.size() / 2, u'\0');
    if (!text.empty()) {
        std::memcpy(text.data(), data.data(), text.size() * 2);
    }
    // Every terminator at the end goes, so text stored with or without one compares equal.
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

} // namespace zxtest

#endif
