// The table of a field: a database field's `table`, an expression field's first table (item 0
// of its Tables); a field of any other kind has none.
#ifndef ZXQE_CATALOG_FIELDTABLE_H
#define ZXQE_CATALOG_FIELDTABLE_H

#include "iqefield.h"
#include "iqetable.h"

// Gives the table with a reference in *table (null when there is none) and the result of the
// last property read; a null field gives E_POINTER.
HRESULT GetFieldTable(IQEField* field, IQETable** table);

#endif
