#include "loaddrivermodule.h"

#include "configkeys.h"
#include "configregistry.h"
#include "drivername.h"
#include "searchpath.h"

#include "nqlib/senv.h"
#include "win/environment.h"
#include "win/module.h"

using NQLib500::SWCharString;

namespace {

// The buffer for "BINDIR", in characters.
constexpr uint32_t kBinDirBufferSize = 512;
// The new PATH must stay below this many characters.
constexpr size_t kMaxPathLength = 65534;
// The separator of the folders on PATH.
constexpr char16_t kPathListSeparator = u':';

// No error boxes while a library loads; the previous mode comes back afterwards.
constexpr UINT kLoadErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

HMODULE loadLibrary(const SWCharString& fileName) {
    const UINT previous = SetErrorMode(kLoadErrorMode);
    HMODULE module = LoadLibraryExW(fileName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return module;
}

} // namespace

void PutSemanticLayerBinariesOnPath() {
    char16_t binDir[kBinDirBufferSize] = {};
    if (!ReadConfigString(kDefaultKey, nullptr, u"BINDIR", binDir, kBinDirBufferSize) ||
        binDir[0] == u'\0')
        return;
    const std::u16string_view folder(binDir);
    SWCharString path;
    NQLib500::SEnv::GetEnv(u"PATH", path);
    if (path.contains(folder) || folder.size() + 1 + path.length() >= kMaxPathLength)
        return;
    SWCharString newPath(folder);
    // An empty PATH gets the folder alone: an empty entry would name the current folder.
    if (!path.isEmpty()) {
        newPath.append(kPathListSeparator);
        newPath.append(path.view());
    }
    SetEnvironmentVariableW(u"PATH", newPath.c_str());
}

HMODULE LoadDriverModule(const SWCharString& driverFileName, const SWCharString& searchPath) {
    if (!IsDriverFileName(driverFileName.view()))
        return nullptr;
    if (IsDriverNamed(driverFileName.view(), u"zxdb_zolvane"))
        PutSemanticLayerBinariesOnPath();
    if (searchPath.isEmpty())
        return loadLibrary(driverFileName);
    SearchFolderList folders;
    SplitSearchPath(searchPath, folders);
    for (const SWCharString& folder : folders) {
        if (HMODULE module = loadLibrary(folder + driverFileName.view()))
            return module;
    }
    return nullptr;
}
