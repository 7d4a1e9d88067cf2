// ResDllManager: the one holder of the engine's string table as a resource-string collection of
// the utility library, found through the module's instance handle. Messages and the names and
// descriptions of properties are loaded through it by id, in a language given as an RFC 1766
// tag.
#ifndef ZXQE_RESDLLMGR_H
#define ZXQE_RESDLLMGR_H

#include "nqlib/srescollection.h"
#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

#include <memory>

class ResDllManager {
public:
    ResDllManager() noexcept = default;
    ResDllManager(const ResDllManager&) = delete;
    ResDllManager& operator=(const ResDllManager&) = delete;
    // Terminates the resource manager when this object initialised it, then lets the
    // collection go.
    ~ResDllManager();

    // Initialises the utility library's resource manager (once per manager) and takes the
    // collection of the module: its name, its folder (from the module's file name) and its
    // handle, in place of the collection held before.
    void initialize(const NQLib500::SWCharString& moduleName, HINSTANCE instance);
    // The text of the id in the language of the tag (1033 for an empty tag; a language the
    // table lacks falls back to 1033). Empty without a collection or for an unknown id.
    void loadString(NQLib500::SWCharString& text, uint32_t stringId,
                    const NQLib500::SWCharString& languageTag) const;

    bool hasCollection() const noexcept { return collection != nullptr; }

private:
    std::shared_ptr<NQLib500::SResCollection> collection;
    bool initialised = false;
};

// The process's manager: created at process attach, destroyed at process detach, null outside.
extern constinit ResDllManager* g_ResDllManager;

#endif
