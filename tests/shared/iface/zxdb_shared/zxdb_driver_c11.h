/* What the C11 side of the driver-header test reports to the C++ side: the layout as a C
   compiler sees it, the entry-point names as the list expands in C, records initialised in C
   and a UTF-16 literal. */
#ifndef ZXDB_TEST_ZXDB_DRIVER_C11_H
#define ZXDB_TEST_ZXDB_DRIVER_C11_H

#include "zxdb_shared/zxdb_driver.h"

ZX_EXTERN_C_BEGIN

typedef struct ZxdbLayoutRow {
    const char* record;
    const char* field; /* null for a size row */
    size_t expected;
    size_t actual;
} ZxdbLayoutRow;

extern const ZxdbLayoutRow zxdbCLayoutRows[];
extern const size_t zxdbCLayoutRowCount;

extern const char* const zxdbCEntryPointNames[];
extern const size_t zxdbCEntryPointCount;

/* A fresh date-time and an empty value of type 255, initialised in C. */
extern const DbDateTime zxdbCNoDateTime;
extern const DbValue zxdbCEmptyValue;

/* u"zxdb_\u00e9\U0001F600" as a C11 literal. */
extern const DbChar zxdbCText[];
extern const size_t zxdbCTextLength;

ZX_EXTERN_C_END

#endif
