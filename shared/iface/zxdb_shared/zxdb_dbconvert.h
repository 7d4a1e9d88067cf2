/* Conversion of scalar value buffers between value types: integers of every width, doubles,
   currency, decimals, the three date-time types and text (UTF-16, or 8-bit multibyte text on
   input). Buffers have the layouts of zxdb_values.h; they need not be aligned. Results are
   driver result codes:
     0                     success
     DbErr_OutOfMemory     a temporary or result buffer could not be had
     DbErr_Unexpected      a text-to-text request reached the text formatter
     DbErr_InvalidArgument no source or destination, or a blob or unspecified destination type
     DbErr_ConversionFailed the pair of types does not convert, or the value does not fit the
                           destination (also NaN, infinities and products beyond 64 bits)
     DbErr_BufferTooSmall  the destination cannot hold a value of its type (a text destination
                           needs room for the terminator at least)
   Text that does not read as a number gives DbErr_ConversionFailed for integer and double
   destinations but zero for currency and decimal ones. Conversions between fixed-size types
   allocate nothing. Types outside the value-type list are reported through the assertion
   handler. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_DBCONVERT_H
#define ZXDB_SHARED_ZXDB_DBCONVERT_H

#include <stdbool.h>

#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_types.h"

/* Flags of the conversions. */
enum {
    DbConvert_MultiByteSource = 1 /* a text source (11, 13) is 8-bit multibyte (UTF-8) text */
};

ZX_EXTERN_C_BEGIN

/* Converts the source buffer of sourceType into the destination of destinationType and
   destinationSize bytes. QEMemoValue counts as QEStringValue on both sides. Text is written cut
   to destinationSize / 2 - 1 characters and always terminated. A value of the same type is
   copied (an interface pointer gains a reference). */
DbResult DbConvertValue(const void* source, uint32_t sourceType, uint32_t flags, void* destination,
                        uint32_t destinationType, uint32_t destinationSize);
/* The bytes a destination of destinationType needs: the fixed size of the type, or for text the
   source text's length (after widening) x 2 + 2, or for another source 128 (with exact set: the
   length of its text form x 2 + 2). */
DbResult DbConvertValueSize(const void* source, uint32_t sourceType, uint32_t flags,
                            uint32_t destinationType, uint32_t* size, bool exact);
/* A new buffer holding the converted value, zero-filled before the conversion; null on failure.
   Text is released with FreeConvertedValue, other types with FreeDbValueBuffer. */
DbResult DbConvertValueAlloc(const void* source, uint32_t sourceType, uint32_t flags, void** buffer,
                             uint32_t destinationType);
/* Frees a buffer of DbConvertValueAlloc. Returns 0. */
DbResult FreeConvertedValue(void* buffer);

/* The readers behind DbConvertValue, one per kind of destination; the source is wide text when
   it is text. */
/* Integer destinations 0 to 5, 17, 18 and QEBooleanValue (1 for a non-zero number), checked
   against the destination's range. */
DbResult ConvertToInteger(const void* source, uint32_t sourceType, void* destination,
                          uint32_t destinationType);
DbResult ConvertToDouble(const void* source, uint32_t sourceType, double* destination);
/* Ten-thousandths. */
DbResult ConvertToCurrency(const void* source, uint32_t sourceType, CY* destination);
/* First word 14 (VT_DECIMAL); scale 0 unless the source has a fraction. */
DbResult ConvertToDecimal(const void* source, uint32_t sourceType, DECIMAL* destination);
/* The date-time as the source gives it: a day alone ({day, -1, 0}) from numbers. */
DbResult ConvertToDateTime(const void* source, uint32_t sourceType, DbDateTime* destination);
/* A time without date: {-1, seconds, nanoseconds}. */
DbResult ConvertToTime(const void* source, uint32_t sourceType, DbDateTime* destination);
/* The text form, cut to destinationSize / 2 - 1 characters and terminated: decimal digits for
   integers, up to 15 significant digits for doubles (magnitudes beyond 1e75 or below 1e-75,
   and NaN, do not convert), the currency and decimal texts of the platform, "1" or "0" for a
   Boolean, dates as "M/D/YYYY", times as "h:mm:ss AM", a date-time as both with a blank. */
DbResult ConvertToString(const void* source, uint32_t sourceType, DbChar* destination,
                         uint32_t destinationSize);

/* The buffer size of a fixed-size type (1, 2, 4, 8, 12 or 16; 8 for blobs, pointers and
   interfaces); 0 for text, and 0 with a report for a type outside the list. */
uint32_t FixedValueSize(uint32_t valueType);
/* False exactly for QEStringValue, QEMemoValue and QEBlobValue. */
bool IsFixedSizeValue(uint32_t valueType);

/* The decimal the text reads as (the platform's text form, see VarDecFromStr); zero when it
   does not read. The first word is 14. */
void DecimalFromString(DECIMAL* decimal, const DbChar* text);
/* The integer part, rounded towards minus infinity; 0 when it does not lie within
   +-(2^63 - 1). */
int64_t DecimalToInt64(const DECIMAL* decimal);
/* Widens zero-terminated multibyte text into destination (destinationLength characters) and
   returns the characters written, terminator included; with no destination, the characters
   needed. 0 when the destination is too small. */
uint32_t MbcsToWideString(const char* text, DbChar* destination, uint32_t destinationLength);

ZX_EXTERN_C_END

#endif
