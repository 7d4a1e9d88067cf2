/* Locale identifiers and the comparison flags of the national-language calls. The platform knows
   one set of text forms, those of 1033 (English, United States); every LCID reads and writes
   them. */
#ifndef ZX_WIN_WINNLS_H
#define ZX_WIN_WINNLS_H

#include "win/wintypes.h"

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_NOUSEROVERRIDE 0x80000000u

/* Comparison flags (VarCmp, VarBstrCmp). */
#define NORM_IGNORECASE 0x00000001u
#define NORM_IGNORENONSPACE 0x00000002u
#define NORM_IGNORESYMBOLS 0x00000004u
#define NORM_IGNOREKANATYPE 0x00010000u
#define NORM_IGNOREWIDTH 0x00020000u

#endif
