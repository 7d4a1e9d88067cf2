// Checks inside a child process (ZX_TEST_CHILD, childprocess.h), where GoogleTest cannot report:
// each failed check is written to standard error, and the child returns the number of them.
//
//   ZX_TEST_CHILD(scenario) {
//       zxtest::ChildChecks checks;
//       ZX_CHILD_CHECK(checks, value == 3);
//       return checks.failures();
//   }
#ifndef ZX_TESTS_CHILDCHECKS_H
#define ZX_TESTS_CHILDCHECKS_H

#include <cstdio>

namespace zxtest {

class ChildChecks {
public:
    bool check(bool ok, const char* condition, const char* file, int line) {
        if (!ok) {
            std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
            ++failures_;
        }
        return ok;
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

} // namespace zxtest

#define ZX_CHILD_CHECK(checks, condition)                                                          \
    (checks).check((condition), #condition, __FILE__, __LINE__)

#endif
