// A short spin on a condition that another thread is about to make true, taken before a thread
// goes to sleep on it: when the other side answers within the spin, neither thread pays for
// being put to sleep and woken again. Bounded in time, so a side that does not answer soon costs
// the spin and no more.
#ifndef ZXQE_DBDLL_DBSPINWAIT_H
#define ZXQE_DBDLL_DBSPINWAIT_H

#include <chrono>
#include <cstdint>

// How long a thread spins before it sleeps.
inline constexpr std::chrono::nanoseconds kDbSpinTime{50000};

inline void DbSpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// True as soon as the condition holds; false when it still does not once the spin is over.
template <class Condition>
bool DbSpinUntil(Condition&& condition) {
    using Clock = std::chrono::steady_clock;
    // The clock is read only every so many looks.
    constexpr uint32_t kLooksPerClockReading = 64;
    const Clock::time_point end = Clock::now() + kDbSpinTime;
    for (uint32_t look = 1;; ++look) {
        if (condition())
            return true;
        DbSpinPause();
        if (look % kLooksPerClockReading == 0 && Clock::now() >= end)
            return condition();
    }
}

#endif
