// PENDING: the rowset XML export is built in its own change (saverowsetasxml.h). Until it lands
// this declares the same function, and saverowsetasxml_pending.cpp answers E_NOTIMPL; both
// files go when the export's own header is included instead.
#ifndef ZXQE_ROWSET_SAVEROWSETASXML_PENDING_H
#define ZXQE_ROWSET_SAVEROWSETASXML_PENDING_H

#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oaidl.h"

#include <cstdint>

class CQESession;
struct IQERowset;

// Writes the rowset as an XML document with its own schema to the file, else the stream, else
// memory; failures are thrown as a QEException.
void SaveRowsetAsXml(CQESession* session, IQERowset* rowset, bool includeSchema,
                     bool includeData, bool includeRowNumbers, bool includeChildRowsets,
                     int32_t rowLimit, const NQLib500::SWCharString& fileName, IStream* stream,
                     VARIANT* memoryOutput);

#endif
