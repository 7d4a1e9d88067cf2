// Messages of the string table in a session's language, and the filling of their %1, %2 ...
// placeholders.
#ifndef ZXQE_FRAME_QEMESSAGE_H
#define ZXQE_FRAME_QEMESSAGE_H

#include "nqlib/swcharstring.h"

#include <cstdint>
#include <span>

class CQESession;

// The text of the id in the owner's language (the default language without an owner); empty
// for id 0, for an id the table lacks, and before the string table is set up.
NQLib500::SWCharString LoadQEMessage(uint32_t messageId, const CQESession* owner);

// Puts argument n in place of the first "%n" of the message, for every n. The placeholders are
// found in the message's own text, the highest number first (so that %1 does not take the
// start of %10), never in an argument put in before: an argument may hold "%1" itself. A
// placeholder that does not occur is asserted; later occurrences of one stay as they are.
void FormatMessageArguments(NQLib500::SWCharString& message,
                            std::span<const NQLib500::SWCharString> arguments);
void FormatMessageArgument(NQLib500::SWCharString& message, const NQLib500::SWCharString& argument);

#endif
