/*
 * Runs a program with its standard files redirected to files in a temporary folder, waits for its
 * end and reads the output back. runProgram goes through ZxStartProgram and therefore redirects
 * this process's own descriptors for a while; runProgramUnprivileged forks and redirects only in
 * the child, where it can also give up root. Both hand the exit code to StandardFiles::result,
 * which must run before the folder goes away.
 */
#include "programrun.h"

#include "tempfolder.h"
#include "win/program.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zxtest {

namespace {

// The ids of "nobody", who owns nothing the tests write.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's standard files for one run: input from a file, output and error into files.
class StandardFiles {
public:
    explicit StandardFiles(const std::string& input) {
        // The temporary stream is closed at the end of this statement, so the input is complete on
        // disk before anything opens it.
        std::ofstream(folder_.file("input"), std::ios::binary) << input;
    }
    std::string input() const { return folder_.file("input"); }
    std::string output() const { return folder_.file("output"); }
    std::string error() const { return folder_.file("error"); }

    ProgramRun result(DWORD exitCode) const {
        ProgramRun run;
        run.exitCode = exitCode;
        run.standardOutput = readFile(output());
        run.standardError = readFile(error());
        run.output = run.standardOutput + run.standardError;
        return run;
    }

private:
    TempFolder folder_;
};

int openFor(const std::string& path, int flags) {
    // Close-on-exec keeps these descriptors out of started programs; the copies that dup2 makes on
    // 0 to 2 do not carry the flag and stay open.
    return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}

} // namespace

ProgramRun runProgram(const std::u16string& program, const std::vector<std::string>& arguments,
                      const std::string& input) {
    const StandardFiles files(input);
    std::vector<std::u16string> texts;
    for (const std::string& argument : arguments)
        texts.push_back(zx::toUtf16(argument));
    // Pointers are taken only once texts is complete, since a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<LPCWSTR> pointers;
    for (const std::u16string& text : texts)
        pointers.push_back(text.c_str());

    // The program inherits this process's standard files, which point at the run's files
    // meanwhile.
    std::fflush(stdout);
    // Text still buffered here would otherwise be flushed into the run's files after the
    // redirection.
    std::fflush(stderr);
    // Copies of the original descriptors, needed to put them back after the run. Other threads
    // that write to standard output meanwhile write into the run's file.
    const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
    const int redirected[3] = {openFor(files.input(), O_RDONLY),
                               openFor(files.output(), O_WRONLY | O_CREAT | O_TRUNC),
                               openFor(files.error(), O_WRONLY | O_CREAT | O_TRUNC)};
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(redirected[fd], fd);
        ::close(redirected[fd]);
    }
    DWORD exitCode = 0xFFFFFFFF;
    const DWORD error = ZxStartProgram(program.c_str(), pointers.data(), DWORD(pointers.size()),
                                       nullptr, &exitCode);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    // Checked only after the descriptors are restored, so that the failure message reaches the
    // test's real output.
    EXPECT_EQ(DWORD(ERROR_SUCCESS), error) << zx::toUtf8(program) << " did not start";
    return files.result(exitCode);
}

// Whether this process may become "nobody": tried once in a child process.
static bool mayBecomeNobody() {
    // Giving up root cannot be undone, so a forked child tries it and reports by exit code. Groups
    // go first, because after setuid the process may no longer change them. The static keeps the
    // answer for later calls.
    static const bool may = [] {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 &&
                            ::setuid(kNobody) == 0
                        ? 0
                        : 1);
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return may;
}

bool unprivilegedIsAnotherUser() {
    return ::geteuid() == 0 && mayBecomeNobody();
}

bool unprivilegedIsKeptOut() {
    // A process that is not root is bound by permissions already and needs no change of user.
    return ::geteuid() != 0 || mayBecomeNobody();
}

ProgramRun runProgramUnprivileged(const std::string& file,
                                  const std::vector<std::string>& arguments) {
    const StandardFiles files({});
    std::vector<std::string> words{file};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Built before the fork, since allocating memory in the child of a threaded process can
    // deadlock.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Opened while still privileged: the child keeps using the open descriptors even if "nobody"
    // could not open the files by path.
    const int redirected[3] = {openFor(files.input(), O_RDONLY),
                               openFor(files.output(), O_WRONLY | O_CREAT | O_TRUNC),
                               openFor(files.error(), O_WRONLY | O_CREAT | O_TRUNC)};
    // Decided before the fork because the first call may itself fork a child and wait for it.
    const bool dropPrivileges = unprivilegedIsAnotherUser();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(redirected[fd], fd);
        // A failed change of user ends with 126 and a failed execve with 127. The caller sees both
        // as ordinary exit codes, without a test failure recorded here.
        if (dropPrivileges &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        ::execve(file.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    for (const int fd : redirected)
        ::close(fd);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << file << " did not start";
        return files.result(0xFFFFFFFF);
    }
    // A program ended by a signal has no exit code and gives 0xFFFFFFFF.
    return files.result(WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : 0xFFFFFFFF);
}

} // namespace zxtest
