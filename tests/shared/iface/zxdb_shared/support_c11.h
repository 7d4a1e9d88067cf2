/* The driver-support helpers used from C11: each function runs one scenario with the C forms
   and reports what it saw. */
#ifndef ZXDB_TEST_SUPPORT_C11_H
#define ZXDB_TEST_SUPPORT_C11_H

#include "zxdb_shared/zxdb_support.h"

ZX_EXTERN_C_BEGIN

/* Builds join(A, join(B, C)) with the C builders, walks its tables and joins, and frees it.
   Returns the tables in walk order and the joins' count, and the results ending both walks. */
typedef struct ZxdbCWalkResult {
    const DbTableInfo* tables[4];
    uint32_t nTables;
    uint32_t nJoins;
    DbResult tableWalkEnd;
    DbResult joinWalkEnd;
} ZxdbCWalkResult;
ZxdbCWalkResult zxdbCWalkJoinTree(const DbTableInfo* a, const DbTableInfo* b, const DbTableInfo* c);

/* Copies a logon record with a "Password" property and finds it again in the copy: 1 when the
   copy holds it with its text, else 0. */
int zxdbCCopyLogonAndFindPassword(void);

/* Converts the double 1234.5 to text in a caller's buffer and back into a decimal, the way a
   driver written in C does: 1 when both give the expected values, else 0. */
int zxdbCConvertNumberThroughText(void);

ZX_EXTERN_C_END

#endif
