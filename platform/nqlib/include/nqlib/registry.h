// Reading the registry: a key opened under a root, the test that a key exists, and named values
// read as text. Results are the Win32 codes of the registry calls (ERROR_SUCCESS = 0).
//
// Values as text: REG_SZ and REG_EXPAND_SZ as stored (up to the first zero; REG_EXPAND_SZ is not
// expanded); REG_MULTI_SZ its strings joined by ';'; REG_DWORD and REG_QWORD in unsigned
// decimal; every other type (REG_BINARY, REG_NONE, ...) two lower-case hexadecimal digits per
// byte.
#ifndef NQLIB_REGISTRY_H
#define NQLIB_REGISTRY_H

#include "nqlib/swcharstring.h"
#include "win/registry.h"

namespace NQLib500 {

class NQLIB_API Registry {
public:
    Registry() = default;
    ~Registry() { close(); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    Registry(Registry&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    Registry& operator=(Registry&& other) noexcept;

    /// Opens root\path for reading (KEY_READ and the view flags in `viewFlags`, such as
    /// KEY_WOW64_32KEY), closing the key held before.
    LSTATUS open(HKEY root, const SWCharString& path, REGSAM viewFlags = 0);
    void close() noexcept;
    bool isOpen() const noexcept { return m_key != nullptr; }
    HKEY handle() const noexcept { return m_key; }

    /// Reads the named value (an empty name reads the key's default value) as text.
    /// ERROR_INVALID_HANDLE when no key is open; on failure the text is empty.
    LSTATUS readValue(const SWCharString& name, SWCharString& text) const;

    /// True when root\path opens for reading. `error` (if given) receives the code of the open.
    static bool keyExists(HKEY root, const SWCharString& path, REGSAM viewFlags = 0,
                          LSTATUS* error = nullptr);

private:
    HKEY m_key = nullptr;
};

} // namespace NQLib500

#endif
