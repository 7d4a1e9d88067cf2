// The settings of one logon, read from its logon properties: the database file (resolved
// against the connection's current directory), read-only (the default), creation of a missing
// file (never by default), the busy time-out, foreign keys, case-sensitive selections and
// whether the connection may be used from any thread. A missing "Data File", a URI file name or
// a value that is not understood fails with DbErr_LogonFailed and a message naming the
// property (never its value).
#ifndef ZXDB_SQLITE_LOGONSETTINGS_H
#define ZXDB_SQLITE_LOGONSETTINGS_H

#include "text16.h"

#include <string>

namespace zxsqlite {

// The result code of a refused logon.
inline constexpr DbResult DbErr_LogonFailed = 200;

struct LogonSettings {
    bool inMemory = false;
    std::string path; // absolute, UTF-8; empty in memory
    bool readOnly = true;
    bool create = false;
    int32_t busyTimeoutMs = 5000;
    bool foreignKeys = true;
    bool caseSensitive = false;
    bool threadSafe = true;

    static LogonSettings fromLogon(const DbLogonInfo* logon, const DbChar* currentDirectory);
    // Only "Thread Safe"; a value that is not understood counts as the default.
    static bool threadSafeOf(const DbLogonInfo* logon) noexcept;

    // The path with symbolic links and "." and ".." resolved as far as the file system allows:
    // the name two logons on the same file share.
    std::string canonicalPath() const;
};

} // namespace zxsqlite

#endif
