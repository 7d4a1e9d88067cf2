// The driver's answers to DbGetInfo: what the engine may push down to SQLite and how the
// driver behaves. The answers do not depend on the connection, so they are the same before
// logon; an id without an answer gives DbErr_NotImplemented, and the engine takes its default.
#ifndef ZXDB_SQLITE_INFOANSWERS_H
#define ZXDB_SQLITE_INFOANSWERS_H

#include <cstdint>
#include <optional>

namespace zxsqlite {

std::optional<uint32_t> infoAnswer(uint32_t infoId);

} // namespace zxsqlite

#endif
