// A component module for the tests of the regsvr32 tool: its registration entry points note each
// call in the registry (HKCU "Software\ZxRegProbe", value "Calls": "register;unregister;...")
// and answer the HRESULT that ZX_REGPROBE_RESULT gives in hexadecimal (default S_OK).
#include "win/environment.h"
#include "win/registry.h"

#include <cstdlib>
#include <string>

namespace {

HRESULT noteCall(const char16_t* call) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\ZxRegProbe", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        WCHAR old[1024] = {};
        DWORD size = sizeof old - sizeof(WCHAR);
        std::u16string calls;
        if (RegQueryValueExW(key, u"Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                             &size) == ERROR_SUCCESS)
            calls = old;
        calls += call;
        calls += u';';
        RegSetValueExW(key, u"Calls", 0, REG_SZ, reinterpret_cast<const BYTE*>(calls.c_str()),
                       DWORD((calls.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    const char* result = std::getenv("ZX_REGPROBE_RESULT");
    return result ? HRESULT(std::strtoul(result, nullptr, 16)) : S_OK;
}

} // namespace

STDAPI DllRegisterServer(void) {
    return noteCall(u"register");
}

STDAPI DllUnregisterServer(void) {
    return noteCall(u"unregister");
}
