#include "nqlib/senv.h"

#include "win/environment.h"

#include <vector>

namespace NQLib500 {

SWCharString SEnv::GetEnv(const SWCharString& name) {
    SWCharString value;
    GetEnv(name, value);
    return value;
}

bool SEnv::GetEnv(const SWCharString& name, SWCharString& value) {
    value.clear();
    if (name.isEmpty() || name.contains(u"=") || name.contains(std::u16string_view(u"\0", 1))) {
        return false;
    }
    // The platform's call answers the size needed when the buffer is too small; the value can
    // change between the two calls, so ask until it fits.
    std::vector<char16_t> buffer(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer.data(), DWORD(buffer.size()));
        if (n == 0) {
            return GetLastError() == ERROR_SUCCESS; // set but empty
        }
        if (n < buffer.size()) {
            value = SWCharString(buffer.data(), n);
            return true;
        }
        buffer.resize(n);
    }
}

} // namespace NQLib500
