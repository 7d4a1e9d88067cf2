// Command text with placeholders "{?name}" made into SQL with bound values: a placeholder in
// the statement becomes a parameter bound to the named value (a list of values becomes
// "(?, ?, ...)", as the engine writes a multi-valued parameter), a placeholder inside a quoted
// text becomes "' || ? || '" so that the value joins the text. Placeholders inside quoted
// names and comments stay as they are, and so does one without a value inside a quoted text
// (it is text, as the engine keeps a placeholder it has no value for). One without a value in
// the statement fails with DbErr_InvalidArgument; so does a range.
#ifndef ZXDB_SQLITE_PLACEHOLDERTEXT_H
#define ZXDB_SQLITE_PLACEHOLDERTEXT_H

#include "parametervalues.h"
#include "sqltext.h"

namespace zxsqlite {

SqlText substitutePlaceholders(TextView command, const ParameterValues& values);

} // namespace zxsqlite

#endif
