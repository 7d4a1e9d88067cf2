// The resource manager: hands out the resource-string collection of a module, found through
// the module's instance handle (the string table it exports, sresstringtable.h). Initialize and
// Terminate are counted; between the first Initialize and the last Terminate the manager keeps
// one collection per module name (without regard to case) and instance handle, so asking again
// gives the same collection. Collections handed out stay valid after Terminate. Thread-safe.
#ifndef NQLIB_SRESMANAGER_H
#define NQLIB_SRESMANAGER_H

#include "nqlib/srescollection.h"
#include "win/hresult.h"

#include <memory>

namespace NQLib500 {

class NQLIB_API SResManager {
public:
    static HRESULT Initialize();
    static void Terminate();

    /// The collection of the module; null when the manager is not initialised, the handle is
    /// null, or the module exports no string table. The folder is the module's folder, kept
    /// with the collection.
    static std::shared_ptr<SResCollection>
    GetCollection(const SWCharString& moduleName, const SWCharString& folder, HINSTANCE instance);
};

} // namespace NQLib500

#endif
