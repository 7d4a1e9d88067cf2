// Writes or removes what a read registry script describes (see atl/registrar.h for the rules).
#ifndef ZX_ATL_REGISTRYSCRIPTRUNNER_H
#define ZX_ATL_REGISTRYSCRIPTRUNNER_H

#include "registryscript.h"

namespace zx::atl {

/// S_OK, or the Win32 code of the first registry call that failed, as HRESULT.
HRESULT registerScript(const std::vector<ScriptRoot>& roots);
HRESULT unregisterScript(const std::vector<ScriptRoot>& roots);

} // namespace zx::atl

#endif
