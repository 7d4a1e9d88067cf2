// The older driver modules: names a connection given one of them uses its successor's name
// instead, and which the installed-driver list keeps apart from the others.
#ifndef ZXQE_SESSION_OLDERDRIVERMODULES_H
#define ZXQE_SESSION_OLDERDRIVERMODULES_H

#include "nqlib/swcharstring.h"

#include <string_view>

// The successor of a normalised module name (lower case, "zxdb_" ... ".dll"), compared exactly;
// empty when the name is not an older module's.
void RenameOlderDriverModule(const NQLib500::SWCharString& name,
                             NQLib500::SWCharString& replacement);

// Whether the driver-name key (DriverNameKey) is that of an older module.
bool IsOlderDriverModule(std::u16string_view key);

#endif
