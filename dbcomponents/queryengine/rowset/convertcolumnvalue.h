// The value a rowset produced, brought into the VARIANT type of its column's field.
#ifndef ZXQE_ROWSET_CONVERTCOLUMNVALUE_H
#define ZXQE_ROWSET_CONVERTCOLUMNVALUE_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

// Converts the value in place to the VARTYPE of the value type. Empty and null values stay as
// they are; a single-precision number becomes a double rounded to 7 significant digits; a byte
// array becomes hexadecimal text for a text type and is cleared for any other; a decimal stays a
// decimal for a date type (a driver date-time carried in it); a value the OLE type change
// refuses stays as it was (S_OK); a failure inside the change clears the value and gives
// 0x80049004. With the process-wide option TrimTrailingSpace a text loses its trailing white
// space: U+0009 to U+000D, U+0020, U+1680, U+2000 to U+2006, U+2008 to U+200A, U+2028, U+2029,
// U+205F and U+3000 (Unicode white space without the no-break spaces), whatever the locale. A
// type without a VARTYPE (unknown, same as the input) keeps the value. E_OUTOFMEMORY (the value
// unchanged) when the trimmed text cannot be allocated.
HRESULT ConvertColumnValue(VARIANT* value, QEValueTypeEnum type) noexcept;

#endif
