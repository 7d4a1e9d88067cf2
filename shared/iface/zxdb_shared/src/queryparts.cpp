// The parts of a query definition besides its tables, fields and trees: sort fields, group
// fields and TopN requests.
#include "queryparts.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"

#include "zxdb_shared/zxdb_dbapi.h"

// Sets up, copies and releases the sort, group and TopN records that a query definition holds in
// arrays. Each copier starts from its Init function, so a null source gives a record with
// defaults, such as ascending set to 1 here. The release functions free the fields a record owns
// but not the record, and expect a non-null pointer.
extern "C" DbSortField* InitDbSortField(DbSortField* memory) {
    zxdb::freshRecord(memory);
    memory->ascending = 1;
    return memory;
}

extern "C" DbGroupField* InitDbGroupField(DbGroupField* memory) {
    return zxdb::freshRecord(memory);
}

extern "C" DbTopNInfo* InitDbTopNInfo(DbTopNInfo* memory) {
    zxdb::freshRecord(memory);
    memory->doTopN = 1;
    memory->numberToDo = -1;
    return memory;
}

// Two field copies can fail separately, so the fill runs under fillOrRelease: if the second
// throws, the first must not be lost.
extern "C" DbTopNInfo* CopyDbTopNInfo(DbTopNInfo* memory, const DbTopNInfo* source) {
    InitDbTopNInfo(memory);
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            // Always two fields of its own: empty ones for absent source fields.
            memory->groupField =
                zxdb::newFieldCopy(source != nullptr ? source->groupField : nullptr);
            memory->summaryField =
                zxdb::newFieldCopy(source != nullptr ? source->summaryField : nullptr);
            // A null source ends here with two empty fields and the defaults, doTopN 1 and
            // numberToDo -1.
            if (source == nullptr)
                return;
            memory->doTopN = source->doTopN;
            memory->numberToDo = source->numberToDo;
            memory->includeTies = source->includeTies;
            memory->includeOthers = source->includeOthers;
        },
        zxdb::releaseTopNInfoFields);
}

namespace zxdb {

// Makes a single owned copy, so a throw there leaves no earlier allocation in this record to undo.
DbSortField* copySortField(DbSortField* memory, const DbSortField* source) {
    InitDbSortField(memory);
    if (source != nullptr) {
        memory->field = newFieldCopy(source->field);
        memory->ascending = source->ascending;
    }
    return memory;
}

DbGroupField* copyGroupField(DbGroupField* memory, const DbGroupField* source) {
    InitDbGroupField(memory);
    if (source != nullptr)
        memory->field = newFieldCopy(source->field);
    return memory;
}

void releaseSortFieldContents(DbSortField* sortField) {
    releaseField(sortField->field);
}

void releaseGroupFieldContents(DbGroupField* groupField) {
    releaseField(groupField->field);
}

void releaseTopNInfoFields(DbTopNInfo* topN) {
    releaseField(topN->groupField);
    releaseField(topN->summaryField);
}

} // namespace zxdb
