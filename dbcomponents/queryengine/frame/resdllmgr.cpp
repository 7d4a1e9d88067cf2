#include "resdllmgr.h"

#include "modulefilepath.h"
#include "nqlib/sfilesys.h"
#include "nqlib/slocale.h"
#include "nqlib/sresmanager.h"
#include "nqlib/sresstringtable.h"
#include "qeassert.h"
#include "zxqe_strings.h"

#include <type_traits>
#include <vector>

using NQLib500::SWCharString;

constinit ResDllManager* g_ResDllManager = nullptr;

namespace {

constexpr LCID kDefaultLcid = 1033;

} // namespace

ResDllManager::~ResDllManager() {
    if (initialised) {
        initialised = false;
        NQLib500::SResManager::Terminate();
    }
    collection.reset();
}

void ResDllManager::initialize(const SWCharString& moduleName, HINSTANCE instance) {
    // Initialised once per manager, so that the destructor's one Terminate balances it.
    if (!initialised)
        NQLib500::SResManager::Initialize();
    initialised = true;
    SWCharString folder;
    SWCharString path;
    const HRESULT hr = GetModuleFilePath(instance, path) ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        folder = NQLib500::SFileSys::getDirectory(path);
    QE_ASSERT(SUCCEEDED(hr));
    collection = NQLib500::SResManager::GetCollection(moduleName, folder, instance);
}

void ResDllManager::loadString(SWCharString& text, uint32_t stringId,
                               const SWCharString& languageTag) const {
    text.clear();
    if (!collection)
        return;
    const LCID lcid =
        languageTag.isEmpty() ? kDefaultLcid : NQLib500::SLocale::Rfc1766ToLcid(languageTag);
    collection->LoadString(stringId, lcid, text);
}

// The string table that the manager serves, exported from the module (and from programs that
// link the engine library) under the name the resource manager looks for.
extern "C" __attribute__((visibility("default"))) const NQLib500::SResString*
ZxStringTable(size_t* count) {
    // The engine's table in the resource manager's record type, built once.
    static const std::vector<NQLib500::SResString> table = [] {
        size_t n = 0;
        const ZxqeString* strings = zxqeStringTable(&n);
        std::vector<NQLib500::SResString> converted;
        converted.reserve(n);
        for (size_t i = 0; i < n; ++i)
            converted.push_back({strings[i].lcid, strings[i].id, strings[i].text});
        return converted;
    }();
    if (count)
        *count = table.size();
    return table.data();
}

static_assert(std::is_same_v<decltype(&ZxStringTable), NQLib500::StringTableFunction>,
              "the export has the type the resource manager calls it with");
