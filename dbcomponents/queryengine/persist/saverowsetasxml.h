// SaveRowsetAsXml: exports a rowset as one XML document carrying its own XML Schema, optionally
// with row numbers and with the rows of its child rowsets nested in each parent row, to a file,
// an IStream or memory. The rowset is read only through its COM interfaces, so every kind of
// rowset exports alike.
#ifndef ZXQE_PERSIST_SAVEROWSETASXML_H
#define ZXQE_PERSIST_SAVEROWSETASXML_H

#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oaidl.h"

#include <cstdint>

class CQESession;
struct IQERowset;

// Writes to the first destination given: the file (an existing one overwritten), the stream,
// memory (the UTF-16 text as a BSTR in memoryOutput, VT_EMPTY when nothing was written). At most
// rowLimit rows of the top rowset when it is 1 or more, every row otherwise; child rowsets are
// not limited. Failures are thrown as a QEException: no destination 0x80049201 (message 227), a
// null rowset, column or field E_INVALIDARG, a failing call on the rowset its HRESULT, a type or
// value without an XML text E_UNEXPECTED, the failures of the streams unchanged. A failure leaves
// a partly written file or stream behind and memoryOutput untouched.
void SaveRowsetAsXml(CQESession* session, IQERowset* rowset, bool includeSchema,
                     bool includeData, bool includeRowNumbers, bool includeChildRowsets,
                     int32_t rowLimit, const NQLib500::SWCharString& fileName, IStream* stream,
                     VARIANT* memoryOutput);

#endif
