// Holds the mutex of an SQLite connection, so that a call and the error message it leaves are
// read together although other threads use the same connection. The mutex is recursive:
// SQLite's own calls inside take it again.
#ifndef ZXDB_SQLITE_DBMUTEXLOCK_H
#define ZXDB_SQLITE_DBMUTEXLOCK_H

#include <sqlite3.h>

namespace zxsqlite {

class DbMutexLock {
public:
    explicit DbMutexLock(sqlite3* db) : DbMutexLock(sqlite3_db_mutex(db)) {}
    explicit DbMutexLock(sqlite3_mutex* mutex) : mutex_(mutex) { sqlite3_mutex_enter(mutex_); }
    ~DbMutexLock() { sqlite3_mutex_leave(mutex_); }
    DbMutexLock(const DbMutexLock&) = delete;
    DbMutexLock& operator=(const DbMutexLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

} // namespace zxsqlite

#endif
