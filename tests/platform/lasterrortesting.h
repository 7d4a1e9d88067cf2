// Checking what a failing platform call returns together with the thread's last error.
#ifndef ZX_TESTS_PLATFORM_LASTERRORTESTING_H
#define ZX_TESTS_PLATFORM_LASTERRORTESTING_H

#include "win/environment.h"

#include <gtest/gtest.h>

namespace zxtest {

// Whether call() returns `expected` and sets the last error to `error`. The last error is
// cleared first, so a call that leaves it alone does not pass.
template <class Result, class Call>
::testing::AssertionResult failsWith(Result expected, DWORD error, Call&& call) {
    SetLastError(ERROR_SUCCESS);
    const auto result = call();
    const DWORD actual = GetLastError();
    if (result == static_cast<decltype(result)>(expected) && actual == error)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "returned " << result << " with last error " << actual
                                         << ", expected " << expected << " with " << error;
}

} // namespace zxtest

#endif
