// Cancellation of one rowset's statement. The rowset's flag is set from any thread; while a
// statement of the rowset runs on a thread, the scope names that flag to the progress handler
// of the connection, which stops the statement (SQLITE_INTERRUPT) once the flag is set. Unlike
// sqlite3_interrupt, this stops only the cancelled rowset, not the other statements that are
// under way on the same connection.
#ifndef ZXDB_SQLITE_CANCELSCOPE_H
#define ZXDB_SQLITE_CANCELSCOPE_H

#include <atomic>

struct sqlite3;

namespace zxsqlite {

class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

    // Installs the handler on a new connection.
    static void install(sqlite3* db);

private:
    const std::atomic<bool>* previous_;
};

} // namespace zxsqlite

#endif
