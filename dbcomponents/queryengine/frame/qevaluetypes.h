// The engine's value types (QEValueTypeEnum) and the VARIANTs that carry them: the VARTYPE of
// each type and back, the field size a schema announces for it, and its empty value.
#ifndef ZXQE_FRAME_QEVALUETYPES_H
#define ZXQE_FRAME_QEVALUETYPES_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>

// The VARTYPE of the type; VT_EMPTY (asserted) for QESameAsInputValue, QEUnknownValue and
// numbers outside the enumeration.
VARTYPE QEValueTypeToVarType(QEValueTypeEnum type) noexcept;

// The type of a plain VARTYPE (without VT_ARRAY or VT_BYREF). Dates give QEDatetimeValue,
// 64-bit integers QEDecimalValue, VT_ERROR QEInt32sValue, VT_VARIANT QEStringValue; VT_EMPTY and
// VT_NULL give QEUnknownValue, any other VARTYPE too after an assertion.
QEValueTypeEnum VarTypeToQEValueType(VARTYPE vt) noexcept;

// The field size in bytes: -1 for the unbounded memo and blob, 131070 for strings (65,535
// characters), 0 (asserted) for types without a VARTYPE.
int32_t QEValueTypeSize(QEValueTypeEnum type) noexcept;

// Clears the VARIANT and stores the type's empty value: 0 of the type's VARTYPE for numbers,
// VARIANT_FALSE, today's local date at midnight for dates and times, "" for strings and memos.
// Blobs, pointers, interfaces and types without a VARTYPE: VT_EMPTY (asserted). Raises the class
// library's exception when the empty string cannot be allocated.
void SetVariantToDefault(QEValueTypeEnum type, VARIANT& value);

#endif
