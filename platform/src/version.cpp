// Version information read from the ".zxversion" section of a file (see win/version.h).
#include "win/version.h"

#include "elfsection.h"
#include "lasterror.h"
#include "win/utf.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

// With its terminator the key is 16 code units, 32 bytes, the size of the key field it is copied
// into and compared with.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";

// The root of a version resource, the only block our version information has.
struct VersionInfoBlock {
    WORD length;
    WORD valueLength;
    WORD type;
    char16_t key[16];
    // Three WORDs and the key end at byte 38; this field moves the value to 40, a multiple of
    // four.
    WORD padding;
    VS_FIXEDFILEINFO value;
};
static_assert(sizeof kVersionKey == sizeof VersionInfoBlock::key);
static_assert(offsetof(VersionInfoBlock, value) == 40 && sizeof(VersionInfoBlock) == 92);

// Reads the fixed block of a file; returns the Win32 error, ERROR_SUCCESS when found.
DWORD readFixedInfo(LPCWSTR fileName, VS_FIXEDFILEINFO& info) {
    if (!fileName) {
        return ERROR_INVALID_PARAMETER;
    }
    // The section is read straight into info, so its contents count only when ERROR_SUCCESS comes
    // back.
    switch (zx::readElfSection(zx::toUtf8(fileName), ".zxversion", &info, sizeof info)) {
    case zx::ElfSectionResult::Found:
        // A section that lacks the signature is reported like a missing one.
        return info.dwSignature == VS_FFI_SIGNATURE ? ERROR_SUCCESS : ERROR_RESOURCE_TYPE_NOT_FOUND;
    case zx::ElfSectionResult::NoFile:
        return ERROR_FILE_NOT_FOUND;
    case zx::ElfSectionResult::Malformed:
        return ERROR_BAD_FORMAT;
    case zx::ElfSectionResult::NoSection:
        break;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    if (handle) {
        *handle = 0;
    }
    // Read only to learn whether the file has version information; the size returned is a constant
    // 92.
    VS_FIXEDFILEINFO info;
    if (const DWORD error = readFixedInfo(fileName, info); error != ERROR_SUCCESS) {
        return zx::failWith<DWORD>(error, 0);
    }
    return sizeof(VersionInfoBlock);
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD length, LPVOID data) {
    if (!data) {
        return zx::failWith<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    // Zeroed so that the padding copied out is 0. Building the block here leaves the caller's
    // buffer untouched on failure.
    VersionInfoBlock block{};
    if (const DWORD error = readFixedInfo(fileName, block.value); error != ERROR_SUCCESS) {
        return zx::failWith<BOOL>(error, FALSE);
    }
    // Tested after the read, so a missing file is reported even when the buffer is also too short.
    if (length < sizeof block) {
        return zx::failWith<BOOL>(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    block.length = sizeof block;
    block.valueLength = sizeof block.value;
    block.type = 0;
    std::memcpy(block.key, kVersionKey, sizeof kVersionKey);
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    // The null tests must come first, because the string view reads subBlock. The single
    // backslash, the root, is the one query answered.
    if (!block || !subBlock || !buffer || std::u16string_view(subBlock) != u"\\") {
        return zx::failWith<BOOL>(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    }
    VersionInfoBlock header;
    // Copies just the 40 bytes before the value; header.value stays unset and serves below only
    // for its size.
    std::memcpy(&header, block, offsetof(VersionInfoBlock, value));
    if (header.length < sizeof header || header.valueLength != sizeof header.value ||
        std::memcmp(header.key, kVersionKey, sizeof kVersionKey) != 0) {
        return zx::failWith<BOOL>(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    }
    *buffer = static_cast<BYTE*>(const_cast<void*>(block)) + offsetof(VersionInfoBlock, value);
    // The pointer handed out lies inside the caller's block and is valid only as long as that
    // block. The length is in bytes, 52.
    if (length) {
        *length = sizeof header.value;
    }
    return TRUE;
}
