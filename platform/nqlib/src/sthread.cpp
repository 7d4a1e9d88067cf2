/*
 * Pauses the calling thread through the platform's global Sleep function.
 */
#include "nqlib/sthread.h"

#include "win/wait.h"

namespace NQLib500 {

void SThread::Sleep(uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

} // namespace NQLib500
