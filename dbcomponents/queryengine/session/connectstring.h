// Connection strings: a text of name and value pairs into two lists of names and values.
//
// Pairs are separated by ";"; a name is separated from its value by the first "="; a piece
// without "=" is a value with an empty name. A value may be enclosed in double quotes, so that
// it can hold ";" and "=": the quote must follow the "=" directly, the value ends at the next
// quote (or at the end of the text), and the name of a quoted pair keeps its blanks. Names and
// values outside quotes are trimmed, and empty pieces are skipped. There is no escape for a
// quote inside a value. No piece has a length limit.
#ifndef ZXQE_SESSION_CONNECTSTRING_H
#define ZXQE_SESSION_CONNECTSTRING_H

#include "nqlib/swcharstring.h"

#include <string_view>
#include <vector>

using ConnectionStringList = std::vector<NQLib500::SWCharString>;

// Appends the pairs of the text to the two lists, which always grow in step; pairs appended
// before a malformed part (a quote that does not follow "=") stay. False for a malformed text.
// The parse is a loop over the text: any number of pairs of any length.
bool ParseConnectionString(std::u16string_view text, ConnectionStringList& names,
                           ConnectionStringList& values);

// ParseConnectionString of the text; false for a null text.
bool SplitConnectionString(const char16_t* text, ConnectionStringList& names,
                           ConnectionStringList& values);

#endif
