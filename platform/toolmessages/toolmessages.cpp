/*
 * Turns failure codes into text for a user. One path asks the system for a message and falls back
 * to the bare number. The other first tests whether the code concerns the registry's files, then
 * looks up the folder and builds the note. Both the test and the note's advice unwrap an HRESULT
 * first, so either form of a code gives the same answer.
 */
#include "toolmessages.h"

#include "win/environment.h"
#include "win/formatmessage.h"
#include "win/utf.h"

#include <cstdio>
#include <vector>

namespace zx::tools {

namespace {

// A Win32 code, also when it comes wrapped in an HRESULT.
DWORD win32CodeOf(DWORD code) {
    // For example, 0x80070005 becomes 5, ERROR_ACCESS_DENIED; an HRESULT of another facility
    // passes unchanged and matches none of the cases below.
    if (code > 0xFFFF && HRESULT_FACILITY(code) == FACILITY_WIN32)
        return HRESULT_CODE(code);
    return code;
}

} // namespace

std::string systemMessage(DWORD code) {
    WCHAR text[512];
    // Inserts are ignored because no arguments are passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                        nullptr, code, 0, text, 512, nullptr);
    if (length > 0)
        return zx::toUtf8(std::u16string_view(text, length));
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "Error 0x%08X.", unsigned(code));
    return fallback;
}

bool isRegistryFileFailure(DWORD code) {
    switch (win32CodeOf(code)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BADDB:
    case ERROR_CANTOPEN:
    case ERROR_CANTREAD:
    case ERROR_CANTWRITE:
        return true;
    default:
        return false;
    }
}

std::string registryFolderNote(HKEY root, REGSAM sam, DWORD code) {
    if (!isRegistryFileFailure(code))
        return {};
    std::vector<WCHAR> folder(4096);
    DWORD size = DWORD(folder.size());
    // When 4096 units are too few, size holds the length to retry with. The buffer starts zeroed,
    // so a query that writes nothing leaves an empty path.
    if (ZxRegQueryStore(root, sam, folder.data(), &size, nullptr) == ERROR_MORE_DATA) {
        folder.resize(size);
        ZxRegQueryStore(root, sam, folder.data(), &size, nullptr);
    }
    const std::string path = zx::toUtf8(folder.data());
    const bool machineWide = root != HKEY_CURRENT_USER;
    std::string note = "The registry folder in use";
    note += machineWide ? " for machine-wide keys is " : " for per-user keys is ";
    note += path.empty() ? std::string("(none: no home folder is known)") : path;
    note += ".\n";
    const bool ownFolder = GetEnvironmentVariableW(u"ZX_REGISTRY_DIR", nullptr, 0) != 0;
    if (win32CodeOf(code) == ERROR_ACCESS_DENIED && !ownFolder)
        note += "This user may not write there. Set ZX_REGISTRY_DIR to a folder of your own to "
                "keep the registry there.\n";
    return note;
}

} // namespace zx::tools
