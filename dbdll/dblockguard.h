// Holds a critical section for a scope.
#ifndef ZXQE_DBDLL_DBLOCKGUARD_H
#define ZXQE_DBDLL_DBLOCKGUARD_H

#include "win/criticalsection.h"

// Enters the section on construction and leaves it on destruction, whichever way the scope ends;
// the section is held by reference and must outlive the guard.
class DbLockGuard {
public:
    explicit DbLockGuard(CRITICAL_SECTION& section) noexcept : section_(section) {
        EnterCriticalSection(&section_);
    }
    ~DbLockGuard() { LeaveCriticalSection(&section_); }
    DbLockGuard(const DbLockGuard&) = delete;
    DbLockGuard& operator=(const DbLockGuard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

#endif
