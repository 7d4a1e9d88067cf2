// A registry folder that an unprivileged user may read but not write (see
// runProgramUnprivileged, programrun.h), named by ZX_REGISTRY_DIR while the object lives; then
// the folder named before is named again.
#ifndef ZX_TESTS_READONLYREGISTRY_H
#define ZX_TESTS_READONLYREGISTRY_H

#include "tempfolder.h"

#include <string>

namespace zxtest {

class ReadOnlyRegistry {
public:
    ReadOnlyRegistry();
    ~ReadOnlyRegistry();
    ReadOnlyRegistry(const ReadOnlyRegistry&) = delete;
    ReadOnlyRegistry& operator=(const ReadOnlyRegistry&) = delete;

    std::string folder() const { return parent_.file("registry"); }

private:
    std::string previous_;
    TempFolder parent_;
};

} // namespace zxtest

#endif
