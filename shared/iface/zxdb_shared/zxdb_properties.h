/* Property collections and property records: named, typed values of logons and tables, which
   may nest. */
#ifndef ZXDB_SHARED_ZXDB_PROPERTIES_H
#define ZXDB_SHARED_ZXDB_PROPERTIES_H

#include "zxdb_shared/zxdb_types.h"

/* An ordered, growable array of properties. Names are found without regard to case. */
struct DbPropertyCollection {
    uint32_t size; /* 16 */
    uint32_t nProperties;
    DbProperty** propertyArray; /* nProperties owned entries, insertion order, none null */
};

struct DbProperty {
    uint32_t size;         /* 64 */
    DbChar* propertyName;  /* the name it is found by */
    DbChar* localizedName; /* also searched, after every propertyName */
    DbChar* description;
    uint32_t valueType;                    /* QEValueTypeEnum; 255 */
    DbValue* value;                        /* owned, never null */
    uint32_t attributes;                   /* QEPropertyAttributeEnum bits */
    DbPropertyCollection* childProperties; /* owned; null until the first child */
};

ZXDB_ASSERT_SIZE(DbPropertyCollection, 16);
ZXDB_ASSERT_OFFSET(DbPropertyCollection, size, 0);
ZXDB_ASSERT_OFFSET(DbPropertyCollection, nProperties, 4);
ZXDB_ASSERT_OFFSET(DbPropertyCollection, propertyArray, 8);

ZXDB_ASSERT_SIZE(DbProperty, 64);
ZXDB_ASSERT_OFFSET(DbProperty, propertyName, 8);
ZXDB_ASSERT_OFFSET(DbProperty, localizedName, 16);
ZXDB_ASSERT_OFFSET(DbProperty, description, 24);
ZXDB_ASSERT_OFFSET(DbProperty, valueType, 32);
ZXDB_ASSERT_OFFSET(DbProperty, value, 40);
ZXDB_ASSERT_OFFSET(DbProperty, attributes, 48);
ZXDB_ASSERT_OFFSET(DbProperty, childProperties, 56);

#endif
