// The open registry keys of the process behind their HKEY values. An HKEY is a number of this
// table, never a pointer, so a closed or forged one is recognised without being followed.
#ifndef ZX_PLATFORM_REGISTRYHANDLES_H
#define ZX_PLATFORM_REGISTRYHANDLES_H

#include "registrylocator.h"
#include "win/registry.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zx {

/// A key as the registry calls see it: a path in one tree. The first rootDepth names are the
/// root the path was opened under (HKEY_CLASSES_ROOT's "SOFTWARE\Classes"); a root that does not
/// exist yet reads as an empty key, any other missing key as deleted.
struct OpenRegistryKey {
    std::shared_ptr<RegistryStore> store;
    std::vector<std::u16string> path;
    size_t rootDepth = 0;
    REGSAM access = 0;
};

class RegistryHandles {
public:
    static RegistryHandles& instance();

    HKEY add(OpenRegistryKey key);
    /// Null for a handle that is not open.
    std::shared_ptr<const OpenRegistryKey> find(HKEY handle) const;
    bool remove(HKEY handle);

private:
    RegistryHandles() = default;

    mutable std::mutex mutex_;
    std::unordered_map<uintptr_t, std::shared_ptr<const OpenRegistryKey>> keys_;
    // Above 32 bits, so no handle meets the predefined HKEY values.
    uintptr_t next_ = uintptr_t(1) << 32;
};

} // namespace zx

#endif
