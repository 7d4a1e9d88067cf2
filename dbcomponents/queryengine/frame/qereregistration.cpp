#include "qereregistration.h"

#include "qeguids.h"
#include "win/program.h"
#include "win/registry.h"

#include <new>
#include <string>

namespace {

// The path is read into 1024 bytes, of which the last character is kept for the terminator.
constexpr DWORD kPathBufferLength = 512;

// The open InprocServer32 key of QESession in the 64-bit view, else in the 32-bit one; null
// when neither has it.
HKEY openRemainingRegistration() {
    WCHAR classText[39];
    StringFromGUID2(&CLSID_QESession, classText, 39);
    std::u16string path(u"CLSID\\");
    path += classText;
    path += u"\\InprocServer32";
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) ==
            ERROR_SUCCESS)
            return key;
    }
    return nullptr;
}

// The key's default value as a module path: a string that fits the buffer, up to its first zero
// whether or not it was stored with one. Empty when there is no such value.
std::u16string modulePathOf(HKEY key) {
    WCHAR buffer[kPathBufferLength] = {};
    DWORD type = REG_NONE;
    DWORD size = (kPathBufferLength - 1) * sizeof(WCHAR);
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buffer[size / sizeof(WCHAR)] = 0;
    return std::u16string(buffer);
}

} // namespace

std::u16string RemainingServerPath() noexcept {
    try {
        HKEY key = openRemainingRegistration();
        if (!key)
            return {};
        std::u16string path = modulePathOf(key);
        RegCloseKey(key);
        // A quotation mark has no place in a module path; the tool's command line must not be
        // open to one.
        if (path.find(u'"') != std::u16string::npos)
            return {};
        return path;
    } catch (const std::bad_alloc&) {
        return {}; // the copy stays unregistered
    }
}

void ReregisterServer(const std::u16string& path) noexcept {
    if (path.empty())
        return;
    const LPCWSTR arguments[] = {u"/s", path.c_str()};
    ZxStartProgram(u"REGSVR32.EXE", arguments, 2, nullptr, nullptr);
}
