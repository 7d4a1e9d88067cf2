// The string order of locale 1033 as VarCmp and VarBstrCmp use it: symbols before digits before
// letters, letters compared without regard to case first, and then, at the first letter that
// differs only in case, lower case before upper case (so "a" < "B" < "b"). NORM_IGNORECASE drops
// the case tie-break; NORM_IGNORESYMBOLS skips symbols and blanks; NORM_IGNORENONSPACE skips
// combining marks; NORM_IGNOREWIDTH and NORM_IGNOREKANATYPE fold full-width forms and katakana.
#ifndef ZX_PLATFORM_TEXTCOMPARE_H
#define ZX_PLATFORM_TEXTCOMPARE_H

#include "win/wintypes.h"

#include <cstddef>

namespace zx::oa {

/// -1, 0 or 1.
int compareText(const char16_t* a, size_t na, const char16_t* b, size_t nb, ULONG flags);

} // namespace zx::oa

#endif
