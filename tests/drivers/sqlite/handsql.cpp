/*
 * Gives tests an independent answer to compare with the driver's: SQL runs straight on libsqlite3
 * and the rows come back as texts. Each call opens and closes its own connection, so no state is
 * shared between calls. Errors become test failures, and the rows read until then are still
 * returned.
 */
#include "handsql.h"

#include "sqlitedriver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace sqlitetest {

Rows handRows(const std::string& sql, const std::string& database,
              const std::vector<AttachedDatabase>& attached) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database;
        // SQLite can hand out a connection even when opening fails, so it is closed here too;
        // closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    for (const AttachedDatabase& other : attached) {
        sqlite3_stmt* attach = nullptr;
        // File and schema are bound as parameters, so quotes in them need no escaping. A failed
        // attach is recorded and the query still runs.
        if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS ?2", -1, &attach, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(attach, 1, other.file.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_text(attach, 2, other.schema.c_str(), -1, SQLITE_TRANSIENT) !=
                SQLITE_OK ||
            sqlite3_step(attach) != SQLITE_DONE)
            ADD_FAILURE() << "cannot attach " << other.file << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(attach);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "hand SQL: " << sqlite3_errmsg(db) << "\n" << sql;
    } else {
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // Chosen by the type of the stored value, not the column's declared type, so one
                // column can take different branches from row to row.
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    row.push_back("NULL");
                    break;
                case SQLITE_INTEGER:
                    row.push_back(std::to_string(sqlite3_column_int64(statement, i)));
                    break;
                case SQLITE_FLOAT:
                    row.push_back(numberText(sqlite3_column_double(statement, i)));
                    break;
                case SQLITE_BLOB:
                    row.push_back(hexText(sqlite3_column_blob(statement, i),
                                          size_t(sqlite3_column_bytes(statement, i))));
                    break;
                default:
                    row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
        // Any code but SQLITE_ROW ends the loop; only SQLITE_DONE means that the result is
        // complete.
        if (rc != SQLITE_DONE)
            ADD_FAILURE() << "hand SQL: " << sqlite3_errmsg(db);
    }
    // Must precede the close, which refuses a connection that still has an open statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void handExecute(const std::string& sql, const std::string& database) {
    sqlite3* db = nullptr;
    char* message = nullptr;
    // Creates the database file if it is missing. When opening fails, sqlite3_exec is skipped and
    // `message` stays null, so the text comes from the connection.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << "hand SQL: " << (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
}

} // namespace sqlitetest
