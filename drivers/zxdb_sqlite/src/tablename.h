// Table names as the engine keys them: the plain name for a table of the main database,
// "schema.name" for one of an attached database; and the parts of a name as a user may write
// it, plain or quoted with "...", [...] or `...`.
#ifndef ZXDB_SQLITE_TABLENAME_H
#define ZXDB_SQLITE_TABLENAME_H

#include "text16.h"

#include <optional>
#include <vector>

namespace zxsqlite {

inline constexpr char16_t kMainSchema[] = u"main";

Text qualifiedTableName(TextView schema, TextView name);
// The dot-separated parts, unquoted; null when a quote is not closed or a part is empty.
std::optional<std::vector<Text>> splitTableName(TextView text);

} // namespace zxsqlite

#endif
