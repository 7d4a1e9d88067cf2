// The session's side of the driver layer: the driver instances it makes for its connections,
// with the settings of its properties, and the list of installed driver modules.
#include "qesession.h"

#include "dbdll.h"
#include "drivername.h"
#include "olderdrivermodules.h"
#include "searchpath.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>

using NQLib500::SWCharString;

namespace {

// The name a module is listed by: its lower-cased file name, ".so" written ".dll".
SWCharString listedName(const SWCharString& path) {
    SWCharString name = GetFileNamePart(path);
    name.toLower();
    // Lower-casing comes first, so ".SO" matches as well. "ZXDB_Abc.so" becomes "zxdb_abc.so",
    // loses its last 3 characters and is listed as "zxdb_abc.dll".
    if (name.endsWith(u".so"))
        name = name.left(name.length() - 3) + u".dll";
    return name;
}

} // namespace

// The instance gets the values the session holds at this moment; later locale changes reach it
// through setDriverLocales. Running out of memory gives null, which the caller must check, while
// other exceptions pass through to the caller.
DbDll* CQESession::createDbDll(const SWCharString& driverFileName) {
    try {
        return new DbDll(driverFileName, productLocale, preferredViewLocale, processLocale,
                         getDllSearchPath(), getTempPath(), getThreadSafeMode(),
                         getRuntimeLocation(), &CQESession::driverServiceCallback,
                         getRecordPoolSize());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT CQESession::getDatabaseDllList(std::vector<SWCharString>& names, bool excludeOlder) {
    names.clear();
    try {
        const SWCharString searchPath = getDllSearchPath();
        std::vector<SWCharString> listed;
        // This flag turns the meaning of the list round: when false the listed drivers are left
        // out, when true they are the ones allowed.
        bool onlyListed = false;
        getEnabledDisabledDrivers(listed, onlyListed);
        std::set<SWCharString> listedKeys;
        for (const SWCharString& name : listed) {
            if (!name.isEmpty())
                listedKeys.insert(DriverNameKey(name));
        }

        SearchFolderList files;
        const HRESULT hr = FindFilesOnSearchPath(u"zxdb_*.dll", searchPath, files);
        if (FAILED(hr))
            return hr;

        // Ordered by name, each key once.
        std::map<SWCharString, SWCharString> taken;
        for (const SWCharString& file : files) {
            SWCharString name = listedName(file);
            // The name is already lower-cased here, so the test also catches "_RES_" in a file
            // name.
            if (name.contains(u"_res_"))
                continue;
            SWCharString key = DriverNameKey(name);
            // The first file found for a key wins. With onlyListed false a listed key is skipped;
            // with it true an unlisted one is, so an empty list then lets no driver through.
            if (taken.contains(key) || listedKeys.contains(key) != onlyListed)
                continue;
            taken.emplace(std::move(key), std::move(name));
        }
        std::vector<SWCharString> sorted;
        sorted.reserve(taken.size());
        for (auto& [key, name] : taken) {
            if (IsOlderDriverModule(key.view()) != excludeOlder)
                sorted.push_back(std::move(name));
        }
        // The map is ordered by key, which need not be the order of the names themselves, so the
        // names are sorted once more.
        std::sort(sorted.begin(), sorted.end());
        // The caller's vector is filled as the last step, so the failure returns above leave it
        // empty and not half filled.
        names = std::move(sorted);
    } catch (const std::bad_alloc&) {
        names.clear();
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}
