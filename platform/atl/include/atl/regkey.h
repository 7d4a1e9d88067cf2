// An open registry key, closed when it goes: the part of the class library's CRegKey that is
// used here.
#ifndef ZX_ATL_REGKEY_H
#define ZX_ATL_REGKEY_H

#include "win/registry.h"

class CRegKey {
public:
    CRegKey() noexcept = default;
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Opens the key below the parent (a null name: the parent itself, anew); the key held
    // before is closed first.
    LSTATUS Open(HKEY parent, LPCWSTR name, REGSAM sam = KEY_READ | KEY_WRITE) noexcept {
        Close();
        return RegOpenKeyExW(parent, name, 0, sam, &m_hKey);
    }
    // Opens the key below the parent, creating what is missing.
    LSTATUS Create(HKEY parent, LPCWSTR name, REGSAM sam = KEY_READ | KEY_WRITE) noexcept {
        Close();
        return RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                               &m_hKey, nullptr);
    }
    LSTATUS Close() noexcept {
        if (!m_hKey)
            return ERROR_SUCCESS;
        const LSTATUS status = RegCloseKey(m_hKey);
        m_hKey = nullptr;
        return status;
    }
    operator HKEY() const noexcept { return m_hKey; }

    HKEY m_hKey = nullptr;
};

#endif
