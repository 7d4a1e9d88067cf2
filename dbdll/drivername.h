// Driver module names. A driver is named by its file name ("zxdb_x.dll", "ZXDB_X.DLL",
// "zxdb_x.so" and "zxdb_x" are one driver); every table and comparison keyed by a driver name
// uses the one key DriverNameKey gives.
#ifndef ZXQE_DBDLL_DRIVERNAME_H
#define ZXQE_DBDLL_DRIVERNAME_H

#include "nqlib/swcharstring.h"

#include <string_view>

// The file name without folder (either separator), without a trailing ".dll" or ".so" (any
// letter case), case-folded.
NQLib500::SWCharString DriverNameKey(std::u16string_view name);

// Whether the name can name a driver module: a plain file name, looked up on the search path.
// An empty name, one holding a path separator ("/" or "\") or a NUL, and "." and ".." cannot.
bool IsDriverFileName(std::u16string_view name);

// Whether the name names the driver whose key is given ("zxdb_zolvane").
bool IsDriverNamed(std::u16string_view name, std::u16string_view key);

#endif
