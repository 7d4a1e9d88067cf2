/* A C11 translation unit over the driver header. Compiling it with every warning as an error
   runs the header's layout assertions under a C compiler; the tables below let the C++ test
   compare what C sees with what C++ sees. */
#include "zxdb_driver_c11.h"

#include "layout_rows.h"

/* Every entry point as a driver module declares it. */
ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT)

/* The driver layer's table of entry points, one pointer per entry point. */
#define ZXDB_TEST_SLOT(number, name, ret, params) Pfn##name pfn##name;
typedef struct ZxdbEntryPointTable {
    ZXDB_ENTRY_POINTS(ZXDB_TEST_SLOT)
} ZxdbEntryPointTable;
#undef ZXDB_TEST_SLOT
ZXDB_STATIC_ASSERT(sizeof(ZxdbEntryPointTable) == ZXDB_ENTRY_POINT_COUNT * sizeof(void*),
                   "one slot per entry point");

/* Records initialise as plain C aggregates, fields in declaration order. */
const DbDateTime zxdbCNoDateTime = {DbDateTime_NoDate, DbDateTime_NoTime, 0};
const DbValue zxdbCEmptyValue = {sizeof(DbValue), DbValueKind_None, QEUnknownValue, 0, NULL};

#define ZXDB_TEST_C_SIZE(type, bytes) {#type, NULL, bytes, sizeof(type)},
#define ZXDB_TEST_C_FIELD(record, field, offset) {#record, #field, offset, offsetof(record, field)},
const ZxdbLayoutRow zxdbCLayoutRows[] = {
    ZXDB_TEST_LAYOUT_ROWS(ZXDB_TEST_C_SIZE, ZXDB_TEST_C_FIELD)};
const size_t zxdbCLayoutRowCount = sizeof(zxdbCLayoutRows) / sizeof(zxdbCLayoutRows[0]);

#define ZXDB_TEST_C_NAME(number, name, ret, params) #name,
const char* const zxdbCEntryPointNames[] = {ZXDB_ENTRY_POINTS(ZXDB_TEST_C_NAME)};
const size_t zxdbCEntryPointCount = sizeof(zxdbCEntryPointNames) / sizeof(zxdbCEntryPointNames[0]);

const DbChar zxdbCText[] = u"zxdb_\u00e9\U0001F600";
const size_t zxdbCTextLength = sizeof(zxdbCText) / sizeof(zxdbCText[0]) - 1;
