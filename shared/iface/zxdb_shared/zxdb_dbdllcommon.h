/* Common helpers of the driver-support library: value buffers by value type, global-memory
   copies, the table-list filter and LIKE patterns, wide strings, rounding to significant
   digits and the DECIMAL form of a double, property lookup by several names, and the release
   of parallel parameter and value arrays. Misuse is reported through the assertion handler
   (zxdb_assert.h); functions that allocate return null when they cannot. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_DBDLLCOMMON_H
#define ZXDB_SHARED_ZXDB_DBDLLCOMMON_H

#include <stdbool.h>

#include "zxdb_shared/zxdb_properties.h"
#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_rounding.h"
#include "zxdb_shared/zxdb_types.h"

ZX_EXTERN_C_BEGIN

/* ---- Value buffers (layouts in zxdb_values.h) ------------------------------------------ */

/* The size of a fixed-size buffer: 1, 2, 4, 8, 12 or 16 bytes (8 for the blob, pointer and
   interface holders); 0, reported, for text and any other type. */
uint32_t DbValueTypeSize(uint32_t valueType);
/* A new buffer holding a copy: the bytes of a fixed-size type, a duplicate of text, a copy of
   a blob's global memory, an interface pointer with a reference added. Null for a null buffer,
   an unknown type (reported) or when it cannot be allocated. */
void* CopyDbValueBuffer(const void* buffer, uint32_t valueType);
/* Stores a copy of the value into `destination` of destinationSize bytes: text is cut to fit
   and terminated; other types need their whole size there, else nothing is stored (reported). */
void StoreDbValueBuffer(const void* buffer, void* destination, uint32_t destinationSize,
                        uint32_t valueType);
/* Frees the buffer with what it owns: a blob's global memory, an interface's reference. A
   buffer of an unknown type is reported and kept. */
void FreeDbValueBuffer(void* buffer, uint32_t valueType);

/* A new moveable, zero-initialised block (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE) with the
   same size and bytes; null for a null handle, one that cannot be locked, a size of 0 or a
   failed allocation. */
HGLOBAL CopyGlobalMemory(HGLOBAL memory);

/* Releases each non-null entry of the two parallel arrays of `count` entries (either may be
   null), then both arrays, and sets both pointers to null. */
void FreeDbParameterAndValueArrays(uint32_t count, DbParameter*** parameters, DbValue*** values);

/* ---- Table lists and patterns ---------------------------------------------------------- */

/* Whether a table passes the filter: it has a name, its type (1 to 6) is included, its name
   matches the table-name pattern and its owner, when it has one, the owner pattern (LIKE
   patterns with "_", "%" and "\" without regard to case; a null or empty pattern matches all).
   No options: every table with a name passes. */
bool MatchTableListOptions(const DbTableListOptions* options, uint32_t tableType,
                           const DbChar* tableName, const DbChar* ownerName);
/* Whether the whole text matches the whole pattern: `singleWildcard` stands for one
   character, `multiWildcard` for any run (none included), `escape` makes the next pattern
   character literal (an escape ending the pattern is ignored); other characters match exactly
   or, unless caseSensitive, after upper-casing both. An empty pattern matches only an empty
   text; null counts as empty. Time grows with the product of the two lengths at most. */
bool MatchLikePattern(const DbChar* text, const DbChar* pattern, bool caseSensitive,
                      DbChar singleWildcard, DbChar multiWildcard, DbChar escape);

/* ---- Wide strings ---------------------------------------------------------------------- */

/* -1, 0 or 1: the two texts compared without regard to case (null counts as empty). */
int32_t CompareNoCaseCollate(const DbChar* a, const DbChar* b);
/* Whether the text begins with the prefix, exactly or without regard to case. */
bool StartsWith(const DbChar* text, const DbChar* prefix, bool caseSensitive);
/* Splits the text at the first (first true) or last occurrence of the character: true with
   the text before it in *outLeft and after it in *outRight; false with the whole text in
   *outLeft and an empty *outRight. Both are new strings on the C heap (null when they cannot
   be allocated). */
bool SplitAtChar(const DbChar* text, DbChar character, DbChar** outLeft, DbChar** outRight,
                 bool first);
/* A new copy on the C heap, terminator included; null for null or when it cannot be
   allocated. */
DbChar* DuplicateWideString(const DbChar* text);
/* Copies at most size - 1 characters of the source and always terminates; size 0 writes
   nothing. The destination need not be aligned. Returns 0. */
int32_t CopyStringBounded(DbChar* destination, uint32_t size, const DbChar* source);
/* The folder for temporary files, ending with the path separator: a new string on the C heap,
   null when it cannot be allocated. */
DbChar* GetTempDirectoryName(void);

/* ---- Numbers (the rounding to significant digits: zxdb_rounding.h) --------------------- */

/* The double as a DECIMAL of 15 significant digits, first word 14 (VT_DECIMAL, so that it can
   stand in a VARIANT); zero when the platform cannot convert it (NaN, infinities, magnitudes
   beyond 96 bits). */
void DoubleToDecimal(DECIMAL* decimal, double value);

/* ---- Properties ------------------------------------------------------------------------ */

/* Looks each of the `count` names up in the collection and its child collections
   (FindDbPropertyRecursive); of the properties found, the one with the highest index in its
   own collection, a later name winning ties. Null when none is found. */
DbProperty* FindDbProperties(const DbPropertyCollection* collection, const DbChar* const* names,
                             uint32_t count);

ZX_EXTERN_C_END

#endif
