/*
 * Counts the driver's initialisations under one mutex; SQLite is initialised first, so a failure
 * there throws before the count changes.
 */
#include "driverstate.h"

#include "drivererror.h"

#include <sqlite3.h>

#include <mutex>

namespace zxsqlite {

namespace {

std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}

constinit int32_t gInitializations = 0;

} // namespace

void DriverState::initialize(const DbInitInfo*) {
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        failSqlite(nullptr, rc, DbErr_Unexpected);
    std::lock_guard guard(stateMutex());
    ++gInitializations;
}

void DriverState::terminate() {
    std::lock_guard guard(stateMutex());
    // A terminate without a matching initialize leaves the count at 0 instead of making it
    // negative.
    if (gInitializations > 0)
        --gInitializations;
}

int32_t DriverState::initializations() {
    std::lock_guard guard(stateMutex());
    return gInitializations;
}

} // namespace zxsqlite
