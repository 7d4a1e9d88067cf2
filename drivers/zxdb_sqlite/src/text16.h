// UTF-16 text of the driver: the interface's DbChar strings, conversions at the edges (SQLite's
// UTF-8 file names, numbers) and the ASCII case rules that SQLite applies to identifiers.
#ifndef ZXDB_SQLITE_TEXT16_H
#define ZXDB_SQLITE_TEXT16_H

#include "zxdb_shared/zxdb_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zxsqlite {

using Text = std::u16string;
using TextView = std::u16string_view;

// The text of a zero-terminated interface string; null gives the empty text.
inline TextView viewOf(const DbChar* text) {
    return text ? TextView(text) : TextView();
}

std::string toUtf8(TextView text);
Text fromUtf8(std::string_view text);
// ASCII text, such as literals and numbers written by the driver.
Text fromAscii(std::string_view text);
Text decimalText(int64_t value);
Text decimalText(uint64_t value);

char16_t asciiUpper(char16_t c);
// Equal when they differ only in the case of ASCII letters, as SQLite compares names.
bool equalsNoCase(TextView a, TextView b);
bool startsWithNoCase(TextView text, TextView prefix);
bool endsWithNoCase(TextView text, TextView suffix);
// The text without the blanks (space, tab, CR, LF) at either end: a view into the same text.
TextView trimmed(TextView text);

} // namespace zxsqlite

#endif
