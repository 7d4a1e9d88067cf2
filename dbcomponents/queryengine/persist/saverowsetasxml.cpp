#include "saverowsetasxml.h"

#include "qeexception.h"

#include "win/hresult.h"

// The export is written in the next steps; until then it answers E_NOTIMPL.
void SaveRowsetAsXml(CQESession*, IQERowset*, bool, bool, bool, bool, int32_t,
                     const NQLib500::SWCharString&, IStream*, VARIANT*) {
    throw QEException(E_NOTIMPL);
}
