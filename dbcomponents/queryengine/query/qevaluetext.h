// The text forms of property values, for a property collection's text of name and value pairs.
#ifndef ZXQE_QUERY_QEVALUETEXT_H
#define ZXQE_QUERY_QEVALUETEXT_H

#include "nqlib/swcharstring.h"
#include "win/oaidl.h"

#include <string_view>

// A value that cannot be given as text.
inline constexpr HRESULT kQEValueNotText = ZX_HR(0x80049004u);

// The value's text as the platform's type change to VT_BSTR gives it (default flags); empty for
// VT_EMPTY, VT_NULL, arrays and objects. A value that does not change to text gives
// kQEValueNotText and an empty text.
HRESULT ValueToString(const VARIANT& value, NQLib500::SWCharString& text);

// Clears the value and makes it a VT_BSTR copy of the text; E_OUTOFMEMORY (and VT_EMPTY) when
// the copy cannot be made.
HRESULT ValueFromString(std::u16string_view text, VARIANT& value);

#endif
