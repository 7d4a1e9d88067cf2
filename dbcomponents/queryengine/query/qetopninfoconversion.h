// The driver record of a TopN setting, as the query definition carries it.
#ifndef ZXQE_QUERY_QETOPNINFOCONVERSION_H
#define ZXQE_QUERY_QETOPNINFOCONVERSION_H

#include "iqefield.h"
#include "iqetopninfo.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_types.h"

// Fills an initialised field record for a field, with the tables of the same driver call.
using QETopNFieldInfoMaker = HRESULT (*)(IQEField* field, DbFieldInfo* record,
                                         const QETableToDbTableMap& tableMap);

// Fills a record that InitDbTopNInfo made from the setting: a new field record of its group
// field and, when it has one, of its summary field (none otherwise), DoTopN, IncludeTies and
// IncludeOthers as 1 or 0, NumberToDo as it is. A null setting: E_UNEXPECTED; no group field:
// the getter's E_FAIL. The first failure is returned and the record then receives nothing.
HRESULT ConvertIQETopNInfoToDbTopNInfo(IQETopNInfo* info, DbTopNInfo* record,
                                       const QETableToDbTableMap& tableMap);

// The same with the given maker of field records.
HRESULT ConvertIQETopNInfoToDbTopNInfo(IQETopNInfo* info, DbTopNInfo* record,
                                       const QETableToDbTableMap& tableMap,
                                       QETopNFieldInfoMaker makeFieldInfo);

#endif
