// The engine's three-way comparison of two values, as local filtering, parameter and connection
// comparisons and the timestamp check of stored views use it.
#ifndef ZXQE_FRAME_VARIANTCOMPARE_H
#define ZXQE_FRAME_VARIANTCOMPARE_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

// VARCMP_LT (a less), VARCMP_EQ, VARCMP_GT, VARCMP_NULL when either scalar is VT_NULL, or the
// platform comparison's failure. Scalars are compared after NormalizeVariantForCompare and
// RoundVariantForCompare on copies (the arguments stay as they are): two dates by
// CompareOleDates, or, for QETimeValue, by their seconds of the day; everything else by VarCmp
// in the system locale, ignoring case unless caseSensitive. An array is greater than a scalar;
// arrays compare element by element, a proper prefix being less. Arrays nested deeper than 64
// levels, and element types that do not load, give E_UNEXPECTED.
HRESULT VariantCompare(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type,
                       bool caseSensitive);

// For a plain scalar: VT_I1 becomes VT_I2; VT_UI2 and VT_INT become VT_I4; VT_UI4 and VT_UINT
// become VT_I4 up to 0x7FFFFFFF, else a VT_DECIMAL of the same value. Other types stay.
void NormalizeVariantForCompare(VARIANT& value) noexcept;

// Rounds a VT_R8 or VT_DATE to 15 significant digits, keeping its type. A date before
// 1899-12-30 whose time rounds up to midnight becomes midnight of the following day.
void RoundVariantForCompare(VARIANT& value) noexcept;

// Compares two OLE dates by the instant they stand for (the fraction of a date before
// 1899-12-30 counts away from zero, so -0.25 and 0.25 are both 1899-12-30 06:00): VARCMP_LT,
// VARCMP_EQ or VARCMP_GT. A NaN equals a NaN and is less than every date.
int CompareOleDates(DATE x, DATE y) noexcept;

#endif
