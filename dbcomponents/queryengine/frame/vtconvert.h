// Driver value buffers and VARIANTs: a driver's value buffer (layouts of zxdb_values.h, typed by
// the engine's value types) to a VARIANT and back, a VARIANT to a DbValue (an array of VARIANT
// becomes a list of values), a client-bound column buffer to a VARIANT, and a blob's global
// memory to a byte array. Buffers need not be aligned. The results are driver result codes:
//   0                      success
//   DbErr_OutOfMemory      a buffer or record could not be allocated
//   DbErr_Unexpected       no usable input: a null buffer or size 0 where one is needed, a value
//                          type without a VARIANT, an invalid global-memory handle, array data
//                          that cannot be reached
//   DbErr_ConversionFailed a VARIANT type that has no driver value type (VT_I8, VT_UI8, arrays
//                          other than lists, by-reference values); a list inside a list
//   DbErr_BufferTooSmall   the caller's buffer cannot hold the value
// A VARIANT of type VT_VARIANT holds the address of another VARIANT; the readers follow such a
// chain to its end, and a null address counts as VT_EMPTY.
#ifndef ZXQE_FRAME_VTCONVERT_H
#define ZXQE_FRAME_VTCONVERT_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

// The value buffer of valueType as a VARIANT, which must be empty (asserted): integers as their
// VARTYPEs, a Boolean as VARIANT_TRUE only for exactly 1, dates and times as VT_DATE (with the
// configured year shift), text as a new BSTR, a blob (the value pointer is its global-memory
// handle) as a byte array, decimals and 64-bit integers as VT_DECIMAL, an interface as
// VT_UNKNOWN with a reference of its own. A null value pointer leaves the VARIANT empty. Raises
// the class library's exception with E_OUTOFMEMORY when a BSTR cannot be allocated.
DbResult ConvertValueToVariant(const void* value, uint32_t valueType, VARIANT& v);

// A client-bound column buffer (the layout that drivers taking client bindings write) as a
// VARIANT: a date, a time and a date-time as VT_DATE from their 32-bit day and seconds;
// QENumberValue, QECurrencyValue, QEDecimalValue, QEInt64sValue and QEInt64uValue, which the
// buffer holds as a double of the value times 100, as the VT_R8 of that double divided by 100;
// every other type as ConvertValueToVariant reads it. A null buffer leaves the VARIANT as it is.
DbResult ConvertBoundBufferToVariant(const void* buffer, uint32_t valueType, VARIANT& v);

// Writes the VARIANT's value into the caller's buffer of `size` bytes in the value-buffer layout
// of the value type it gives (valueType, 255 for VT_EMPTY and VT_NULL, which set isNull and write
// nothing). Text needs 2 x length + 2 bytes; an interface gains a reference. Nothing is written
// when the buffer is too small.
DbResult ConvertVariantToBuffer(const VARIANT& v, void* buffer, uint32_t size, uint32_t& valueType,
                                bool& isNull);

// The VARIANT's value in a new value buffer of the size its type needs, owned by the caller
// (FreeDbValueBuffer by valueType, or handed to a DbValue). VT_EMPTY, VT_NULL and a null BSTR
// give no buffer and type 255. An array of VARIANT is asserted (it is a list: see
// ConvertVariantToDbValue).
DbResult ConvertVariantToValue(const VARIANT& v, void*& buffer, uint32_t& valueType);

// Clears the value (its value type stays) and fills it from the VARIANT: a scalar holding the
// VARIANT's value buffer, kind none with type 255 for an empty VARIANT, or a list for an array
// of VARIANT. On failure the value stays empty.
DbResult ConvertVariantToDbValue(const VARIANT& v, DbValue& value);

// Clears the value and makes it a list of the elements of the VT_ARRAY|VT_VARIANT VARIANT
// (asserted), in index order, each element a scalar or an empty value; the value type becomes
// that of the first element that has one (the value's own type stays when none has). Lists are
// one level deep: an element that is an array fails the conversion. On failure everything built
// is released and the value stays empty.
DbResult ConvertVariantArrayToDbValue(const VARIANT& v, DbValue& value);

// Clears the VARIANT and makes it a VT_ARRAY|VT_UI1 (lower bound 0) holding a copy of the bytes
// of the global memory. A handle the platform does not know: asserted, DbErr_Unexpected. A block
// that cannot be locked, an empty block or an array that cannot be made leave the VARIANT
// empty, with success.
DbResult HGlobalToByteArrayVariant(HGLOBAL handle, VARIANT& v);

// The other way: a new global-memory block holding a copy of the bytes of a byte-array VARIANT
// (VariantIsByteArray), owned by the caller. No array or no bytes: a null handle and success.
// Not a byte array: DbErr_ConversionFailed; out of memory or data that cannot be reached:
// DbErr_OutOfMemory, DbErr_Unexpected.
DbResult ByteArrayVariantToHGlobal(const VARIANT& v, HGLOBAL& handle);

#endif
