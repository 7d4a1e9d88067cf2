// The saved form of a value (of a selection node, a parameter, a property): a value element, a
// record under the caller's tag holding one of "SingleValue" (a scalar, or an object as its save
// id), "RangeValue" (the two bounds and their flags) or "MultipleValues" (a collection "Values"
// of value elements, one per alternative). Failures are thrown as QEException.
#ifndef ZXQE_QUERY_QEVALUEARCHIVE_H
#define ZXQE_QUERY_QEVALUEARCHIVE_H

#include "qepersisttag.h"
#include "win/oaidl.h"

class CQESession;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

// Objects that are registered in the save state are written as their save ids.
void WriteValueToArchive(const VARIANT& value, CQESession* session, QESaveState& state,
                         QERecordArchiveBase& archive, const QEPersistTag& tag);

// value must be VT_EMPTY on entry. A range comes back as a writable range value of the session,
// alternatives as an array of VARIANT (grown as the elements are read, never sized by the count
// alone); an object id as the object loaded under it. Another inner record: E_UNEXPECTED.
void ReadValueFromArchive(VARIANT& value, CQESession* session, QELoadState& state,
                          QERecordArchiveBase& archive, const QEPersistTag& tag);

#endif
