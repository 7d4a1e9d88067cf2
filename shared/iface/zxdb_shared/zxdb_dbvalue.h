/* Helpers of driver values: building, copying, clearing and printing DbValue, DbRangeValue and
   DbValueList records. A value owns its content, and clearing it frees the content by kind
   (a scalar's buffer by its value type, FreeDbValueBuffer). Result codes: 0,
   DbErr_OutOfMemory, DbErr_Unexpected for a kind outside 0 to 5 or a buffer of a type that has
   none. Memory comes from the C heap. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_DBVALUE_H
#define ZXDB_SHARED_ZXDB_DBVALUE_H

#include <stdbool.h>

#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_types.h"
#include "zxdb_shared/zxdb_values.h"

ZX_EXTERN_C_BEGIN

/* An empty value of the given type. */
DbValue* InitDbValue(DbValue* value, uint32_t valueType);
/* A scalar holding `buffer` itself (copyBuffer false: the value takes it over) or a copy of it
   (CopyDbValueBuffer); kind none when that leaves no content. */
DbValue* InitDbValueWithBuffer(DbValue* value, uint32_t valueType, void* buffer, bool copyBuffer);
/* An empty value of type 255, then CopyDbValue from `source`. */
DbResult InitDbValueCopy(DbValue* value, const DbValue* source);
/* Kind field information: a copy of the field and its value type; without a field no content
   and type 255. */
DbValue* InitDbValueFromFieldInfo(DbValue* value, const DbFieldInfo* field);
/* Clears the value, then as InitDbValueWithBuffer. */
void SetDbValueBuffer(DbValue* value, uint32_t valueType, void* buffer, bool copyBuffer);
/* Clears the value; kind field information (parameter information) holding a copy of the
   record and its value type, or no content for a null record. */
DbResult SetDbValueFieldInfo(DbValue* value, const DbFieldInfo* field);
DbResult SetDbValueParameter(DbValue* value, const DbParameter* parameter);
/* Clears `destination`, then copies `source` deeply (a null source leaves it empty). */
DbResult CopyDbValue(DbValue* destination, const DbValue* source);
/* Releases the content by kind and leaves kind none; the value type stays; the record stays. */
void ClearDbValue(DbValue* value);
void FreeDbValue(DbValue* value);
/* Clears and frees every value of the list and frees the array; the list record stays. */
void FreeDbValueList(DbValueList* list);

/* No ends, both inclusive. */
DbRangeValue* InitDbRangeValue(DbRangeValue* range);
/* Each end a new value copying `start` (`end`), or an empty value of `valueType` when there is
   none; the ends must not be ranges or lists. */
DbResult ConstructDbRangeValue(DbRangeValue* range, uint32_t valueType, const DbValue* start,
                               DbFlag startInclusive, const DbValue* end, DbFlag endInclusive);
/* Clears and frees both ends, then frees the range record itself when freeRecord is set. */
void DestroyDbRangeValue(DbRangeValue* range, bool freeRecord);

/* The text of a scalar value: the text itself for QEStringValue, else the value converted to
   text; the empty text for anything else or when the conversion fails. A new string on the C
   heap (free); null only when it cannot be allocated. */
DbChar* DbValueToString(const DbValue* value);

ZX_EXTERN_C_END

#endif
