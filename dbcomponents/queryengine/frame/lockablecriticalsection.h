// A critical section that knows whether it is held. The flag belongs to the section, not to a
// thread: unlock does nothing unless the section is marked held, so a guard whose section was
// already unlocked leaves it alone.
#ifndef ZXQE_FRAME_LOCKABLECRITICALSECTION_H
#define ZXQE_FRAME_LOCKABLECRITICALSECTION_H

#include "win/criticalsection.h"

#include <atomic>

class LockableCriticalSection {
public:
    // Constant-initialised, so a process-wide section is ready before any code runs.
    constexpr LockableCriticalSection() noexcept : m_section(ZX_CRITICAL_SECTION_INIT) {}
    ~LockableCriticalSection() {
        unlock();
        DeleteCriticalSection(&m_section);
    }
    LockableCriticalSection(const LockableCriticalSection&) = delete;
    LockableCriticalSection& operator=(const LockableCriticalSection&) = delete;

    void lock() noexcept {
        EnterCriticalSection(&m_section);
        m_held.store(true, std::memory_order_relaxed);
    }
    void unlock() noexcept {
        if (!m_held.load(std::memory_order_relaxed)) {
            return;
        }
        m_held.store(false, std::memory_order_relaxed);
        LeaveCriticalSection(&m_section);
    }
    bool isHeld() const noexcept { return m_held.load(std::memory_order_relaxed); }

private:
    CRITICAL_SECTION m_section;
    std::atomic<bool> m_held{false};
};

#endif
