// The value conversions behind VariantChangeType and the VarXxxFromYyy calls.
#ifndef ZX_PLATFORM_COERCE_H
#define ZX_PLATFORM_COERCE_H

#include "varianttypes.h"

namespace zx::oa {

/// Converts a resolved value of another type to target into out (whose type is set only on
/// success). flags are VariantChangeType's.
HRESULT coerceValue(const VariantView& view, VARTYPE target, LCID lcid, USHORT flags, VARIANT& out);
/// Text to a scalar target (numbers, VT_BOOL, VT_DATE).
HRESULT textToValue(const char16_t* text, size_t length, VARTYPE target, VARIANT& out);
/// A scalar value as text. boolWords: VT_BOOL as "True"/"False" rather than "-1"/"0";
/// dateFlags: VAR_DATEVALUEONLY, VAR_TIMEVALUEONLY.
HRESULT valueToText(const VariantView& view, bool boolWords, ULONG dateFlags, BSTR& out);

} // namespace zx::oa

#endif
