// The OS thread id the call log records: the platform's GetCurrentThreadId when the platform
// layer offers it, else the kernel's thread id.
#ifndef ZXDB_FAKE_THREADID_H
#define ZXDB_FAKE_THREADID_H

#include <cstdint>

#if __has_include("win/thread.h")
#include "win/thread.h"
#define ZXFAKE_HAS_PLATFORM_THREAD_ID 1
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zxfake {

inline uint32_t currentThreadId() {
#ifdef ZXFAKE_HAS_PLATFORM_THREAD_ID
    return GetCurrentThreadId();
#else
    return static_cast<uint32_t>(syscall(SYS_gettid));
#endif
}

} // namespace zxfake

#endif
