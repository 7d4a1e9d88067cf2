#include "oldencryptpassword.h"

#include "configkeys.h"
#include "qeassert.h"

#include "win/registry.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kTableSize = 128;
using ScrambleTable = std::array<uint8_t, kTableSize>;

constexpr ScrambleTable kDefaultTable = {
    0x60, 0xb0, 0x54, 0xbe, 0x7c, 0xd4, 0x62, 0x2e, 0x3b, 0x9e, 0x68, 0xf4, 0xc7, 0x7a, 0x77, 0xc7,
    0xce, 0x5e, 0xb1, 0x39, 0xb0, 0x99, 0x07, 0x4e, 0x9b, 0x3b, 0x40, 0xf3, 0x73, 0xb8, 0xd5, 0x4e,
    0xd0, 0x23, 0x75, 0xac, 0xc7, 0xc1, 0xa1, 0xb8, 0x83, 0x21, 0x60, 0xe9, 0x82, 0x02, 0x8a, 0x7d,
    0x56, 0x85, 0x83, 0xe4, 0x8c, 0x7a, 0xd0, 0x0d, 0xbf, 0x90, 0x6a, 0xf0, 0xf0, 0x2c, 0x02, 0x57,
    0x76, 0xf8, 0xc9, 0xa3, 0xa9, 0x59, 0x4f, 0x94, 0x9d, 0x56, 0xab, 0x1a, 0x48, 0x4a, 0x5b, 0x33,
    0xd1, 0x5b, 0x92, 0x8e, 0x22, 0xf0, 0xd1, 0xe9, 0xe9, 0x90, 0x0c, 0x3f, 0x8a, 0x03, 0x2b, 0x3d,
    0xf1, 0x53, 0x37, 0x7b, 0x7c, 0xd7, 0xdb, 0x5a, 0x70, 0x1b, 0x1e, 0x8a, 0xbe, 0x88, 0x48, 0xcb,
    0xeb, 0xa2, 0x61, 0xc8, 0x24, 0xf5, 0xb8, 0x1e, 0xae, 0x98, 0x9f, 0x10, 0x90, 0x89, 0x45, 0x3a,
};
// The shift of scheme version 600, the one in use.
constexpr uint32_t kDefaultShift = 43;

// The table entry of byte i before the shift: 0 to 127.
constexpr uint32_t scrambleIndex(uint32_t i) noexcept {
    return (i * 37u + (i >> 3) * 11u + 5u) % kTableSize;
}

// The setting of that name when it exists with the type and exactly the size; false otherwise.
bool readSetting(HKEY key, const char16_t* name, DWORD wantedType, void* data, DWORD wantedSize) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    const bool usable = type == wantedType && size == wantedSize;
    QE_ASSERT(usable);
    if (!usable)
        return false;
    return RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(data), &size) ==
               ERROR_SUCCESS &&
           type == wantedType && size == wantedSize;
}

struct Scheme {
    ScrambleTable table = kDefaultTable;
    uint32_t shift = kDefaultShift;

    Scheme() {
        HKEY options = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, 0, KEY_READ, &options) !=
            ERROR_SUCCESS)
            return;
        ScrambleTable configured{};
        if (readSetting(options, kOldPasswordScrambleTableValue, REG_BINARY, configured.data(),
                        DWORD(kTableSize)))
            table = configured;
        OPENSSL_cleanse(configured.data(), configured.size());
        DWORD configuredShift = 0;
        if (readSetting(options, kOldPasswordScrambleShiftValue, REG_DWORD, &configuredShift,
                        DWORD(sizeof configuredShift)))
            shift = configuredShift % kTableSize;
        RegCloseKey(options);
    }
    ~Scheme() { OPENSSL_cleanse(table.data(), table.size()); }
    Scheme(const Scheme&) = delete;
    Scheme& operator=(const Scheme&) = delete;
};

// Three bytes as four characters "0" plus 0 to 63.
void appendGroup(NQLib500::SWCharString& text, uint8_t x0, uint8_t x1, uint8_t x2) {
    const char16_t group[4] = {
        char16_t(u'0' + x0 % 64),
        char16_t(u'0' + (x0 / 64) * 16 + x1 % 16),
        char16_t(u'0' + (x2 / 64) * 16 + x1 / 16),
        char16_t(u'0' + x2 % 64),
    };
    text.append(std::u16string_view(group, 4));
}

} // namespace

NQLib500::SWCharString OldEncryptPassword(std::u16string_view password) {
    NQLib500::SWCharString text;
    const size_t count = password.size() * 2;
    if (count == 0 || count >= (size_t(1) << 24))
        return text;

    const Scheme scheme;
    std::vector<uint8_t> bytes(count + 2, 0); // room for the last group's padding
    for (size_t i = 0; i < password.size(); ++i) {
        bytes[2 * i] = uint8_t(password[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(password[i] >> 8);
    }
    for (size_t i = 0; i < count; ++i)
        bytes[i] ^= scheme.table[(scrambleIndex(uint32_t(i)) + scheme.shift) % kTableSize];

    text.reserve(5 + 4 * ((count + 2) / 3));
    text.append(u"z");
    appendGroup(text, uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count));
    for (size_t i = 0; i < count; i += 3)
        appendGroup(text, bytes[i], bytes[i + 1], bytes[i + 2]);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return text;
}
