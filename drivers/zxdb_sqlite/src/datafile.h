// What a file on disk is to this driver: an SQLite database (its first 16 bytes are the format
// header), an empty file, a missing one, or something else; and the score of the data-file
// probe: 100 for a database, 10 for a missing file named like one (.db, .sqlite, .sqlite3),
// 0 otherwise.
#ifndef ZXDB_SQLITE_DATAFILE_H
#define ZXDB_SQLITE_DATAFILE_H

#include "text16.h"

#include <string>

namespace zxsqlite {

enum class DataFileKind { Database, Empty, Missing, Other };

DataFileKind dataFileKind(const std::string& path);
uint32_t dataFileScore(TextView path, const DbChar* currentDirectory);

} // namespace zxsqlite

#endif
