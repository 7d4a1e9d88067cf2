// The logon dialog's properties (DbFetchLogonUIInfo2): every logon property of the driver as a
// string with its description and attributes, holding the value the given logon has, else the
// default.
#ifndef ZXDB_SQLITE_LOGONUIINFO_H
#define ZXDB_SQLITE_LOGONUIINFO_H

#include "text16.h"

namespace zxsqlite {

DbLogonInfo* makeLogonUIInfo(const DbLogonInfo* logon);
void releaseLogonInfo(DbLogonInfo* logon) noexcept;

} // namespace zxsqlite

#endif
