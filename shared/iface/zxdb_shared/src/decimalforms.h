// Decimals as the value buffers hold them (first word 14, VT_DECIMAL, so that the 16 bytes can
// stand in a VARIANT): made from text and doubles, and read back as whole numbers.
#ifndef ZXDB_SHARED_SRC_DECIMALFORMS_H
#define ZXDB_SHARED_SRC_DECIMALFORMS_H

#include "convertsource.h"

namespace zxdb::convert {

// Zero, with the first word 14.
DECIMAL zeroDecimal();

// The decimal the text reads as, or zero with the platform's failure (DISP_E_TYPEMISMATCH for
// text that does not read, DISP_E_OVERFLOW for a value beyond 96 bits).
HRESULT decimalFromText(const DbChar* text, DECIMAL& decimal);
// The decimal of a double (15 significant digits), or zero with the platform's failure
// (DISP_E_OVERFLOW for NaN, infinities and magnitudes beyond 96 bits).
HRESULT decimalFromDouble(double value, DECIMAL& decimal);

// The integer part (rounded towards minus infinity); false for a malformed decimal or one whose
// integer part needs more than 64 bits of magnitude.
bool decimalIntegerPart(const DECIMAL& decimal, Wide& value);

} // namespace zxdb::convert

#endif
