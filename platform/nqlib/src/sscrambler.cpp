/*
 * Turns a password into a printable text and back. The password's bytes are XORed with entries of
 * a 128-byte table, then written as "z", a group with the byte count, and groups of four
 * characters for every three bytes. Table and shift come from the registry when usable settings
 * exist there, otherwise from the built-in defaults. The text does not record which were used, so
 * writing and reading must see the same settings. Working buffers are wiped on every way out.
 */
#include "nqlib/sscrambler.h"

#include "nqlib/sassert.h"
#include "win/registry.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string.h>
#include <vector>

namespace NQLib500 {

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
// Byte counts from 2^24 on do not fit the form's three-byte count.
constexpr size_t kCountLimit = size_t(1) << 24;

// The table entry of byte i before the shift: 0 to 127.
constexpr uint32_t scrambleIndex(uint32_t i) noexcept {
    // For byte 8 this is 8 * 37 + 1 * 11 + 5 = 312, and 312 % 128 = 56; the default shift of 43
    // then selects entry 99. With i below 2^24 the sum fits 32 bits.
    return (i * 37u + (i >> 3) * 11u + 5u) % kTableSize;
}

// The setting of that name when it exists with the type and exactly the size; false otherwise.
bool readSetting(HKEY key, const char16_t* name, DWORD wantedType, void* data, DWORD wantedSize) {
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and fetches only the type and size, so a value of another
    // form is refused before any data is read.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    const bool usable = type == wantedType && size == wantedSize;
    NQ_ASSERT(usable);
    if (!usable)
        return false;
    // Type and size are tested again because the value may change between the two queries.
    return RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(data), &size) ==
               ERROR_SUCCESS &&
           type == wantedType && size == wantedSize;
}

// The table and the shift of the scheme in use, wiped when they go.
struct Scheme {
    // The defaults stand from the start, so each early return or unusable setting simply leaves
    // them. Table and shift are replaced independently; one may be configured without the other.
    ScrambleTable table = kDefaultTable;
    uint32_t shift = kDefaultShift;

    explicit Scheme(const char16_t* settingsKey) {
        HKEY options = nullptr;
        if (!settingsKey ||
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, settingsKey, 0, KEY_READ, &options) != ERROR_SUCCESS)
            return;
        // Read into a separate buffer, so that a failed read cannot leave the table in use half
        // overwritten.
        ScrambleTable configured{};
        if (readSetting(options, SScrambler::kTableValue, REG_BINARY, configured.data(),
                        DWORD(kTableSize)))
            table = configured;
        explicit_bzero(configured.data(), configured.size());
        DWORD configuredShift = 0;
        if (readSetting(options, SScrambler::kShiftValue, REG_DWORD, &configuredShift,
                        DWORD(sizeof configuredShift)))
            shift = configuredShift % kTableSize;
        RegCloseKey(options);
    }
    // explicit_bzero is used because a plain memset just before the end of the object's life may
    // be optimised away.
    ~Scheme() { explicit_bzero(table.data(), table.size()); }
    // Copying is forbidden so that the table has one owner, which wipes it.
    Scheme(const Scheme&) = delete;
    Scheme& operator=(const Scheme&) = delete;

    // XORs the first count bytes with their table entries (the same both ways).
    void scramble(std::vector<uint8_t>& bytes, size_t count) const {
        for (size_t i = 0; i < count; ++i)
            bytes[i] ^= table[(scrambleIndex(uint32_t(i)) + shift) % kTableSize];
    }
};

// A buffer of bytes that is wiped when it goes.
struct SecretBytes {
    // The size is fixed at construction and must not grow later: a reallocation would free the old
    // block without wiping it.
    std::vector<uint8_t> bytes;
    explicit SecretBytes(size_t size) : bytes(size, 0) {}
    ~SecretBytes() { explicit_bzero(bytes.data(), bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
};

constexpr char16_t kFirstCharacter = u'0';
constexpr unsigned kCharacterValues = 64;

// Three bytes as four characters "0" plus 0 to 63.
void appendGroup(SWCharString& text, uint8_t x0, uint8_t x1, uint8_t x2) {
    // The first and last characters carry the low six bits of x0 and x2. The middle two carry one
    // half of x1 each, plus the top two bits of x0 and x2. The bytes 200, 171 and 5 give the
    // values 8, 59, 10 and 5, written "8k:5".
    const char16_t group[4] = {
        char16_t(kFirstCharacter + x0 % 64),
        char16_t(kFirstCharacter + (x0 / 64) * 16 + x1 % 16),
        char16_t(kFirstCharacter + (x2 / 64) * 16 + x1 / 16),
        char16_t(kFirstCharacter + x2 % 64),
    };
    text.append(std::u16string_view(group, 4));
}

// The three bytes of four characters; false when a character is outside the form's range.
bool readGroup(std::u16string_view text, uint8_t out[3]) {
    unsigned v[4];
    for (size_t i = 0; i < 4; ++i) {
        // The range runs from "0" to "o", so the leading "z" can never be taken for part of a
        // group. The caller must pass at least four characters.
        if (text[i] < kFirstCharacter || text[i] >= kFirstCharacter + kCharacterValues)
            return false;
        v[i] = unsigned(text[i] - kFirstCharacter);
    }
    // Undoes appendGroup: from 8, 59, 10 and 5 come 8 + 3 * 64 = 200, 11 + 10 * 16 = 171 and 5 + 0
    // * 64 = 5.
    out[0] = uint8_t(v[0] + (v[1] / 16) * 64);
    out[1] = uint8_t(v[1] % 16 + (v[2] % 16) * 16);
    out[2] = uint8_t(v[3] + (v[2] / 16) * 64);
    return true;
}

} // namespace

// The result is empty both for an empty password and for one of 2^23 characters or more, whose
// byte count would not fit.
SWCharString SScrambler::EncryptPasswordDB(std::u16string_view password,
                                           const char16_t* settingsKey) {
    SWCharString text;
    const size_t count = password.size() * 2;
    if (count == 0 || count >= kCountLimit)
        return text;

    const Scheme scheme(settingsKey);
    SecretBytes secret(count + 2); // room for the last group's padding
    std::vector<uint8_t>& bytes = secret.bytes;
    for (size_t i = 0; i < password.size(); ++i) {
        // Low byte first, whatever the byte order of the machine, so the text can be read
        // anywhere.
        bytes[2 * i] = uint8_t(password[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(password[i] >> 8);
    }
    // Only count bytes are scrambled. The padding stays zero, which DecryptPasswordDB checks.
    scheme.scramble(bytes, count);

    text.reserve(5 + 4 * ((count + 2) / 3));
    text.append(u"z");
    // The count goes out as a group of its own, high byte first. A two-character password has 4
    // bytes: "z0004" and two more groups, 13 characters in all.
    appendGroup(text, uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count));
    for (size_t i = 0; i < count; i += 3)
        appendGroup(text, bytes[i], bytes[i + 1], bytes[i + 2]);
    return text;
}

// Empty text is valid and means an empty password. Whenever the result is false, password is left
// empty.
bool SScrambler::DecryptPasswordDB(std::u16string_view text, SWCharString& password,
                                   const char16_t* settingsKey) {
    password.clear();
    if (text.empty())
        return true;
    // The length test comes before any substr, so the header and each later group have their full
    // four characters.
    if (text[0] != u'z' || text.size() < 5 || (text.size() - 5) % 4 != 0)
        return false;
    uint8_t countBytes[3];
    if (!readGroup(text.substr(1, 4), countBytes))
        return false;
    const size_t count = (size_t(countBytes[0]) << 16) | (size_t(countBytes[1]) << 8) |
                         size_t(countBytes[2]);
    const size_t groups = (text.size() - 5) / 4;
    // The count must be even, as each character takes two bytes, and must need exactly the groups
    // present: 4 bytes need (4 + 2) / 3 = 2.
    if (count == 0 || count % 2 != 0 || groups != (count + 2) / 3)
        return false;

    SecretBytes secret(groups * 3);
    std::vector<uint8_t>& bytes = secret.bytes;
    for (size_t g = 0; g < groups; ++g) {
        if (!readGroup(text.substr(5 + 4 * g, 4), &bytes[3 * g]))
            return false;
    }
    // At most two bytes follow the counted ones, and EncryptPasswordDB writes them as zero;
    // anything else is not its output.
    for (size_t i = count; i < bytes.size(); ++i) {
        if (bytes[i] != 0)
            return false;
    }
    const Scheme scheme(settingsKey);
    scheme.scramble(bytes, count);
    std::u16string plain(count / 2, u'\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    password = SWCharString(std::move(plain));
    return true;
}

} // namespace NQLib500
