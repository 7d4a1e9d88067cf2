// The driver value of a parameter object standing as a value (a selection's operand, an element
// of a list, the bound of a range).
#ifndef ZXQE_QUERY_QEPARAMETERDBVALUE_H
#define ZXQE_QUERY_QEPARAMETERDBVALUE_H

#include "iqeparameter.h"
#include "iqeparametervalues.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_values.h"

class CQESession;

// Empties `out` (type 255) and fills it for the parameter: with its value in parameterValues
// when they are given and hold a value that is not empty (converted in the parameter's place;
// a parameter inside that value becomes its record, so that values naming each other cannot
// recurse), otherwise with the parameter's driver record (kind parameter, typed by the
// parameter). The first failure is returned.
HRESULT ConvertIQEParameterToDbValue(IQEParameter* parameter, DbValue& out, CQESession* session,
                                     const QETableToDbTableMap* tableMap,
                                     IQEParameterValues* parameterValues);

#endif
