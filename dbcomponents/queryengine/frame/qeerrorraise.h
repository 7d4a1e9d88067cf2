// The one path by which a failure reaches a COM caller: an error collection (CQEErrors) is
// built for it, set as the calling thread's COM error information, kept on the owning session
// as its most recent error and logged, and the HRESULT comes back for the COM method to
// return. The source file is the name of the raising site as a text of the system
// ("QEConnection", "qecollection:Add"), passed as given; the owner is the session and may be
// null. A result that is not a failure is returned at once and nothing else happens. None of
// the routines throws.
#ifndef ZXQE_FRAME_QEERRORRAISE_H
#define ZXQE_FRAME_QEERRORRAISE_H

#include "nqlib/swcharstring.h"
#include "qeexception.h"
#include "win/hresult.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>
#include <span>

class CQESession;

// With a string-table message and its one argument (an empty argument gives none): the routine
// nearly every COM method uses. mark sets the error entry's NativeError to 0x7FFFFFFF.
HRESULT SetQEError(const char* sourceFile, int32_t line, HRESULT hr, uint32_t messageId,
                   CQESession* owner, const NQLib500::SWCharString& argument = {},
                   bool mark = false) noexcept;
// With a string-table message and its arguments, the one for %1 first. Id 0 gives an empty
// message and the arguments are ignored.
HRESULT SetQEErrorWithArgs(const char* sourceFile, int32_t line, HRESULT hr, uint32_t messageId,
                           CQESession* owner, std::span<const NQLib500::SWCharString> arguments,
                           bool mark = false) noexcept;
// With a ready message.
HRESULT SetQEErrorMessage(const char* sourceFile, int32_t line, HRESULT hr,
                          const NQLib500::SWCharString& message, CQESession* owner,
                          bool mark = false) noexcept;
// With a driver result code and the driver's error chain (may be null), one error entry per
// record; nothing is logged. With freeChain the whole chain is destroyed and freed (records on
// the C heap) whatever happened before. Result 0 raises nothing and returns S_OK.
HRESULT SetQEDbError(const char* sourceFile, int32_t line, CQESession* owner, DbResult driverResult,
                     DbErrorInfo* chain, bool freeChain) noexcept;
// After a failed call into the semantic-view objects: their code mapped to the engine's, with
// the description of the thread's current COM error information after " - ".
HRESULT SetQEErrorFromComCall(CQESession* owner, HRESULT failed, const char* sourceFile,
                              int32_t line) noexcept;
// From a QEException at the COM boundary; one without a message raises nothing and gives its
// HRESULT.
HRESULT SetQEErrorFromException(const QEException& exception, CQESession* owner) noexcept;

#endif
