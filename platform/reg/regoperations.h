// The operations of the registry tool. Each writes its results to standard output and its
// failures to standard error ("ERROR: " and the system's text, and for a failure of the
// registry's files the folder in use), and returns the exit code: 0 done, 1 not done.
//
// Without /f, add asks before it overwrites a value and delete before it deletes; an answer
// other than "yes" or "y" (any letter case) cancels the operation. Add and a delete of all
// values change the registry in one transaction (win/registry.h), so readers see all of it or
// none.
#ifndef ZX_REG_REGOPERATIONS_H
#define ZX_REG_REGOPERATIONS_H

#include "regcommand.h"

namespace zx::reg {

int runAdd(const Command& command);
int runQuery(const Command& command);
int runDelete(const Command& command);

} // namespace zx::reg

#endif
