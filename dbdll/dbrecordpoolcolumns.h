// The column bindings a record pool reads through: the rowset's list of bound columns, in
// binding order. The list belongs to the rowset; the pool reads it on the worker thread for as
// long as it exists. Each column gives its current value of the driver's current record.
#ifndef ZXQE_DBDLL_DBRECORDPOOLCOLUMNS_H
#define ZXQE_DBDLL_DBRECORDPOOLCOLUMNS_H

#include "win/oaidl.h"

#include <vector>

class DbRecordPoolColumn {
public:
    // The column's value of the driver's current record, into an empty VARIANT.
    virtual HRESULT fetchValue(VARIANT* value) = 0;

protected:
    ~DbRecordPoolColumn() = default;
};

using DbRecordPoolColumns = std::vector<DbRecordPoolColumn*>;

#endif
