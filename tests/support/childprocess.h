// Runs part of a test in another process: the test program started again as
// "PROGRAM --zx-child NAME ARGS...", which runs the function registered under NAME instead of
// the tests and exits with its result. The child inherits the environment (so the running
// test's registry folder).
//
//   ZX_TEST_CHILD(writeValues) { ...; return 0; }   // args: const std::vector<std::string>&
//   zxtest::ChildProcess child("writeValues", {"7"});
//   EXPECT_EQ(child.wait(), 0);
#ifndef ZX_TESTS_CHILDPROCESS_H
#define ZX_TESTS_CHILDPROCESS_H

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zxtest {

using ChildMain = int (*)(const std::vector<std::string>& args);

struct ChildRegistration {
    ChildRegistration(const char* name, ChildMain main);
};

#define ZX_TEST_CHILD(name)                                                                        \
    static int name##Child(const std::vector<std::string>& args);                                  \
    static const ::zxtest::ChildRegistration name##Registration(#name, name##Child);               \
    static int name##Child([[maybe_unused]] const std::vector<std::string>& args)

class ChildProcess {
public:
    /// Starts the test program running the child function `name`.
    explicit ChildProcess(const std::string& name, const std::vector<std::string>& args = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    /// The child's exit code; -1 when it could not be started or did not exit normally.
    int wait();

    /// In a child process, runs the requested function and gives its result; otherwise nothing.
    static std::optional<int> runIfChild(int argc, char** argv);

private:
    pid_t pid_ = -1;
};

} // namespace zxtest

#endif
