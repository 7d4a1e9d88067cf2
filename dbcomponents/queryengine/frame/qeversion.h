// The file version of a module and of the engine module itself, from the fixed file-information
// block of its version information: major and minor are the high and low words of the file
// version's most significant 32 bits, build and revision those of its least significant ones.
#ifndef ZXQE_QEVERSION_H
#define ZXQE_QEVERSION_H

#include "nqlib/swcharstring.h"
#include "win/hresult.h"

struct QEFileVersionParts {
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
    WORD revision = 0;
};

// E_FAIL when the file has no version information or it cannot be read, E_OUTOFMEMORY when no
// buffer can be had; the parts are left as they are then.
HRESULT GetFileVersionParts(LPCWSTR filePath, QEFileVersionParts& parts);
// "major.minor.build.revision"; empty when the version cannot be read.
NQLib500::SWCharString FormatVersionString(LPCWSTR filePath);
// The engine module's version string, computed once per process.
NQLib500::SWCharString GetQEVersionString();
// The engine module's file version words: major << 16 | minor and build << 16 | revision; both
// 0 on failure (E_FAIL without the module's file name, or the failure of GetFileVersionParts).
HRESULT GetQEFileVersion(DWORD& mostSignificant, DWORD& leastSignificant);

#endif
