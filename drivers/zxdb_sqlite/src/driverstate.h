// The module's own state over all driver instances of the engine: each instance initialises
// and terminates once, in any interleaving, so initialisation is counted. SQLite itself is
// never shut down: other code of the process may use it, and connections and rowsets may still
// be open when the last instance terminates.
#ifndef ZXDB_SQLITE_DRIVERSTATE_H
#define ZXDB_SQLITE_DRIVERSTATE_H

#include "text16.h"

namespace zxsqlite {

class DriverState {
public:
    // Fails with DbErr_Unexpected when SQLite cannot be initialised.
    static void initialize(const DbInitInfo* info);
    static void terminate();
    static int32_t initializations();
};

} // namespace zxsqlite

#endif
