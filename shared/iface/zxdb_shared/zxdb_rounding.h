/* Rounding of floating-point values to the significant decimal digits of their type, so that
   values that differ only in binary noise compare and print alike. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_ROUNDING_H
#define ZXDB_SHARED_ZXDB_ROUNDING_H

#include "win/wintypes.h"

ZX_EXTERN_C_BEGIN

/* The float widened to a double and rounded to 7 significant digits: the float nearest to 0.1
   gives the double 0.1. */
double RoundToSingleDigits(float value);
/* Rounded to 15 significant digits: 123456789.123456789 gives 123456789.123457. Zero, infinities
   and NaN come back unchanged, and so does a value whose rounded form would exceed the range of
   a double. */
double RoundToDoubleDigits(double value);

ZX_EXTERN_C_END

#endif
