// The key that encrypts saved data, shared by every save and load: the machine-wide setting
// "SavedDataKey" under the database options key (REG_SZ, 32 hexadecimal digits), or the
// built-in default when the setting is absent. The key never reaches a log or a message.
#ifndef ZXQE_PERSIST_QESAVEDDATAKEY_H
#define ZXQE_PERSIST_QESAVEDDATAKEY_H

#include "win/wintypes.h"

#include <cstdint>
#include <memory>

class RijndaelEncryption;

inline constexpr uint32_t kSavedDataKeyLength = 16;
inline constexpr char16_t kSavedDataKeyValue[] = u"SavedDataKey";

// Reads the key afresh into key (kSavedDataKeyLength bytes). A setting that is not exactly 32
// hexadecimal digits, or a registry that cannot be read: 0x80049022 (message 258), without the
// value in the message.
void ReadSavedDataKey(BYTE* key);

// The block cipher of the saved-data key, read as ReadSavedDataKey reads it; the key's bytes
// are wiped once the cipher has them.
std::unique_ptr<RijndaelEncryption> CreateSavedDataCipher();

#endif
