// Holds a LockableCriticalSection for a scope: locks it on construction and unlocks it on
// destruction when it is still held.
#ifndef ZXQE_FRAME_CRITICALSECTIONGUARD_H
#define ZXQE_FRAME_CRITICALSECTIONGUARD_H

#include "lockablecriticalsection.h"

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(LockableCriticalSection& section) noexcept : m_section(section) {
        m_section.lock();
    }
    ~CriticalSectionGuard() {
        if (m_section.isHeld()) {
            m_section.unlock();
        }
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    LockableCriticalSection& m_section;
};

#endif
