// The conversions of the engine's values (the VARIANTs of selections, parameters and
// properties) to the driver's values and back.
//
// A value is empty or null, a scalar (a byte array counting as one), a one-dimensional array of
// alternatives, a range value (IQERangeValue), a field (IQEField) or a parameter
// (IQEParameter). Its driver form is a DbValue: empty, a scalar buffer, a DbRangeValue, a
// DbValueList, a field record or a parameter record.
#ifndef ZXQE_QUERY_QEVALUECONVERSION_H
#define ZXQE_QUERY_QEVALUECONVERSION_H

#include "iqeparametervalues.h"
#include "qetabletodbtablemap.h"
#include "win/oaidl.h"
#include "zxdb_shared/zxdb_values.h"

class CQESession;

// Empties `out` (type 255) and fills it from the value:
// - an array: no elements, or no array at all, leave it empty; one element gives that element's
//   value itself; more give a list of the elements converted in order, typed by the first
//   element that has a type;
// - a range value: a range of its two ends converted, typed by the start when it has content,
//   else by the end; the flags of a range that cannot be read count as inclusive;
// - a parameter: its value in parameterValues when they hold one for it (converted in its
//   place); otherwise its parameter record;
// - a field, when a table map is given: its field record;
// - anything else (a field without a table map included) as a scalar: empty, null and a null
//   string give an empty value; a scalar the driver form cannot hold is raised (0x80049004).
// The first failure is returned; out of memory is E_OUTOFMEMORY. A field's record is the one of
// MakeDbFieldInfo with the table map. Building parameter records comes with the parameter
// objects: until then E_NOTIMPL.
HRESULT ConvertQEValueToDbValue(const VARIANT& value, DbValue& out, CQESession* session,
                                const QETableToDbTableMap* tableMap,
                                IQEParameterValues* parameterValues);

// Clears `out` and makes it the value of the driver value: VT_EMPTY for none; a scalar as its
// VARIANT (a failure of the buffer's conversion is raised); a field record as the text
// "table.field" (the field's name alone without a table name); a parameter record as its name;
// a list as an array of VARIANT (VT_ARRAY | VT_VARIANT, lower bound 0); a range as a new
// read-only range value of the session (VT_DISPATCH). A kind outside those: E_UNEXPECTED.
HRESULT ConvertDbValueToQEValue(const DbValue* in, VARIANT& out, CQESession* session);

#endif
