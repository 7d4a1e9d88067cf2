// The calling thread's last error (GetLastError and SetLastError, win/environment.h), as the
// failing calls of the layer set it.
#ifndef ZX_PLATFORM_LASTERROR_H
#define ZX_PLATFORM_LASTERROR_H

#include "win/environment.h"

namespace zx {

/// Sets the thread's last error and returns the call's failure value.
template <typename T>
T failWith(DWORD error, T result) {
    SetLastError(error);
    return result;
}

} // namespace zx

#endif
