// Loading a driver library from the folders of a search path.
#ifndef ZXQE_DBDLL_LOADDRIVERMODULE_H
#define ZXQE_DBDLL_LOADDRIVERMODULE_H

#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

// Loads the driver from the first folder of the search path that yields it, or, with an empty
// search path, by its bare file name through the system's own search order. A non-empty search
// path is never left for the system's search. Null when nothing loads or the name is not a
// plain file name. Before the semantic-layer driver ("zxdb_zolvane") loads, its binaries folder
// is put in front of PATH.
HMODULE LoadDriverModule(const NQLib500::SWCharString& driverFileName,
                         const NQLib500::SWCharString& searchPath);

// Puts the registry's "BINDIR" of the default key in front of PATH, unless it is not set, is
// already on PATH, or the new PATH would be too long.
void PutSemanticLayerBinariesOnPath();

#endif
