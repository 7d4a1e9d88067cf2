#include "cancelscope.h"

#include <sqlite3.h>

namespace zxsqlite {

namespace {

// The flag of the statement running on this thread, if any.
thread_local const std::atomic<bool>* tCurrentFlag = nullptr;

// Virtual-machine steps between two looks at the flag: often enough to stop within
// milliseconds, rarely enough to cost nothing measurable.
constexpr int kStepsBetweenChecks = 1000;

int progressHandler(void*) {
    const std::atomic<bool>* flag = tCurrentFlag;
    return flag && flag->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(tCurrentFlag) {
    tCurrentFlag = flag;
}

CancelScope::~CancelScope() {
    tCurrentFlag = previous_;
}

void CancelScope::install(sqlite3* db) {
    sqlite3_progress_handler(db, kStepsBetweenChecks, progressHandler, nullptr);
}

} // namespace zxsqlite
