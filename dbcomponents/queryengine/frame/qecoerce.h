// Coercion of a VARIANT, in place, to the VARTYPE of an engine value type.
#ifndef ZXQE_FRAME_QECOERCE_H
#define ZXQE_FRAME_QECOERCE_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

// - VT_EMPTY and VT_NULL stay, and so does every value for a type without a VARTYPE
//   (QESameAsInputValue, QEUnknownValue).
// - Arrays other than byte arrays: an array whose element type is the target stays; any other
//   becomes an array of VARIANT whose elements are coerced one by one (the first failure is
//   returned; earlier elements stay converted). An array the VARIANT holds by reference or
//   through a nested VARIANT belongs to someone else: the VARIANT gets a converted copy.
// - Scalars, byte arrays included: a VT_R4 becomes the VT_R8 of its 7 significant digits; text
//   of the form "yyyy/mm/dd hh:mm:ss.ff" becomes a date for the date types; a decimal asked to
//   become a date stays a decimal (it carries a driver date-time); any value asked to become a
//   blob but not a byte array becomes VT_EMPTY; the rest goes through VariantChangeType, whose
//   failure is returned.
// - Objects stay as they are; range values go through CoerceRangeValueToQEType.
HRESULT CoerceVariantToQEType(QEValueTypeEnum type, VARIANT& value);

#endif
