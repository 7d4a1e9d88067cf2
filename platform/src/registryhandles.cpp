/*
 * Maps HKEY numbers to open keys under one mutex. Numbers rise by 8 and are not reused after a
 * removal, so a stale handle does not find a newer key.
 */
#include "registryhandles.h"

namespace zx {

RegistryHandles& RegistryHandles::instance() {
    // Never destroyed: keys may still be closed while the process exits.
    static RegistryHandles* const handles = new RegistryHandles;
    return *handles;
}

HKEY RegistryHandles::add(OpenRegistryKey key) {
    auto entry = std::make_shared<const OpenRegistryKey>(std::move(key));
    std::lock_guard lock(mutex_);
    const uintptr_t id = next_;
    next_ += 8;
    keys_.emplace(id, std::move(entry));
    return reinterpret_cast<HKEY>(id);
}

std::shared_ptr<const OpenRegistryKey> RegistryHandles::find(HKEY handle) const {
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(reinterpret_cast<uintptr_t>(handle));
    // The shared pointer keeps the entry alive for the caller even if another thread removes the
    // handle meanwhile.
    return it != keys_.end() ? it->second : nullptr;
}

bool RegistryHandles::remove(HKEY handle) {
    std::lock_guard lock(mutex_);
    return keys_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

} // namespace zx
