// SQL being written: text segments and the values that go between them. Rendering gives the text
// with a named parameter ":zxN" for each value together with the values in that order, or, for
// display, the text with each value written as a literal. Named parameters keep every value at
// its place whatever a spliced fragment holds: a "?" there takes a number of its own (and stays
// an unbound NULL), so it can neither move the driver's values nor read one of them.
#ifndef ZXDB_SQLITE_SQLTEXT_H
#define ZXDB_SQLITE_SQLTEXT_H

#include "boundvalue.h"

#include <variant>
#include <vector>

namespace zxsqlite {

// A name as an SQLite identifier: in double quotes, inner double quotes doubled. A name that is
// empty or holds U+0000 or an unpaired surrogate fails with DbErr_InvalidArgument.
Text quoteIdentifier(TextView name);

class SqlText {
public:
    SqlText() = default;
    explicit SqlText(TextView text) { append(text); }

    SqlText& append(TextView text);
    SqlText& append(const SqlText& other);
    SqlText& appendValue(BoundValue value);
    SqlText& appendIdentifier(TextView name) { return append(quoteIdentifier(name)); }
    template <class Segment>
    SqlText& operator<<(const Segment& segment) {
        return append(segment);
    }

    bool empty() const { return segments_.empty(); }
    // Whether it is exactly this text, without values.
    bool is(TextView text) const;

    struct Rendered {
        Text sql;
        std::vector<BoundValue> values; // values[i] is parameterName(i)
    };
    static Text parameterName(size_t index);
    Rendered render() const;
    Text renderForDisplay() const;

private:
    std::vector<std::variant<Text, BoundValue>> segments_;
};

// The segments joined with `separator`; empty segments are left out.
SqlText joined(const std::vector<SqlText>& segments, TextView separator);

} // namespace zxsqlite

#endif
