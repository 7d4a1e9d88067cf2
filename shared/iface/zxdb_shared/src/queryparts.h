// Copies and releases of the sort, group and TopN records of a query definition.
#ifndef ZXDB_SHARED_SRC_QUERYPARTS_H
#define ZXDB_SHARED_SRC_QUERYPARTS_H

#include "zxdb_shared/zxdb_query.h"

namespace zxdb {

// A sort (group) record whose field, when the source has one, is a new copy of it.
DbSortField* copySortField(DbSortField* memory, const DbSortField* source);
DbGroupField* copyGroupField(DbGroupField* memory, const DbGroupField* source);

void releaseSortFieldContents(DbSortField* sortField);
void releaseGroupFieldContents(DbGroupField* groupField);
void releaseTopNInfoFields(DbTopNInfo* topN);

} // namespace zxdb

#endif
