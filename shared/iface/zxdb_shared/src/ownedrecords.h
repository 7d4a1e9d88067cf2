// Owned sub-records that many records hold: fields, values and property collections, made as
// new heap copies and released with their contents.
#ifndef ZXDB_SHARED_SRC_OWNEDRECORDS_H
#define ZXDB_SHARED_SRC_OWNEDRECORDS_H

#include "zxdb_shared/zxdb_types.h"

namespace zxdb {

// A new copy of the field (an empty field for null).
DbFieldInfo* newFieldCopy(const DbFieldInfo* source);
// Frees the field's strings and the record; null stays null.
void releaseField(DbFieldInfo*& field);

// A new value copying the source (an empty value of type 255 for null). Throws std::bad_alloc
// when the copy runs out of memory.
DbValue* newValueCopy(const DbValue* source);
// Clears and frees the value; null stays null.
void releaseValue(DbValue*& value);

// A new copy of the collection (an empty collection for null).
DbPropertyCollection* newCollectionCopy(const DbPropertyCollection* source);
// Clears and frees the collection; null stays null.
void releaseCollection(DbPropertyCollection*& collection);

} // namespace zxdb

#endif
