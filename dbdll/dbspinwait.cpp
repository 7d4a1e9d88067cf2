/*
 * Polls a condition in two phases: first with a processor pause between looks, for about 5
 * microseconds, then with a yield between them until 50 microseconds have passed since the start.
 */
#include "dbspinwait.h"

#include <cstdint>
#include <thread>

namespace {

void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool DbSpinUntil(bool (*condition)(const void* context), const void* context) {
    using Clock = std::chrono::steady_clock;
    // While pausing, the clock is read only every so many looks.
    constexpr uint32_t kLooksPerClockReading = 64;
    const Clock::time_point start = Clock::now();
    const Clock::time_point pausingEnd = start + kDbPausingSpinTime;
    const Clock::time_point end = start + kDbSpinTime;
    for (uint32_t look = 1;; ++look) {
        if (condition(context))
            return true;
        spinPause();
        // The clock is read at looks 64, 128 and so on, so at least 64 looks happen even when they
        // outlast the pausing time.
        if (look % kLooksPerClockReading == 0 && Clock::now() >= pausingEnd)
            break;
    }
    do {
        std::this_thread::yield();
        if (condition(context))
            return true;
    } while (Clock::now() < end);
    // The time can run out while this thread is off the processor, so one last look decides.
    return condition(context);
}
