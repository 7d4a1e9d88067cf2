/* Helpers of property collections and property records: initialising, deep-copying,
   appending, finding, taking out and freeing properties. Names are found without regard to
   case: every propertyName first, then every localizedName. Plain C; allocation failure throws
   std::bad_alloc, as in zxdb_dbapi.h. Appending grows the array by one entry and lookups scan
   it: collections hold tens of properties. */
#ifndef ZXDB_SHARED_ZXDB_PROPCOLL_H
#define ZXDB_SHARED_ZXDB_PROPCOLL_H

#include <stdbool.h>

#include "zxdb_shared/zxdb_properties.h"
#include "zxdb_shared/zxdb_types.h"

ZX_EXTERN_C_BEGIN

/* ---- Property records ------------------------------------------------------------------ */

/* No strings, value type 255, a new empty value of type 255, no attributes, no children. */
DbProperty* InitDbProperty(DbProperty* memory);
/* A deep copy; the value is copied with its value type, also when it is empty. */
DbProperty* CopyDbProperty(DbProperty* memory, const DbProperty* source);
/* The strings, the value and the child collection; the record stays. */
void FreeDbProperty(DbProperty* property);
/* Appends a copy of `child` to the property's child collection, made on first use. A null
   child does nothing. Returns 0. */
DbResult AddDbChildPropertyCopy(DbProperty* property, const DbProperty* child);

/* ---- Collections ----------------------------------------------------------------------- */

DbPropertyCollection* InitDbPropertyCollection(DbPropertyCollection* memory);
DbPropertyCollection* CopyDbPropertyCollection(DbPropertyCollection* memory,
                                               const DbPropertyCollection* source);
/* Appends a copy of `property` (its value only when it has content) and returns true; a null
   property appends nothing and returns false. */
bool AddDbPropertyCopy(DbPropertyCollection* collection, const DbProperty* property);
/* Appends a copy of each property of `source`, in order. Returns 0. */
DbResult AddDbPropertyCopies(DbPropertyCollection* collection, const DbPropertyCollection* source);
/* Frees every property and the array; the collection is left empty. */
void ClearDbPropertyCollection(DbPropertyCollection* collection);
void FreeDbPropertyCollection(DbPropertyCollection* collection);

/* The index of the first property whose propertyName equals `name` without regard to case,
   else of the first whose localizedName does; -1 when none does or the name is null or
   empty. */
int32_t FindDbPropertyIndex(const DbPropertyCollection* collection, const DbChar* name);
/* The property `name` finds in the collection or, unless topLevelOnly, depth first in the
   child collections of its properties in order. `outIndex` (optional) receives the index
   within the property's own collection; with topLevelOnly and no match it receives 0, without
   topLevelOnly and no match it is left as it is. */
DbProperty* FindDbPropertyRecursive(const DbPropertyCollection* collection, const DbChar* name,
                                    bool topLevelOnly, int32_t* outIndex);
/* Removes the property that `name` (else `alternativeName`) finds and hands it to the caller,
   who frees it (FreeDbProperty, then free). Null when neither finds one. */
DbProperty* TakeDbProperty(DbPropertyCollection* collection, const DbChar* name,
                           const DbChar* alternativeName);
/* TakeDbProperty, and the property taken is freed. */
void RemoveDbProperty(DbPropertyCollection* collection, const DbChar* name,
                      const DbChar* alternativeName);

ZX_EXTERN_C_END

#endif
