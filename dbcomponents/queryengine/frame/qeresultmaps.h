// The two fixed maps from foreign result codes to the engine's HRESULTs: driver result codes,
// and the error codes of the semantic-view (Omnivar) objects.
#ifndef ZXQE_FRAME_QERESULTMAPS_H
#define ZXQE_FRAME_QERESULTMAPS_H

#include "win/hresult.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

// The HRESULT of a driver result code; E_FAIL for a code the map does not list.
HRESULT DbErrToHResult(DbResult driverResult) noexcept;

// The engine's HRESULT and message id for an error code of the semantic-view objects. A code
// the map does not list is returned unchanged and messageId is left as it was.
HRESULT MapOmnivarResult(HRESULT code, uint32_t& messageId) noexcept;

#endif
