/*
 * Turns the machine-wide setting into the sixteen key bytes and gives them to a block cipher.
 * CreateSavedDataCipher calls ReadSavedDataKey, which takes the built-in bytes when the setting is
 * not found and otherwise decodes its text, two digits to a byte, or throws. Nothing is cached, so
 * a changed setting counts from the next cipher made.
 */
#include "qesaveddatakey.h"

#include "configkeys.h"
#include "qeexception.h"
#include "qepersisterrors.h"
#include "rijndael.h"

#include "nqlib/registry.h"

#include <openssl/crypto.h>

#include <cstring>

using NQLib500::Registry;
using NQLib500::SWCharString;

namespace {

constexpr BYTE kDefaultSavedDataKey[kSavedDataKeyLength] = {
    0x9d, 0x3f, 0x07, 0xb2, 0xe1, 0x5a, 0xc4, 0x68, 0x70, 0xf2, 0xb9, 0xd1, 0x3e, 0x6a, 0x0c, 0x54};

[[noreturn]] void unusableKey() {
    throw QEException(kQECipherFailed, kQECipherFailedMessage);
}

int hexValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Wipes the text of the setting when it goes.
struct SecretText {
    SWCharString text;
    ~SecretText() {
        if (!text.isEmpty())
            OPENSSL_cleanse(&text[0], text.length() * sizeof(char16_t));
    }
};

} // namespace

void ReadSavedDataKey(BYTE* key) {
    Registry options;
    const LSTATUS opened = options.open(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey);
    SecretText value;
    // A failed open stands in for the result of the read, so a missing registry key takes the
    // default just as a missing value does.
    const LSTATUS read =
        opened == ERROR_SUCCESS ? options.readValue(kSavedDataKeyValue, value.text) : opened;
    if (read == ERROR_FILE_NOT_FOUND) {
        std::memcpy(key, kDefaultSavedDataKey, kSavedDataKeyLength);
        return;
    }
    // A setting that is there but cannot be read must not fall back to the default: data saved
    // with it would not load once the setting reads again.
    if (read != ERROR_SUCCESS || value.text.length() != 2 * kSavedDataKeyLength)
        unusableKey();
    for (uint32_t i = 0; i < kSavedDataKeyLength; ++i) {
        // Byte i comes from digits 2i and 2i + 1, the high half first: "4b" gives 4 and 11, and 4
        // << 4 | 11 is 75.
        const int high = hexValue(value.text[2 * i]);
        const int low = hexValue(value.text[2 * i + 1]);
        // The -1 of hexValue must be caught before the shift. The bytes decoded so far are wiped,
        // so the caller gets no partial key.
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(key, kSavedDataKeyLength);
            unusableKey();
        }
        key[i] = BYTE(high << 4 | low);
    }
}

std::unique_ptr<RijndaelEncryption> CreateSavedDataCipher() {
    BYTE key[kSavedDataKeyLength];
    try {
        ReadSavedDataKey(key);
        auto cipher = std::make_unique<RijndaelEncryption>(key, kSavedDataKeyLength);
        OPENSSL_cleanse(key, sizeof(key));
        return cipher;
    } catch (...) {
        OPENSSL_cleanse(key, sizeof(key));
        throw;
    }
}
