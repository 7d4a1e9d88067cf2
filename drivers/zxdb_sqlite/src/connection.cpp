#include "connection.h"

#include "cancelscope.h"
#include "datafile.h"
#include "datekeyfunctions.h"
#include "dbmutexlock.h"
#include "drivererror.h"
#include "statement.h"
#include "varianceaggregates.h"

#include <sqlite3.h>

#include <memory>

namespace zxsqlite {

namespace {

[[noreturn]] void refuse(Text message, uint32_t nativeError = 0) {
    throw DriverError(DbErr_LogonFailed, std::move(message), nativeError);
}

// The checks that can be made before SQLite opens the file, for clear messages.
void checkFile(const LogonSettings& settings) {
    if (settings.inMemory)
        return;
    Text name = fromUtf8(settings.path);
    switch (dataFileKind(settings.path)) {
    case DataFileKind::Database:
        return;
    case DataFileKind::Missing:
        if (!settings.create)
            refuse(u"The database file '" + name + u"' does not exist.");
        if (settings.readOnly)
            refuse(u"The database file '" + name +
                   u"' does not exist, and a read-only logon cannot create it.");
        return;
    case DataFileKind::Empty:
        if (settings.create && !settings.readOnly)
            return; // becomes a new database
        refuse(u"The file '" + name + u"' is empty: it is not an SQLite database.");
    case DataFileKind::Other:
        refuse(u"The file '" + name + u"' is not an SQLite database.");
    }
}

// Command text may attach other databases, under the logon's rules: the logon never takes a
// "file:" name (which would choose a VFS, a mode or a shared cache from the text), so ATTACH
// refuses one too. SQLite shows the authorizer only names written as plain literals; a name
// computed by an expression could be such a URI and is refused as well.
int authorizeAttach(void*, int action, const char* file, const char*, const char*, const char*) {
    if (action != SQLITE_ATTACH)
        return SQLITE_OK;
    if (!file || sqlite3_strnicmp(file, "file:", 5) == 0)
        return SQLITE_DENY;
    return SQLITE_OK;
}

void configureSetting(sqlite3* db, int option, int value) {
    int applied = 0;
    int rc = sqlite3_db_config(db, option, value, &applied);
    if (rc != SQLITE_OK || applied != value)
        refuse(u"The SQLite connection cannot be configured safely.", uint32_t(rc));
}

} // namespace

Connection::Connection(const LogonSettings& settings) : settings_(settings) {}

Connection::~Connection() {
    magic_ = 0;
    sqlite3_close_v2(db_);
}

Connection* Connection::open(const LogonSettings& settings) {
    checkFile(settings);
    std::unique_ptr<Connection, void (*)(Connection*)> connection(
        new Connection(settings), [](Connection* c) { c->release(); });
    int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;
    flags |= settings.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (settings.create && !settings.readOnly)
        flags |= SQLITE_OPEN_CREATE;
    if (settings.inMemory)
        flags |= SQLITE_OPEN_MEMORY;
    // An absolute path never begins with "file:", so SQLite cannot take it for a URI.
    const char* name = settings.inMemory ? ":memory:" : settings.path.c_str();
    int rc = sqlite3_open_v2(name, &connection->db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        Text message = connection->db_
                           ? Text(static_cast<const char16_t*>(sqlite3_errmsg16(connection->db_)))
                           : fromUtf8(sqlite3_errstr(rc));
        refuse(u"The database cannot be opened: " + message, uint32_t(rc));
    }
    connection->serverName_ = fromUtf8(settings.canonicalPath());
    connection->configure();
    return connection.release();
}

void Connection::configure() {
    mutex_ = sqlite3_db_mutex(db_);
    sqlite3_extended_result_codes(db_, 1);
    configureSetting(db_, SQLITE_DBCONFIG_DEFENSIVE, 1);
    configureSetting(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    configureSetting(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    configureSetting(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0);
    configureSetting(db_, SQLITE_DBCONFIG_DQS_DML, 0);
    configureSetting(db_, SQLITE_DBCONFIG_ENABLE_FKEY, settings_.foreignKeys ? 1 : 0);
    sqlite3_busy_timeout(db_, settings_.busyTimeoutMs);
    if (sqlite3_set_authorizer(db_, authorizeAttach, nullptr) != SQLITE_OK)
        refuse(u"The SQLite connection cannot be configured safely.");
    CancelScope::install(db_);
    if (registerDateKeyFunctions(db_) != SQLITE_OK || registerVarianceAggregates(db_) != SQLITE_OK)
        refuse(u"The driver's SQL functions cannot be registered.");
    // Opening is lazy: reading the schema now shows a damaged or foreign file at logon.
    try {
        Statement probe(db_, u"SELECT count(*) FROM sqlite_schema");
        probe.step();
    } catch (const DriverError& error) {
        refuse(u"The file is not a usable SQLite database: " + error.message(),
               error.nativeError());
    }
}

Connection& Connection::fromHandle(DbConnectionHandle handle) {
    auto* connection = static_cast<Connection*>(handle);
    if (!connection || connection->magic_ != kMagic)
        fail(DbErr_InvalidArgument, u"The connection handle is not valid.");
    return *connection;
}

void Connection::release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Connection::beginReading() {
    if (!settings_.readOnly)
        return;
    std::lock_guard guard(readingMutex_);
    if (readers_++ == 0) {
        DbMutexLock lock(db_);
        if (sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    }
}

void Connection::endReading() {
    if (!settings_.readOnly)
        return;
    std::lock_guard guard(readingMutex_);
    if (--readers_ == 0) {
        DbMutexLock lock(db_);
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
}

} // namespace zxsqlite
