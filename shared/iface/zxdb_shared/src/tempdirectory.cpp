// The folder for temporary files, as the platform names it (TMPDIR, else /tmp/).
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include "win/environment.h"

#include <cstdlib>

extern "C" DbChar* GetTempDirectoryName(void) {
    // The size needed, terminator included; the folder can change between the two calls.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD needed = GetTempPathW(0, nullptr);
        if (needed == 0)
            return nullptr;
        auto* name = static_cast<DbChar*>(std::malloc(size_t{needed} * sizeof(DbChar)));
        if (name == nullptr)
            return nullptr;
        const DWORD written = GetTempPathW(needed, name);
        if (written != 0 && written < needed)
            return name;
        std::free(name);
    }
    return nullptr;
}
