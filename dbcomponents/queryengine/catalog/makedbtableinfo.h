// MakeDbTableInfo: the one conversion of a table into the driver's table record, made before
// every driver call about a table. It reads the table through IQETable, so any table converts.
#ifndef ZXQE_CATALOG_MAKEDBTABLEINFO_H
#define ZXQE_CATALOG_MAKEDBTABLEINFO_H

#include "iqetable.h"
#include "zxdb_shared/zxdb_types.h"

// Fills a record the caller initialised (InitDbTableInfo) and frees. A getter that fails leaves
// its part empty, 0 or false. The overridden qualified name, when the table has one, stands in
// for the qualified name, and every qualifier entry is then null; an empty qualified name or
// alias becomes the name. The connection properties "QE_UseOwnerProperty" and
// "QE_UseCatalogProperty" holding the text "FALSE" (in any case) set the no-owner and the
// no-catalog flag. Returned, not raised: E_POINTER for a null table or record, E_INVALIDARG
// when the binary data is not a byte array, E_OUTOFMEMORY, or the failure of converting the
// properties.
HRESULT MakeDbTableInfo(IQETable* table, DbTableInfo* record);

#endif
