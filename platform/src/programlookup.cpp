/*
 * Turns a program name into a path by trying several places in turn and stopping at the first hit.
 * A name with a slash passes straight through. Otherwise the App Paths registry key is asked for
 * the name as given; after that the folder of the library holding this code, the folder of
 * programPath() and the PATH entries are searched for the name without its ".exe". Only the folder
 * search tests that the file can be executed.
 */
#include "programlookup.h"

#include "modulename.h"
#include "processenvironment.h"
#include "registrytext.h"
#include "win/casefold.h"
#include "win/utf.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {

namespace {

constexpr std::u16string_view kAppPaths =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The folder (with a trailing '/') of the file at `path`; empty for a path without one.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const std::string& platformLibraryFolder() {
    // Never destroyed, for programs started while the process exits.
    static const std::string* const folder = [] {
        // dladdr on this function's own address names the binary that contains it.
        Dl_info info{};
        const bool found =
            ::dladdr(reinterpret_cast<const void*>(&platformLibraryFolder), &info) != 0 &&
            info.dli_fname;
        return new std::string(found ? folderOf(info.dli_fname) : std::string());
    }();
    return *folder;
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    // Folders can pass the X_OK test too, so the file must also be a regular one.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// "REGSVR32.EXE" -> "regsvr32"; other names stay as they are.
std::u16string linuxProgramName(std::u16string_view name) {
    constexpr std::u16string_view kExe = u".exe";
    // The strict comparison keeps a name that is just ".exe" from becoming empty.
    if (name.size() > kExe.size() && equalsFolded(name.substr(name.size() - kExe.size()), kExe))
        return foldCase(name.substr(0, name.size() - kExe.size()));
    return std::u16string(name);
}

std::string fromApplicationPaths(std::u16string_view name) {
    // A name with a backslash would reach another key.
    if (name.find(u'\\') != std::u16string_view::npos)
        return {};
    std::u16string key(kAppPaths);
    key += name;
    const auto path = readRegistryText(HKEY_LOCAL_MACHINE, key, {}, KEY_WOW64_64KEY);
    return path && !path->empty() ? toUtf8(*path) : std::string();
}

std::string fromFolders(const std::string& file) {
    for (const std::string& folder : {platformLibraryFolder(), folderOf(programPath())}) {
        if (!folder.empty() && isExecutableFile(folder + file))
            return folder + file;
    }
    const auto searchPath = processenvironment::get("PATH");
    if (!searchPath)
        return {};
    size_t start = 0;
    for (;;) {
        const size_t end = searchPath->find(':', start);
        // For the last entry end is npos, and substr then takes the rest. "/a::/b" yields "/a", an
        // empty entry and "/b".
        std::string folder = searchPath->substr(start, end - start);
        // An empty entry is the current folder.
        folder = folder.empty() ? std::string("./") : folder + "/";
        if (isExecutableFile(folder + file))
            return folder + file;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

} // namespace

std::string findProgram(std::u16string_view name) {
    if (name.empty())
        return {};
    if (name.find(u'/') != std::u16string_view::npos)
        return toUtf8(name);
    if (std::string path = fromApplicationPaths(name); !path.empty())
        return path;
    return fromFolders(toUtf8(linuxProgramName(name)));
}

} // namespace zx
