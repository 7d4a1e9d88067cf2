/*
 * Creates the string collection of a module on first request and hands the same one out
 * afterwards. One lock guards a use count and the cache. Initialize and Terminate must be paired:
 * collections are given out only while the count is above zero, and the call that brings it to
 * zero empties the cache. Callers share ownership, so a collection they still hold outlives that.
 */
#include "nqlib/sresmanager.h"

#include "nqlib/swcharstringnocase.h"
#include "win/module.h"

#include <map>
#include <mutex>
#include <utility>

namespace NQLib500 {

namespace {

using CollectionKey = std::pair<SWCharStringNoCase, HINSTANCE>;

// The lock must be held for any access to the other two fields.
struct ManagerState {
    std::mutex lock;
    int initialised = 0;
    std::map<CollectionKey, std::shared_ptr<SResCollection>> collections;
};

// A function-local static: the engine initialises the manager from its load-time code, so
// no static-initialisation order may matter.
ManagerState& state() {
    static ManagerState s;
    return s;
}

} // namespace

HRESULT SResManager::Initialize() {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.initialised;
    return S_OK;
}

void SResManager::Terminate() {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A surplus call does nothing, so the count never goes below zero.
    if (s.initialised > 0 && --s.initialised == 0) {
        s.collections.clear();
    }
}

std::shared_ptr<SResCollection> SResManager::GetCollection(const SWCharString& moduleName,
                                                           const SWCharString& folder,
                                                           HINSTANCE instance) {
    if (!instance) {
        return nullptr;
    }
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialised == 0) {
        return nullptr;
    }
    // The folder is not part of the key, so a cached collection keeps the folder of the request
    // that created it.
    CollectionKey key(moduleName, instance);
    if (const auto it = s.collections.find(key); it != s.collections.end()) {
        return it->second;
    }
    const FARPROC proc = GetProcAddress(instance, kStringTableExport);
    // A failure is not cached; the next request looks for the export again.
    if (!proc) {
        return nullptr;
    }
    size_t count = 0;
    // Through void (*)(): the cast between unrelated function types is then deliberate.
    const auto function = reinterpret_cast<StringTableFunction>(reinterpret_cast<void (*)()>(proc));
    // This runs the module's function with the lock held. It must not call back into the manager,
    // since std::mutex cannot be locked twice by the same thread.
    const SResString* table = function(&count);
    auto collection = std::make_shared<SResCollection>(moduleName, folder, table, count);
    // The key is moved only here, after its last use in the search above.
    s.collections.emplace(std::move(key), collection);
    return collection;
}

} // namespace NQLib500
