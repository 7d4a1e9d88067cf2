// PENDING: see saverowsetasxml_pending.h.
#include "saverowsetasxml_pending.h"

#include "qeexception.h"

void SaveRowsetAsXml(CQESession*, IQERowset*, bool, bool, bool, bool, int32_t,
                     const NQLib500::SWCharString&, IStream*, VARIANT*) {
    // Thrown before the stream or the memory output is touched, so both keep their state.
    throw QEException(E_NOTIMPL);
}
