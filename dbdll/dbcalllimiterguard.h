// Holds a place in a module's call limiter for a scope (also when the scope is left by an
// exception). Without a module it holds nothing.
#ifndef ZXQE_DBDLL_DBCALLLIMITERGUARD_H
#define ZXQE_DBDLL_DBCALLLIMITERGUARD_H

#include "dbdllmodule.h"

class DbCallLimiterGuard {
public:
    explicit DbCallLimiterGuard(DbDllModule* module) : module_(module) {
        if (module_)
            module_->enterCall();
    }
    ~DbCallLimiterGuard() {
        if (module_)
            module_->leaveCall();
    }
    DbCallLimiterGuard(const DbCallLimiterGuard&) = delete;
    DbCallLimiterGuard& operator=(const DbCallLimiterGuard&) = delete;

private:
    DbDllModule* module_;
};

#endif
