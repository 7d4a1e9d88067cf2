// DbRangeValue: a range of two values, each end owned and never a range or a list itself.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbvalue.h"

namespace {

// A null end is allowed and becomes an empty value. Refusing ranges and lists as ends keeps ranges
// from nesting.
bool isRangeEnd(const DbValue* end) {
    return end == nullptr || (end->kind != DbValueKind_Range && end->kind != DbValueKind_List);
}

// A new value copying `source`, or an empty value of `valueType` without one.
DbResult newEnd(DbValue** out, uint32_t valueType, const DbValue* source) {
    DbValue* end = static_cast<DbValue*>(std::calloc(1, sizeof(DbValue)));
    if (end == nullptr)
        return DbErr_OutOfMemory;
    // With a source, CopyDbValue sets the type from it. Without one, CopyDbValue just clears the
    // new value, which leaves the type given here in place.
    InitDbValue(end, source != nullptr ? uint32_t{QEUnknownValue} : valueType);
    *out = end;
    return CopyDbValue(end, source);
}

void releaseEnd(DbValue*& end) {
    if (end == nullptr)
        return;
    ClearDbValue(end);
    zxdb::heap::release(end);
}

} // namespace

extern "C" DbRangeValue* InitDbRangeValue(DbRangeValue* range) {
    zxdb::freshRecord(range);
    range->startInclusive = 1;
    range->endInclusive = 1;
    return range;
}

// On failure the range keeps the ends made so far, including one whose copy failed, so the caller
// must still call DestroyDbRangeValue, as the range copy in dbvalue.cpp does.
extern "C" DbResult ConstructDbRangeValue(DbRangeValue* range, uint32_t valueType,
                                          const DbValue* start, DbFlag startInclusive,
                                          const DbValue* end, DbFlag endInclusive) {
    InitDbRangeValue(range);
    range->startInclusive = startInclusive;
    range->endInclusive = endInclusive;
    ZXDB_CHECK(isRangeEnd(start) && isRangeEnd(end), "isRangeEnd(start) && isRangeEnd(end)",
               "dbvalue");
    DbResult result = newEnd(&range->start, valueType, start);
    if (result == DbErr_NoError)
        result = newEnd(&range->end, valueType, end);
    return result;
}

// Pass true for freeRecord only when the record itself came from the C heap; with false just the
// two ends are released.
extern "C" void DestroyDbRangeValue(DbRangeValue* range, bool freeRecord) {
    if (range == nullptr)
        return;
    releaseEnd(range->start);
    releaseEnd(range->end);
    if (freeRecord)
        std::free(range);
}
