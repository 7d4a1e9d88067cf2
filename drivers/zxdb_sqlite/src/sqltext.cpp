/*
 * Builds SQL from segments that are either text or a value, and turns them into a statement with
 * named parameters or into readable text. Neighbouring texts are merged and empty ones dropped, so
 * no text segment is empty and two never stand side by side; is() and empty() rely on this. Values
 * are numbered in the order in which they stand.
 */
#include "sqltext.h"

#include "drivererror.h"
#include "literalformatter.h"

namespace zxsqlite {

Text quoteIdentifier(TextView name) {
    if (name.empty())
        fail(DbErr_InvalidArgument, u"An empty name cannot be used in SQL.");
    Text quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back(u'"');
    // A high surrogate takes its partner along below, so a low one met here has no partner. The
    // name a"b comes out as "a""b".
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (c == 0 || low ||
            (high && (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)))
            fail(DbErr_InvalidArgument, u"A name holds a character that SQL cannot name.");
        quoted.push_back(c);
        if (high)
            quoted.push_back(name[++i]);
        else if (c == u'"')
            quoted.push_back(u'"');
    }
    quoted.push_back(u'"');
    return quoted;
}

SqlText& SqlText::append(TextView text) {
    if (text.empty())
        return *this;
    if (!segments_.empty()) {
        if (auto* last = std::get_if<Text>(&segments_.back())) {
            last->append(text);
            return *this;
        }
    }
    segments_.emplace_back(Text(text));
    return *this;
}

SqlText& SqlText::append(const SqlText& other) {
    for (const auto& segment : other.segments_) {
        if (auto* text = std::get_if<Text>(&segment))
            append(*text);
        else
            segments_.push_back(segment);
    }
    return *this;
}

SqlText& SqlText::appendValue(BoundValue value) {
    segments_.emplace_back(std::move(value));
    return *this;
}

// Numbers start at one: index 0 gives ":zx1".
Text SqlText::parameterName(size_t index) {
    return u":zx" + decimalText(int64_t(index + 1));
}

bool SqlText::is(TextView text) const {
    // Only an SqlText without segments equals the empty text.
    if (segments_.size() != 1)
        return text.empty() && segments_.empty();
    auto* only = std::get_if<Text>(&segments_[0]);
    return only && *only == text;
}

namespace {

// Whether text that follows a parameter would merge with it (":zx1" and "2" read ":zx12").
bool continuesToken(const Text& text) {
    // An empty text counts as a blank. Characters above U+007F count because SQLite accepts them
    // in names.
    char16_t c = text.empty() ? u' ' : text[0];
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c == u'_' || c == u'$' || c > 0x7F;
}

} // namespace

SqlText::Rendered SqlText::render() const {
    Rendered rendered;
    bool afterValue = false;
    for (const auto& segment : segments_) {
        if (auto* text = std::get_if<Text>(&segment)) {
            // A value followed by "AND" gives ":zx1 AND", while one followed by ")" needs no
            // blank.
            if (afterValue && continuesToken(*text))
                rendered.sql.push_back(u' ');
            rendered.sql.append(*text);
            afterValue = false;
            continue;
        }
        // Named before the value is pushed, while the size is still this value's own index.
        rendered.sql.append(parameterName(rendered.values.size()));
        rendered.values.push_back(std::get<BoundValue>(segment));
        afterValue = true;
    }
    return rendered;
}

Text SqlText::renderForDisplay() const {
    Text sql;
    for (const auto& segment : segments_) {
        if (auto* text = std::get_if<Text>(&segment))
            sql.append(*text);
        else
            sql.append(literalOf(std::get<BoundValue>(segment)));
    }
    return sql;
}

SqlText joined(const std::vector<SqlText>& segments, TextView separator) {
    SqlText result;
    // Cleared only once a segment has been written, so empty ones in front leave no stray
    // separator: "", "a", "", "b" joined with ", " give "a, b".
    bool first = true;
    for (const auto& segment : segments) {
        if (segment.empty())
            continue;
        if (!first)
            result.append(separator);
        result.append(segment);
        first = false;
    }
    return result;
}

} // namespace zxsqlite
