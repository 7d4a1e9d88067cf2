// Which file holds which registry tree (the folders are described in win/registry.h).
#ifndef ZX_PLATFORM_REGISTRYLOCATOR_H
#define ZX_PLATFORM_REGISTRYLOCATOR_H

#include "registrystore.h"

#include <memory>
#include <string>

namespace zx {

enum class RegistryHive { CurrentUser, LocalMachine };
enum class RegistryView { Native, Wow32 };

/// The store of a hive and view in the folder that the environment names now. ZX_REGISTRY_DIR is
/// read on every call, so a change of it takes effect at once; a store stays valid for the open
/// keys that hold it. A thread with a transaction on the hive and view gets the transaction's
/// store until the transaction ends.
std::shared_ptr<RegistryStore> registryStore(RegistryHive hive, RegistryView view);

/// The folder that holds the trees of a hive now; empty when none is known (no home folder).
std::string registryFolder(RegistryHive hive);

} // namespace zx

#endif
