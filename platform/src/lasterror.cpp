/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "lasterror.h"

namespace {

constinit thread_local DWORD t_lastError = ERROR_SUCCESS;

} // namespace

extern "C" {

DWORD GetLastError(void) {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

} // extern "C"
