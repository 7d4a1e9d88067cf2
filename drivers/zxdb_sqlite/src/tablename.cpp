/*
 * Joins a schema and a table name with a dot, and splits a dotted name into its parts with double
 * quotes, backquotes and brackets taken off.
 */
#include "tablename.h"

namespace zxsqlite {

Text qualifiedTableName(TextView schema, TextView name) {
    if (schema.empty() || equalsNoCase(schema, kMainSchema))
        return Text(name);
    Text text(schema);
    text.push_back(u'.');
    text.append(name);
    return text;
}

// Reads one part per round, then a dot or the end: "a.b".[c] gives a.b and c. An empty part fails,
// which covers an empty text, a..b and a trailing dot.
std::optional<std::vector<Text>> splitTableName(TextView text) {
    std::vector<Text> parts;
    size_t i = 0;
    while (true) {
        Text part;
        if (i < text.size() && (text[i] == u'"' || text[i] == u'[' || text[i] == u'`')) {
            char16_t close = text[i] == u'[' ? u']' : text[i];
            ++i;
            while (true) {
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == close) {
                    // A doubled quote stands for one inside the name; a bracketed name has no such
                    // form and closes at the first "]".
                    if (close != u']' && i + 1 < text.size() && text[i + 1] == close) {
                        part.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part.push_back(text[i++]);
            }
        } else {
            while (i < text.size() && text[i] != u'.')
                part.push_back(text[i++]);
        }
        if (part.empty())
            return std::nullopt;
        parts.push_back(std::move(part));
        if (i == text.size())
            return parts;
        // Reached with another character only after a closing quote, as in "a"b.
        if (text[i] != u'.')
            return std::nullopt;
        ++i;
    }
}

} // namespace zxsqlite
