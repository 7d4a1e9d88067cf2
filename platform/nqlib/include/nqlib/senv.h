// Environment variables of the process, as UTF-16 text (UTF-8 in the process environment).
// Like the C library's getenv, a read is not safe against another thread changing the
// environment at the same moment.
#ifndef NQLIB_SENV_H
#define NQLIB_SENV_H

#include "nqlib/swcharstring.h"

namespace NQLib500 {

class NQLIB_API SEnv {
public:
    /// The variable's text; empty when it is not set.
    static SWCharString GetEnv(const SWCharString& name);
    /// False, with the value emptied, when the variable is not set (or the name is empty or
    /// holds '='); an empty variable gives true with an empty value.
    static bool GetEnv(const SWCharString& name, SWCharString& value);
};

} // namespace NQLib500

#endif
