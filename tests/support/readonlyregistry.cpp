/*
 * Creates a read-only folder inside a temporary one and names it in ZX_REGISTRY_DIR until
 * destruction.
 */
#include "readonlyregistry.h"

#include "freshregistry.h"

#include <cstdlib>

#include <sys/stat.h>

namespace zxtest {

// The umask can take bits from mkdir's mode; the chmod after it sets exactly 0555.
ReadOnlyRegistry::ReadOnlyRegistry() : previous_(FreshRegistry::folder()) {
    ::chmod(parent_.path().c_str(), 0755); // the unprivileged user reaches the folder
    ::mkdir(folder().c_str(), 0555);
    ::chmod(folder().c_str(), 0555);
    ::setenv("ZX_REGISTRY_DIR", folder().c_str(), 1);
}

ReadOnlyRegistry::~ReadOnlyRegistry() {
    ::chmod(folder().c_str(), 0755);
    ::setenv("ZX_REGISTRY_DIR", previous_.c_str(), 1);
}

} // namespace zxtest
