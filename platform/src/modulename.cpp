#include "modulename.h"

#include "win/casefold.h"
#include "win/utf.h"

#include <filesystem>
#include <system_error>

#include <limits.h>
#include <unistd.h>

namespace zx {

namespace {

bool endsWithDll(std::u16string_view file) {
    return file.size() >= 4 && equalsFolded(file.substr(file.size() - 4), u".dll");
}

// The file name as the loader sees it: ".dll" becomes ".so", a name without an extension gets
// ".so" and a trailing "." (explicitly no extension) is dropped.
std::u16string sharedObjectName(std::u16string_view file) {
    if (endsWithDll(file)) {
        return std::u16string(file.substr(0, file.size() - 4)) + u".so";
    }
    if (file.back() == u'.') {
        return std::u16string(file.substr(0, file.size() - 1));
    }
    if (file.find(u'.') == std::u16string_view::npos) {
        return std::u16string(file) + u".so";
    }
    return std::u16string(file);
}

// An absolute folder with a trailing '/'; "." components are dropped, ".." are kept because
// only the file system knows where they lead through symbolic links.
std::string absoluteFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) {
        return folder;
    }
    std::filesystem::path cleaned;
    for (const auto& part : absolute) {
        if (part != "." && !part.empty()) {
            cleaned /= part;
        }
    }
    std::string out = cleaned.string();
    if (out.empty() || out.back() != '/') {
        out.push_back('/');
    }
    return out;
}

} // namespace

std::vector<std::string> moduleCandidates(std::u16string_view name) {
    const size_t slash = name.rfind(u'/');
    const std::u16string_view file =
        slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    if (file.empty() || file == u"." || file == u"..") {
        return {};
    }
    const std::u16string exact = sharedObjectName(file);
    const std::u16string lower = foldCase(exact);
    std::vector<std::string> files{toUtf8(exact)};
    if (lower != exact) {
        files.push_back(toUtf8(lower));
    }

    std::vector<std::string> out;
    if (slash != std::u16string_view::npos) {
        const std::string folder = absoluteFolder(toUtf8(name.substr(0, slash + 1)));
        for (const auto& f : files) {
            out.push_back(folder + f);
        }
        return out;
    }
    const std::string& program = programPath();
    if (!program.empty()) {
        const std::string folder = program.substr(0, program.rfind('/') + 1);
        for (const auto& f : files) {
            out.push_back(folder + f);
        }
    }
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

const std::string& programPath() {
    // Never destroyed, for calls made while the process exits.
    static const std::string* const path = [] {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        return new std::string(n > 0 && size_t(n) < sizeof buffer ? std::string(buffer, size_t(n))
                                                                  : std::string());
    }();
    return *path;
}

} // namespace zx
