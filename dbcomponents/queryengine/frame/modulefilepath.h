// The full path of a loaded module, however long it is.
#ifndef ZXQE_MODULEFILEPATH_H
#define ZXQE_MODULEFILEPATH_H

#include "nqlib/swcharstring.h"
#include "win/wintypes.h"

// False (path empty) for a null handle or when the loader does not know the module.
bool GetModuleFilePath(HMODULE module, NQLib500::SWCharString& path);

#endif
