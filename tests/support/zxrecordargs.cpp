// A program that tests start in place of another one: it records how it was started into the
// folder that ZX_RECORD_ARGS_DIR names, as the file "<pid>.rec" (written whole, then renamed),
// and exits with the code that ZX_RECORD_EXIT_CODE gives (default 0).
//
// A record is a list of zero-terminated fields: the current folder, the number of open files
// above standard error, then each argument after argv[0].
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace {

int otherOpenFiles() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    const int own = ::dirfd(folder);
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != own)
            ++count;
    }
    ::closedir(folder);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = std::getenv("ZX_RECORD_ARGS_DIR");
    const char* exitCode = std::getenv("ZX_RECORD_EXIT_CODE");
    const int result = exitCode ? std::atoi(exitCode) : 0;
    if (!folder)
        return result;
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    std::string record(cwd);
    record.push_back('\0');
    record += std::to_string(otherOpenFiles());
    record.push_back('\0');
    for (int i = 1; i < argc; ++i) {
        record += argv[i];
        record.push_back('\0');
    }
    const std::string base = std::string(folder) + "/" + std::to_string(::getpid());
    const std::string temporary = base + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 100;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written ||
        std::rename(temporary.c_str(), (base + ".rec").c_str()))
        return 100;
    return result;
}
