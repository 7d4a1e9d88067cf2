// Registry readers of the configuration. Nothing is cached and nothing is raised: every call
// reads the registry afresh, and every failure reads as "not found".
#ifndef ZXQE_FRAME_CONFIGREGISTRY_H
#define ZXQE_FRAME_CONFIGREGISTRY_H

#include "nqlib/swcharstring.h"
#include "win/registry.h"

#include <cstdint>
#include <vector>

// Reads the value as text into the buffer (bufferSize characters, terminator included): per
// user first, then machine-wide. A subkey, when given, is appended to the key path after a
// backslash (unless it begins with one). False for null arguments, an empty key path or a
// buffer size of 0, and when neither root has a usable value.
bool ReadConfigString(const char16_t* keyPath, const char16_t* subkey, const char16_t* valueName,
                      char16_t* buffer, uint32_t bufferSize);

// Reads root\keyPath's value as text. True only when the text is not empty and fits the buffer
// with its terminator; an empty value or one that does not fit counts as absent.
bool ReadRegistryValue(HKEY root, const char16_t* keyPath, const char16_t* valueName,
                       char16_t* buffer, uint32_t bufferSize);

// A Yes/No value under the database key (and the subkey, when given): true only for "Yes" in
// any letter case.
bool ReadConfigYesNo(const char16_t* subkey, const char16_t* valueName);

// True when root\keyPath opens for reading. A key that is not there is reported silently; any
// other failure is asserted.
bool RegistryKeyExists(HKEY root, const char16_t* keyPath);

// Appends the tokens of the text between any of the separator characters, in order (runs of
// separators count as one).
void SplitStringToList(const NQLib500::SWCharString& text, const NQLib500::SWCharString& separators,
                       std::vector<NQLib500::SWCharString>& list);

#endif
