// SQLite literals of values, for the display form of commands and for DbConvertValueToString:
// NULL, integers, reals (shortest exact form; 9e999 for infinity), texts in single quotes with
// inner quotes doubled, bytes as X'..'. A negative number is parenthesised, so that it never
// follows a minus sign as "--", which would start a comment.
#ifndef ZXDB_SQLITE_LITERALFORMATTER_H
#define ZXDB_SQLITE_LITERALFORMATTER_H

#include "boundvalue.h"

namespace zxsqlite {

// `quoteText` false writes a text as it is (the caller places it inside quotes itself).
Text literalOf(const BoundValue& value, bool quoteText = true);
Text quotedText(TextView text);
// The shortest text that reads back as the same double.
Text realText(double value);

// DbConvertValueToString: the literal of a scalar value (dates and times always quoted, as
// SQLite has no unquoted form for them), of a list as "(a, b)", NULL for a value without
// content; a range fails with DbErr_NotImplemented.
Text literalOfValue(const DbValue& value, bool quoteText);

} // namespace zxsqlite

#endif
