/*
 * Turns a search path text into usable folders and file names. Variables are expanded over the
 * whole text first, then the text is split at ";" and each folder gets its separator, which is why
 * callers can join folder and file name directly. The default path is built from the folders of
 * loaded modules, in the form that the splitting code reads.
 */
#include "searchpath.h"

#include "modulefilepath.h"
#include "qeassert.h"

#include "nqlib/senv.h"
#include "nqlib/sfilesys.h"
#include "win/module.h"

using NQLib500::SEnv;
using NQLib500::SFileSys;
using NQLib500::SWCharString;

namespace {

// Nested references deeper than this are left as they are.
constexpr int kMaxExpansionPasses = 16;
// A text that grows beyond this (the longest environment value) is not expanded further.
constexpr size_t kMaxExpansionLength = 32767;

// One pass over the text: each %NAME% becomes the variable's value. A "%" without its partner
// takes the rest of the text as the name.
SWCharString expandOnce(std::u16string_view rest) {
    // Values are appended to the result and not scanned again in this pass. With X set to "b",
    // "a%X%c" gives "abc"; in "a%X" the name runs to the end and the result is "ab".
    SWCharString result;
    result.reserve(rest.size());
    while (!rest.empty()) {
        const size_t open = rest.find(u'%');
        if (open == std::u16string_view::npos) {
            result.append(rest);
            break;
        }
        result.append(rest.substr(0, open));
        rest.remove_prefix(open + 1);
        const size_t close = rest.find(u'%');
        const std::u16string_view name =
            close == std::u16string_view::npos ? rest : rest.substr(0, close);
        rest.remove_prefix(close == std::u16string_view::npos ? rest.size() : close + 1);
        // An empty reference ("%%") drops only the pair.
        if (!name.empty())
            result.append(SEnv::GetEnv(SWCharString(name)).view());
    }
    return result;
}

} // namespace

// The length is tested before a pass, so the last pass may still leave a text above the limit. A
// variable A whose value is "%A%" ends the loop at the comparison, because the pass returns the
// same text.
void ExpandSearchPathVariables(const SWCharString& text, SWCharString& expanded) {
    expanded = text;
    for (int pass = 0; pass < kMaxExpansionPasses && expanded.find(u'%') != SWCharString::npos &&
                       expanded.length() <= kMaxExpansionLength;
         ++pass) {
        SWCharString next = expandOnce(expanded.view());
        if (next == expanded)
            break;
        expanded = std::move(next);
    }
}

uint32_t SplitSearchPath(const SWCharString& searchPath, SearchFolderList& folders) {
    if (searchPath.isEmpty())
        return 0;
    // Expanding before splitting lets one variable supply several folders: with X set to "/a;/b",
    // "%X%;/c" yields "/a/", "/b/" and "/c/".
    SWCharString expanded;
    ExpandSearchPathVariables(searchPath, expanded);
    for (SWCharString& piece : expanded.split(u';')) {
        if (piece.isEmpty())
            continue;
        NQLib500::AppendSlashToDir(piece);
        folders.push_back(std::move(piece));
    }
    return 0;
}

// Matches are added behind what the list already holds. A search path that expands to no folder at
// all still ends in S_OK, since only the unexpanded text is tested for being empty.
HRESULT FindFilesOnSearchPath(const SWCharString& pattern, const SWCharString& searchPath,
                              SearchFolderList& files) {
    if (pattern.isEmpty() || searchPath.isEmpty())
        return E_INVALIDARG;
    SearchFolderList folders;
    SplitSearchPath(searchPath, folders);
    for (const SWCharString& searchDirectory : folders) {
        QE_ASSERT(!searchDirectory.isEmpty());
        if (!SFileSys::isDirectory(searchDirectory))
            continue;
        NQLib500::SIArray<SWCharString> names;
        if (!SFileSys::listDirectory(searchDirectory, pattern, names)) {
            // A folder that cannot be listed is skipped.
            QE_ASSERT(false);
            continue;
        }
        for (const SWCharString& foundFileName : names) {
            QE_ASSERT(!foundFileName.isEmpty());
            files.push_back(searchDirectory + foundFileName.view());
        }
    }
    return S_OK;
}

// The first result is not checked, because a failure leaves the text empty; the ";" is then left
// out below, so the path never starts with an empty piece.
void GetDefaultSearchPath(SWCharString& searchPath, HMODULE module) {
    searchPath.clear();
    GetModuleDirectoryOfHandle(nullptr, searchPath);
    if (!module)
        return;
    SWCharString moduleFolder;
    GetModuleDirectoryOfHandle(module, moduleFolder);
    if (moduleFolder.isEmpty())
        return;
    if (!searchPath.isEmpty())
        searchPath.append(u';');
    searchPath.append(moduleFolder.view());
}

HRESULT GetModuleDirectoryOfHandle(HMODULE module, SWCharString& folder) {
    folder.clear();
    SWCharString path;
    if (!GetModuleFilePath(module ? module : GetModuleHandleW(nullptr), path))
        return E_UNEXPECTED;
    folder = SFileSys::getDirectory(path.view());
    return folder.isEmpty() ? E_UNEXPECTED : S_OK;
}

SWCharString GetFileNamePart(const SWCharString& path) {
    return SFileSys::getFileName(path.view());
}
