// Starting programs by posix_spawn (see win/program.h).
#include "win/program.h"

#include "processenvironment.h"
#include "programlookup.h"
#include "win/utf.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

DWORD win32ErrorOf(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case EISDIR:
    case ELIBBAD:
        return ERROR_BAD_FORMAT;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A relative program path is taken from the current folder, also when the program starts in
// another one.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program is not waited for: a thread of its own collects its exit status, so it leaves no
// zombie process behind.
void reapLater(pid_t pid) {
    try {
        std::thread([pid] { waitFor(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the ended program stays a zombie until this process ends.
    }
}

// The spawn settings of every program: no inherited file above standard error, an empty signal
// mask and default signal actions.
class SpawnSettings {
public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // The folder change comes first: closing files cannot affect it.
    int changeFolder(const std::string& folder) {
        return ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    }
    int closeOtherFiles() { return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3); }

    int spawn(pid_t& pid, const std::string& path, char* const* argv, char* const* envp) const {
        return ::posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The pointers of a list of texts, ended by a null one, for argv and envp.
std::vector<char*> pointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

DWORD startProgram(LPCWSTR file, const LPCWSTR* arguments, DWORD count, LPCWSTR directory,
                   LPDWORD exitCode) {
    if (!file || !*file || (count > 0 && !arguments))
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> argv;
    argv.reserve(size_t(count) + 1);
    argv.emplace_back();
    for (DWORD i = 0; i < count; ++i) {
        if (!arguments[i])
            return ERROR_INVALID_PARAMETER;
        argv.push_back(zx::toUtf8(arguments[i]));
    }
    const std::string found = zx::findProgram(file);
    if (found.empty())
        return ERROR_FILE_NOT_FOUND;
    const std::string path = absolutePath(found);
    argv.front() = path;

    SpawnSettings settings;
    if (directory && *directory) {
        const std::string folder = zx::toUtf8(directory);
        if (!isFolder(folder))
            return ERROR_PATH_NOT_FOUND;
        if (settings.changeFolder(folder) != 0)
            return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (settings.closeOtherFiles() != 0)
        return ERROR_NOT_ENOUGH_MEMORY;

    std::vector<std::string> environment = zx::processenvironment::snapshot();
    const std::vector<char*> argvPointers = pointersOf(argv);
    const std::vector<char*> envPointers = pointersOf(environment);
    pid_t pid = -1;
    if (const int error = settings.spawn(pid, path, argvPointers.data(), envPointers.data()))
        return win32ErrorOf(error);
    if (exitCode)
        *exitCode = DWORD(waitFor(pid));
    else
        reapLater(pid);
    return ERROR_SUCCESS;
}

} // namespace

DWORD ZxStartProgram(LPCWSTR file, const LPCWSTR* arguments, DWORD count, LPCWSTR directory,
                     LPDWORD exitCode) {
    try {
        return startProgram(file, arguments, count, directory, exitCode);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
