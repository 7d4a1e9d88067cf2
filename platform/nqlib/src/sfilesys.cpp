/*
 * Answers questions about files, lists folders by wildcard and takes paths apart. The file tests
 * share statPath, which converts the path to UTF-8 for the system call. listDirectory filters
 * names through matchesPattern and then wanted, and sorts what is left. The path functions work on
 * the text alone, accept both '/' and '\' and never touch the disk; getDirectory and getFileName
 * join the parts that splitPath yields.
 */
#include "nqlib/sfilesys.h"

#include "win/environment.h"

#include "nqlib/senv.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace NQLib500 {

namespace {

bool isSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// stat follows symbolic links, so a link whose target is missing counts as absent, as does a path
// that may not be reached.
bool statPath(const SWCharString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(path.toUtf8().c_str(), &st) == 0;
}

// The folder must end in '/', since the name is appended directly. With All no stat is made, so
// dangling links are listed too, while Files and Directories style filters judge a link by its
// target.
bool wanted(const std::string& folder, const char* name, SFileSys::Entries entries) {
    if (entries == SFileSys::Entries::All) {
        return true;
    }
    struct stat st {};
    if (::stat((folder + name).c_str(), &st) != 0) {
        return false;
    }
    return entries == SFileSys::Entries::Files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

} // namespace

SWCharString SFileSys::getTempDirname() {
    char16_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is the size needed, not a length written, so the buffer holds no
    // usable path then.
    if (n == 0 || n > MAX_PATH) {
        return SWCharString(u"/tmp/");
    }
    return SWCharString(buffer, n);
}

bool SFileSys::exists(const SWCharString& path) {
    struct stat st {};
    return statPath(path, st);
}

bool SFileSys::isDirectory(const SWCharString& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool SFileSys::isFile(const SWCharString& path) {
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool SFileSys::matchesPattern(std::u16string_view name, std::u16string_view pattern) noexcept {
    // Without this, "*.*" would demand a dot and miss names such as "README".
    if (pattern == u"*.*") {
        pattern = u"*";
    }
    // Greedy match that backtracks to the last '*' seen.
    size_t n = 0;
    size_t p = 0;
    size_t starP = std::u16string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' ||
                    SWCharString::foldChar(pattern[p]) == SWCharString::foldChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            // Lets the last '*' take one more character and retries behind it. For "abcbd" against
            // "a*bd", the star first takes nothing, "b" fits but "d" meets "c"; the star grows to
            // "bc" and "bd" then fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// Appends to names without clearing it. False means that the folder is empty text or cannot be
// opened; no match at all is still true.
bool SFileSys::listDirectory(const SWCharString& folder, const SWCharString& pattern,
                             SIArray<SWCharString>& names, Entries entries) {
    if (folder.isEmpty()) {
        return false;
    }
    std::string dir = folder.toUtf8();
    if (dir.back() != '/') {
        dir.push_back('/');
    }
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) {
        return false;
    }
    SWCharString modulePattern;
    // A pattern for ".dll" modules also finds ".so" files: "drv*.dll" matches "drvx.so" as well.
    if (pattern.endsWithNoCase(u".dll")) {
        modulePattern = pattern.left(pattern.length() - 4) + u".so";
    }
    std::vector<SWCharString> found;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        SWCharString name = SWCharString::fromUtf8(raw);
        const bool match = matchesPattern(name, pattern) ||
                           (!modulePattern.isEmpty() && matchesPattern(name, modulePattern));
        // The check uses the raw entry bytes, because a name with malformed UTF-8 is altered by
        // the conversion and would no longer find its file.
        if (match && wanted(dir, entry->d_name, entries)) {
            found.push_back(std::move(name));
        }
    }
    ::closedir(handle);
    std::sort(found.begin(), found.end(), [](const SWCharString& a, const SWCharString& b) {
        const int c = a.compareNoCase(b);
        // Names equal but for case are ordered by code unit, so the result does not depend on the
        // order readdir gives.
        return c != 0 ? c < 0 : a < b;
    });
    names.reserve(names.getSize() + found.size());
    for (SWCharString& name : found) {
        names.add(std::move(name));
    }
    return true;
}

// "C:\dir\a.tar.gz" gives "C:", "\dir\", "a.tar" and ".gz"; ".profile" is all extension. Null
// outputs are skipped. The path must not view one of the output strings, since they are written
// while it is still being read.
void SFileSys::splitPath(std::u16string_view path, SWCharString* drive, SWCharString* folder,
                         SWCharString* name, SWCharString* extension) {
    size_t start = 0;
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        start = 2;
    }
    if (drive) {
        drive->assign(path.substr(0, start));
    }
    size_t nameStart = start;
    for (size_t i = start; i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            nameStart = i + 1;
        }
    }
    if (folder) {
        folder->assign(path.substr(start, nameStart - start));
    }
    const std::u16string_view fileName = path.substr(nameStart);
    const size_t dot = fileName.rfind(u'.');
    if (name) {
        name->assign(fileName.substr(0, dot));
    }
    if (extension) {
        extension->assign(dot == std::u16string_view::npos ? std::u16string_view()
                                                           : fileName.substr(dot));
    }
}

SWCharString SFileSys::getDirectory(std::u16string_view path) {
    SWCharString drive;
    SWCharString folder;
    splitPath(path, &drive, &folder, nullptr, nullptr);
    return drive + folder.view();
}

SWCharString SFileSys::getFileName(std::u16string_view path) {
    SWCharString name;
    SWCharString extension;
    splitPath(path, nullptr, nullptr, &name, &extension);
    return name + extension.view();
}

// Empty text stays empty, as a slash there would turn it into the root folder.
void AppendSlashToDir(SWCharString& folder) {
    if (!folder.isEmpty() && !isSeparator(folder.last())) {
        folder.append(u'/');
    }
}

} // namespace NQLib500
