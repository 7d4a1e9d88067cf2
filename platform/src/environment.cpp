#include "win/environment.h"

#include "lasterror.h"
#include "processenvironment.h"
#include "textresult.h"
#include "win/utf.h"

namespace {

// Names the process environment can hold: not empty and without '='.
bool isValidName(LPCWSTR name) {
    if (!name || !*name)
        return false;
    for (LPCWSTR p = name; *p; ++p) {
        if (*p == u'=')
            return false;
    }
    return true;
}

} // namespace

extern "C" {

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    std::optional<std::string> value;
    if (isValidName(name))
        value = zx::processenvironment::get(zx::toUtf8(name));
    if (!value)
        return zx::failWith<DWORD>(ERROR_ENVVAR_NOT_FOUND, 0);
    const std::u16string text = zx::toUtf16(*value);
    // 0 is also the length of an empty value; the last error tells it from a missing one.
    if (text.empty())
        SetLastError(ERROR_SUCCESS);
    return zx::copyTextResult(text, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!isValidName(name))
        return zx::failWith<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    const std::string valueUtf8 = value ? zx::toUtf8(value) : std::string();
    if (!zx::processenvironment::set(zx::toUtf8(name), value ? valueUtf8.c_str() : nullptr))
        return zx::failWith<BOOL>(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    return TRUE;
}

} // extern "C"
