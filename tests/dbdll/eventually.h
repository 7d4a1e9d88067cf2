// Waiting in tests for something another thread does.
#ifndef ZX_TESTS_DBDLL_EVENTUALLY_H
#define ZX_TESTS_DBDLL_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace dbdlltest {

// Looks at the condition every millisecond until it holds; false after five seconds.
template <class Condition>
bool eventually(Condition condition) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace dbdlltest

#endif
