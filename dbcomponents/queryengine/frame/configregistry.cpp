/*
 * Reads configuration text from the registry, trying the current user's branch before the
 * machine's, and splits lists into tokens. ReadConfigString builds the path and leaves each
 * attempt to ReadRegistryValue; ReadConfigYesNo adds a yes-or-no reading on top.
 */
#include "configregistry.h"

#include "configkeys.h"
#include "qeassert.h"

#include "nqlib/registry.h"
#include "nqlib/sstrtok.h"

#include <algorithm>

using NQLib500::Registry;
using NQLib500::SStrTok;
using NQLib500::SWCharString;

namespace {

// The buffer of ReadConfigYesNo, in characters.
constexpr uint32_t kYesNoBufferSize = 512;

} // namespace

bool ReadConfigString(const char16_t* keyPath, const char16_t* subkey, const char16_t* valueName,
                      char16_t* buffer, uint32_t bufferSize) {
    if (!keyPath || !valueName || !buffer || bufferSize == 0 || *keyPath == u'\0') {
        return false;
    }
    SWCharString path(keyPath);
    if (subkey) {
        // A separator is added only when neither side brings one: "A" with "B" and "A" with "\B"
        // both give "A\B".
        if (*subkey != u'\\' && path.last() != u'\\') {
            path.append(u'\\');
        }
        path.append(subkey);
    }
    // The machine-wide value is used not only when the user's is missing, but also when it is
    // empty or too long for the buffer.
    return ReadRegistryValue(HKEY_CURRENT_USER, path.c_str(), valueName, buffer, bufferSize) ||
           ReadRegistryValue(HKEY_LOCAL_MACHINE, path.c_str(), valueName, buffer, bufferSize);
}

bool ReadRegistryValue(HKEY root, const char16_t* keyPath, const char16_t* valueName,
                       char16_t* buffer, uint32_t bufferSize) {
    if (!keyPath || !valueName || !buffer || bufferSize == 0) {
        return false;
    }
    Registry key;
    if (key.open(root, keyPath) != ERROR_SUCCESS) {
        return false;
    }
    SWCharString text;
    // The extra one is for the terminator: a buffer of 200 takes 199 characters, and a longer text
    // is refused, not cut. The buffer is written only on success.
    if (key.readValue(valueName, text) != ERROR_SUCCESS || text.isEmpty() ||
        text.length() + 1 > bufferSize) {
        return false;
    }
    *std::copy(text.data(), text.data() + text.length(), buffer) = u'\0';
    return true;
}

bool ReadConfigYesNo(const char16_t* subkey, const char16_t* valueName) {
    char16_t buffer[kYesNoBufferSize];
    // A missing value and any text other than "Yes", in whatever case, read as false.
    return ReadConfigString(kDatabaseKey, subkey, valueName, buffer, kYesNoBufferSize) &&
           SWCharString::equalsNoCase(buffer, u"Yes");
}

bool RegistryKeyExists(HKEY root, const char16_t* keyPath) {
    LSTATUS err = ERROR_SUCCESS;
    if (Registry::keyExists(root, keyPath, 0, &err)) {
        return true;
    }
    // A missing key is the only expected reason for a negative answer.
    QE_ASSERT(err == ERROR_FILE_NOT_FOUND);
    return false;
}

void SplitStringToList(const SWCharString& text, const SWCharString& separators,
                       std::vector<SWCharString>& list) {
    SStrTok tokens(text, separators);
    SWCharString token;
    // Tokens are added behind what the list already holds; it is not cleared first.
    while (tokens.nextToken(token)) {
        list.push_back(token);
    }
}
