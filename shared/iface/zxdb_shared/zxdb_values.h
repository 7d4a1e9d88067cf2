/* Driver values: the tagged DbValue, its range and list forms, and the layouts of the value
   buffers by value type. */
#ifndef ZXDB_SHARED_ZXDB_VALUES_H
#define ZXDB_SHARED_ZXDB_VALUES_H

#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_types.h"

/* Value buffer of a scalar, by value type (QEValueTypeEnum), a block on the C heap:
     0, 1 Int8s/Int8u          1 byte
     2, 3 Int16s/Int16u        2 bytes
     4, 5 Int32s/Int32u        4 bytes
     6 Number                  8-byte double
     7 Currency                8-byte CY (ten-thousandths)
     8 Boolean                 16-bit word: 1 true, 0 false; only exactly 1 reads as true
     9, 10, 15 Date/Time/Datetime  12-byte DbDateTime
     11, 13 String/Memo        zero-terminated UTF-16 text (a string column holds up to 65,535
                               code units: 131,070 bytes)
     14 Blob                   inside a DbValue: an 8-byte block holding an HGLOBAL that owns
                               the bytes; returned by DbReadFieldValue as the HGLOBAL itself
     16 Decimal                16-byte DECIMAL whose first word (wReserved) holds 14 (VT_DECIMAL)
     17, 18 Int64s/Int64u      8 bytes
     100 Pointer               8-byte pointer, not owned
     101 InterfacePtr          8-byte IUnknown pointer holding one reference
   250 and 255 have no buffer.

   Client-bound buffer (a client's column buffer, written in place only by drivers that take
   client bindings in DbReadRecordEx):
     9 Date                    32-bit day number
     10 Time                   32-bit seconds of the day
     15 Datetime               32-bit day number, then 32-bit seconds of the day
     6, 7, 16, 17, 18          a double holding the value times 100
     others                    as the value buffer
   The engine reads and refills client buffers with the same layout, so Number and Currency
   are scaled too. */

/* What DbValue.content holds. */
enum {
    DbValueKind_None = 0,      /* no content */
    DbValueKind_Scalar = 1,    /* a value buffer of valueType */
    DbValueKind_Range = 2,     /* a DbRangeValue */
    DbValueKind_List = 3,      /* a DbValueList */
    DbValueKind_FieldInfo = 4, /* a DbFieldInfo (88 bytes); valueType is the field's */
    DbValueKind_Parameter = 5  /* a DbParameter (80 bytes); valueType is the parameter's */
};

/* Value flags returned with a value that DbReadFieldValue or DbReadRecordEx hands over. */
enum {
    DbValue_DoNotFreeBuffer = 2 /* the buffer stays the driver's: no DbFreeFieldValue */
};

/* A tagged value. It owns its content; there is no flags field. */
struct DbValue {
    uint32_t size; /* 24 */
    uint32_t kind; /* DbValueKind_... */
    uint32_t valueType;
    uint32_t reserved;
    void* content; /* null for DbValueKind_None */
};

/* A range of two values; the ends are never ranges or lists, an empty end is unbounded. */
struct DbRangeValue {
    uint32_t size; /* 40 */
    uint32_t reserved1;
    DbValue* start; /* owned */
    DbFlag startInclusive;
    uint16_t reserved2[3];
    DbValue* end; /* owned */
    DbFlag endInclusive;
    uint16_t reserved3[3];
};

/* A list of values, one level deep. */
struct DbValueList {
    uint32_t size; /* 16 */
    uint32_t count;
    DbValue** values; /* count owned entries; entries may be null */
};

ZXDB_ASSERT_SIZE(DbValue, 24);
ZXDB_ASSERT_OFFSET(DbValue, size, 0);
ZXDB_ASSERT_OFFSET(DbValue, kind, 4);
ZXDB_ASSERT_OFFSET(DbValue, valueType, 8);
ZXDB_ASSERT_OFFSET(DbValue, content, 16);

ZXDB_ASSERT_SIZE(DbRangeValue, 40);
ZXDB_ASSERT_OFFSET(DbRangeValue, start, 8);
ZXDB_ASSERT_OFFSET(DbRangeValue, startInclusive, 16);
ZXDB_ASSERT_OFFSET(DbRangeValue, end, 24);
ZXDB_ASSERT_OFFSET(DbRangeValue, endInclusive, 32);

ZXDB_ASSERT_SIZE(DbValueList, 16);
ZXDB_ASSERT_OFFSET(DbValueList, count, 4);
ZXDB_ASSERT_OFFSET(DbValueList, values, 8);

#endif
