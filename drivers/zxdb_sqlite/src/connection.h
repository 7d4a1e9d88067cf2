// One logon: an SQLite connection opened in serialized mode (any thread may use it), with the
// settings of the logon. Opening never creates a file unless the logon asks for it, refuses a
// file that is not an SQLite database, and sets the connection up safely: defensive mode on,
// schema contents not trusted, extension loading and the FTS3 tokenizer hook off,
// double-quoted strings in statements off. The handle the engine holds is the object's
// address; rowsets hold counted references, so a connection outlives its logoff until its last
// rowset closes.
#ifndef ZXDB_SQLITE_CONNECTION_H
#define ZXDB_SQLITE_CONNECTION_H

#include "catalog.h"
#include "logonsettings.h"

#include <atomic>
#include <mutex>

struct sqlite3;
struct sqlite3_mutex;

namespace zxsqlite {

class Connection {
public:
    // Fails with DbErr_LogonFailed and SQLite's message.
    static Connection* open(const LogonSettings& settings);

    // The connection behind a handle the engine passes back; fails with DbErr_InvalidArgument
    // for a null handle or one that is not a connection of this driver.
    static Connection& fromHandle(DbConnectionHandle handle);
    DbConnectionHandle handle() { return this; }

    void addRef() { references_.fetch_add(1, std::memory_order_relaxed); }
    void release();

    sqlite3* db() const { return db_; }
    // The connection's own mutex (SQLite's serialized mode), kept for the reads of values.
    sqlite3_mutex* mutex() const { return mutex_; }
    const LogonSettings& settings() const { return settings_; }
    // The canonical path of the database file, or ":memory:".
    const Text& serverName() const { return serverName_; }
    Catalog catalog() const { return Catalog(db_); }

    // While any rowset of a read-only connection that returns rows is open, the connection
    // holds one read transaction, so that a statement run again sees the same data.
    void beginReading();
    void endReading();

private:
    explicit Connection(const LogonSettings& settings);
    ~Connection();
    void configure();

    static constexpr uint32_t kMagic = 0x5153434E; // "NCSQ"
    uint32_t magic_ = kMagic;
    std::atomic<int32_t> references_{1};
    sqlite3* db_ = nullptr;
    sqlite3_mutex* mutex_ = nullptr;
    LogonSettings settings_;
    Text serverName_;
    std::mutex readingMutex_;
    int32_t readers_ = 0;
};

// A counted reference to a connection.
class ConnectionRef {
public:
    explicit ConnectionRef(Connection& connection) : connection_(&connection) {
        connection.addRef();
    }
    ~ConnectionRef() { connection_->release(); }
    ConnectionRef(const ConnectionRef&) = delete;
    ConnectionRef& operator=(const ConnectionRef&) = delete;
    Connection* operator->() const { return connection_; }
    Connection& operator*() const { return *connection_; }

private:
    Connection* connection_;
};

} // namespace zxsqlite

#endif
