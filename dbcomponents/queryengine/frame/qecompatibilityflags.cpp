/*
 * Writes and removes one registry key for each class of a fixed list. Both directions walk the
 * same list and build the path with the same function, so removal aims at the very keys that
 * writing made. Registry failures are not reported, and one class's failure does not keep the next
 * from being handled.
 */
#include "qecompatibilityflags.h"

#include "qeguids.h"
#include "win/registry.h"

#include <string>

namespace {

constexpr DWORD kCompatibilityFlags = 0x400;

const CLSID* const kClasses[] = {&CLSID_QESession, &CLSID_QEUtil, &CLSID_KZXOrbitaneSessionManager,
                                 &CLSID_KZXQueryTrimmer};

std::u16string compatibilityKeyOf(REFCLSID clsid) {
    WCHAR text[39];
    StringFromGUID2(&clsid, text, 39);
    std::u16string key(u"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\");
    key += text;
    return key;
}

} // namespace

void WriteCompatibilityFlags() {
    for (const CLSID* clsid : kClasses) {
        const std::u16string path = compatibilityKeyOf(*clsid);
        HKEY key = nullptr;
        // An existing key is opened rather than refused, so registering again just overwrites the
        // value.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            continue;
        RegSetValueExW(key, u"Compatibility Flags", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&kCompatibilityFlags),
                       sizeof kCompatibilityFlags);
        RegCloseKey(key);
    }
}

void RemoveCompatibilityFlags() {
    // This deletes the class's whole key, including other values in it, not just the one written
    // above.
    for (const CLSID* clsid : kClasses)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, compatibilityKeyOf(*clsid).c_str());
}
