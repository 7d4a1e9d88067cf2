// The fix-ups of the field and parameter lists a driver returns, made before objects are built
// from them: unnamed fields and parameters get names, and later fields named like an earlier
// one (without regard to case) get a counter, so that every field can be found by its name.
// Out of memory throws std::bad_alloc; the names given so far stay.
#ifndef ZXQE_CATALOG_DRIVERLISTFIXUPS_H
#define ZXQE_CATALOG_DRIVERLISTFIXUPS_H

#include "dbrecord.h"

// A field without a name is named "Expr" and 1000 plus its position in the list (Expr1000 for
// the first).
void NameUnnamedDbFields(DbRecordList<DbFieldInfo>& fields);

// Each later field whose name equals a field's name without regard to case is renamed: that
// field's name, "(", the count of such repeats so far and ")" (A, a, A become A, A(1), A(2)). A
// renamed field takes part under its new name (A, A(1), a become A, A(1), A(1)(1)).
void MakeDbFieldNamesUnique(DbRecordList<DbFieldInfo>& fields);

// A parameter without a name is named "Param" and its position from 1 (Param1 for the first).
void NameUnnamedDbParameters(DbRecordList<DbParameter>& parameters);

#endif
