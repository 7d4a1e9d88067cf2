// A short spin on a condition that another thread is about to make true, taken before a thread
// goes to sleep on it: when the other side answers within the spin, neither thread pays for
// being put to sleep and woken again. Bounded in time, so a side that does not answer soon costs
// the spin and no more. The spin first only pauses between its looks; later it yields the
// processor between them, so that the other side gets to run when it waits for a processor
// (a loaded machine).
#ifndef ZXQE_DBDLL_DBSPINWAIT_H
#define ZXQE_DBDLL_DBSPINWAIT_H

#include <chrono>

// How long a thread spins before it sleeps, and how long of that it only pauses.
inline constexpr std::chrono::nanoseconds kDbSpinTime{50000};
inline constexpr std::chrono::nanoseconds kDbPausingSpinTime{5000};

// True as soon as condition(context) holds; false when it still does not once the spin is over.
// One function, not inlined, so that profiles show the time spent spinning apart.
bool DbSpinUntil(bool (*condition)(const void* context), const void* context);

template <class Condition>
bool DbSpinUntil(const Condition& condition) {
    return DbSpinUntil(
        [](const void* context) { return (*static_cast<const Condition*>(context))(); },
        &condition);
}

#endif
