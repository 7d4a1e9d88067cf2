// The table of the system's texts of failure codes (win/formatmessage.h).
#ifndef ZX_PLATFORM_SYSTEMMESSAGES_H
#define ZX_PLATFORM_SYSTEMMESSAGES_H

#include "win/wintypes.h"

#include <string_view>

namespace zx {

/// The text of a Win32 error code or an HRESULT, without a line break; empty when none is known.
std::u16string_view systemMessage(DWORD code);

} // namespace zx

#endif
