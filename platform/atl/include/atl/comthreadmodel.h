// The multi-threaded model of the object roots: reference counts change atomically, and the
// per-object lock is a real critical section (or none, for roots that need no lock).
#ifndef ZX_ATL_COMTHREADMODEL_H
#define ZX_ATL_COMTHREADMODEL_H

#include "atl/comcriticalsection.h"
#include "win/wintypes.h"

#include <atomic>

class CComMultiThreadModelNoCS {
public:
    // Taking a reference needs no ordering; dropping one publishes the holder's writes to the
    // thread that destroys the object.
    static LONG Increment(std::atomic<LONG>* p) noexcept {
        return p->fetch_add(1, std::memory_order_relaxed) + 1;
    }
    static LONG Decrement(std::atomic<LONG>* p) noexcept {
        return p->fetch_sub(1, std::memory_order_acq_rel) - 1;
    }

    using AutoCriticalSection = CComFakeCriticalSection;
    using CriticalSection = CComFakeCriticalSection;
    using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

class CComMultiThreadModel : public CComMultiThreadModelNoCS {
public:
    using AutoCriticalSection = CComAutoCriticalSection;
    using CriticalSection = CComCriticalSection;
    using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

#endif
