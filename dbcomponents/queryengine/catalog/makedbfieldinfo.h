// MakeDbFieldInfo: the one conversion of any field (database, expression or summary field) into
// the driver's field record, wherever a field is handed to a driver: query fields, link ends,
// fields compared in selections, field values, TopN fields. The record's table pointer names
// the driver table record the caller built for the field's table in the same call.
#ifndef ZXQE_CATALOG_MAKEDBFIELDINFO_H
#define ZXQE_CATALOG_MAKEDBFIELDINFO_H

#include "iqefield.h"
#include "iqetable.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_types.h"

// Fills a record the caller initialised (InitDbFieldInfo) and frees (FreeDbFieldInfoStrings);
// the strings are the record's own copies. A summary field describes its summarized field with
// the summary operation on top (the outermost one of nested summaries). A database field's table
// is its `table`, an expression field's the first of its Tables; the record's table pointer is
// then that table's entry in the map, and stays as initialised for a field without a table.
// Returned, not raised: E_POINTER for a null field; E_UNEXPECTED for a field of another kind
// (a parameter, an unknown kind), with nothing written; the failure of a summary field's
// SummarizedField; 0x80049025 when the field's table is not in the map (the strings are
// already written).
HRESULT MakeDbFieldInfo(IQEField* field, DbFieldInfo& record, const QETableToDbTableMap& tables);

// The core of MakeDbFieldInfo: fills the record and gives the field's table, with a reference,
// in `table` (null when the field has none).
HRESULT fillDbFieldInfo(IQEField* field, DbFieldInfo& record, IQETable** table);

#endif
