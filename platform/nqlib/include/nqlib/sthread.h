// Thread services of the library: the millisecond sleep.
#ifndef NQLIB_STHREAD_H
#define NQLIB_STHREAD_H

#include "nqlib/nqlibapi.h"

#include <cstdint>

namespace NQLib500 {

class NQLIB_API SThread {
public:
    /// Suspends the calling thread for at least the given number of milliseconds; 0 yields.
    static void Sleep(uint32_t milliseconds);
};

} // namespace NQLib500

#endif
