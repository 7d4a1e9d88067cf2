// The column bindings a record pool reads through: the rowset's list of bound columns, in
// binding order. The list belongs to the rowset; the pool reads it on the worker thread for as
// long as it exists, asking each column for its value of the driver's current record
// (CQERowsetColumn::fetchValue).
#ifndef ZXQE_DBDLL_DBRECORDPOOLCOLUMNS_H
#define ZXQE_DBDLL_DBRECORDPOOLCOLUMNS_H

#include <vector>

class CQERowsetColumn;

using DbRecordPoolColumns = std::vector<CQERowsetColumn*>;

#endif
