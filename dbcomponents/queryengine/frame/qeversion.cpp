/*
 * Reads the four-part file version of a module and gives it as separate parts, as text or as two
 * packed words. GetFileVersionParts does the reading and the other functions build on it. The
 * engine's own path comes from the module instance in g_AtlModule; its version string is kept
 * after the first call, while GetQEFileVersion reads the file again each time.
 */
#include "qeversion.h"

#include "atl/commodule.h"
#include "modulefilepath.h"
#include "qeassert.h"
#include "win/version.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

using NQLib500::SWCharString;

HRESULT GetFileVersionParts(LPCWSTR filePath, QEFileVersionParts& parts) {
    const DWORD size = GetFileVersionInfoSizeW(filePath, nullptr);
    if (size == 0)
        return E_FAIL;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!GetFileVersionInfoW(filePath, 0, size, buffer.data()))
        return E_FAIL;
    // Will point into the buffer, so the numbers are copied out before the buffer goes.
    void* root = nullptr;
    UINT rootLength = 0;
    if (!VerQueryValueW(buffer.data(), u"\\", &root, &rootLength) || !root ||
        rootLength < sizeof(VS_FIXEDFILEINFO))
        return E_FAIL;
    const auto* ffi = static_cast<const VS_FIXEDFILEINFO*>(root);
    QE_ASSERT(ffi->dwSignature == 0xFEEF04BD);
    // High word first: 0x00050002 gives major 5 and minor 2.
    parts.major = WORD(ffi->dwFileVersionMS >> 16);
    parts.minor = WORD(ffi->dwFileVersionMS & 0xFFFF);
    parts.build = WORD(ffi->dwFileVersionLS >> 16);
    parts.revision = WORD(ffi->dwFileVersionLS & 0xFFFF);
    return S_OK;
}

SWCharString FormatVersionString(LPCWSTR filePath) {
    QEFileVersionParts parts;
    if (FAILED(GetFileVersionParts(filePath, parts)))
        return {};
    // Four numbers of at most 65535 with three dots and the terminator need 24 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(parts.major), unsigned(parts.minor),
                  unsigned(parts.build), unsigned(parts.revision));
    return SWCharString::fromUtf8(text);
}

SWCharString GetQEVersionString() {
    // Computed by the first caller; every later one reads the published value.
    static std::once_flag computed;
    static SWCharString version;
    // A failed read also counts as computed: the string then stays empty for the rest of the
    // process.
    std::call_once(computed, [] {
        SWCharString path;
        if (GetModuleFilePath(g_AtlModule.GetModuleInstance(), path))
            version = FormatVersionString(path.c_str());
    });
    return version;
}

HRESULT GetQEFileVersion(DWORD& mostSignificant, DWORD& leastSignificant) {
    mostSignificant = 0;
    leastSignificant = 0;
    SWCharString path;
    if (!GetModuleFilePath(g_AtlModule.GetModuleInstance(), path))
        return E_FAIL;
    QEFileVersionParts parts;
    const HRESULT hr = GetFileVersionParts(path.c_str(), parts);
    if (FAILED(hr))
        return hr;
    mostSignificant = DWORD(parts.major) << 16 | parts.minor;
    leastSignificant = DWORD(parts.build) << 16 | parts.revision;
    return S_OK;
}
