/*
 * Starts a second copy of the running test program and lets that copy pick one registered function
 * by name. Registrations fill a shared map during static initialization; the constructor passes
 * flag, name and arguments on the command line, and runIfChild recognizes them there.
 */
#include "childprocess.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zxtest {

namespace {

constexpr const char* kChildFlag = "--zx-child";

// A static inside the function is built on first use, so registrations in other source files work
// whatever order statics are initialized in.
std::map<std::string, ChildMain>& children() {
    static std::map<std::string, ChildMain> registered;
    return registered;
}

} // namespace

ChildRegistration::ChildRegistration(const char* name, ChildMain main) {
    // With a duplicate name emplace keeps the first function.
    children().emplace(name, main);
}

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/proc/self/exe", kChildFlag, name};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into words, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess::~ChildProcess() {
    wait();
}

int ChildProcess::wait() {
    // Also the answer for a moved-from object or a second wait, as pid_ is reset once the child is
    // reaped.
    if (pid_ < 0) {
        return -1;
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> ChildProcess::runIfChild(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != kChildFlag) {
        return std::nullopt;
    }
    const auto it = children().find(argv[2]);
    if (it == children().end()) {
        std::fprintf(stderr, "no child function %s\n", argv[2]);
        return 2;
    }
    return it->second(std::vector<std::string>(argv + 3, argv + argc));
}

} // namespace zxtest
