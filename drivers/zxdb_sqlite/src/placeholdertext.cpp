/*
 * Scans the command once, character by character, tracking whether it stands in the statement, a
 * quoted text, a quoted name or a comment. Ordinary characters collect in a pending buffer, which
 * is flushed into the SQL before each value is appended, so that text and bound values keep their
 * order. Values are bound rather than spelled into the text, so quotes inside them need no
 * escaping.
 */
#include "placeholdertext.h"

#include "drivererror.h"

#include "zxdb_shared/zxdb_values.h"

namespace zxsqlite {

namespace {

enum class Context { Statement, Text, Name, LineComment, BlockComment };

const DbValue& valueFor(const ParameterValues& values, TextView name) {
    const DbValue* value = values.find(name);
    if (!value)
        fail(DbErr_InvalidArgument, u"No value was given for the parameter '" + Text(name) + u"'.");
    if (value->kind == DbValueKind_Range || value->kind == DbValueKind_Parameter ||
        value->kind == DbValueKind_FieldInfo)
        fail(DbErr_InvalidArgument,
             u"The parameter '" + Text(name) + u"' needs one value or a list of values.");
    return *value;
}

// A list that is empty or has no content becomes "(NULL)", so that "x IN {?p}" remains valid SQL
// and matches no row.
void appendStatementValue(SqlText& sql, const DbValue& value) {
    if (value.kind != DbValueKind_List) {
        sql.appendValue(BoundValue::fromValue(value));
        return;
    }
    auto* list = static_cast<const DbValueList*>(value.content);
    sql.append(u"(");
    uint32_t count = list ? list->count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            sql.append(u", ");
        sql.appendValue(list->values[i] ? BoundValue::fromValue(*list->values[i]) : BoundValue());
    }
    if (count == 0)
        sql.append(u"NULL");
    sql.append(u")");
}

} // namespace

SqlText substitutePlaceholders(TextView command, const ParameterValues& values) {
    SqlText sql;
    Text pending;
    Context context = Context::Statement;
    char16_t closeName = 0;
    auto flush = [&] {
        sql.append(pending);
        pending.clear();
    };
    for (size_t i = 0; i < command.size(); ++i) {
        char16_t c = command[i];
        char16_t next = i + 1 < command.size() ? command[i + 1] : 0;
        switch (context) {
        case Context::Statement:
        case Context::Text:
            if (c == u'{' && next == u'?') {
                size_t close = command.find(u'}', i + 2);
                // Without a closing brace nothing is replaced, and the characters are copied like
                // any others.
                TextView name =
                    close == TextView::npos ? TextView() : command.substr(i + 2, close - i - 2);
                if (close != TextView::npos &&
                    (context == Context::Statement || values.find(name))) {
                    // Inside quotes the name has already been found, so there only the check of
                    // the value's kind can fail.
                    const DbValue& value = valueFor(values, name);
                    if (context == Context::Text) {
                        if (value.kind == DbValueKind_List)
                            fail(DbErr_InvalidArgument, u"The parameter '" + Text(name) +
                                                            u"' inside quotes needs one value.");
                        // With a value for p, 'a{?p}b' becomes 'a' || ? || 'b'. The literal is
                        // closed here and a new one is opened after the value, so the context
                        // rightly stays Text.
                        pending += u"' || ";
                        flush();
                        sql.appendValue(BoundValue::fromValue(value));
                        pending += u" || '";
                    } else {
                        flush();
                        appendStatementValue(sql, value);
                    }
                    // The loop's own increment then steps past the closing brace.
                    i = close;
                    continue;
                }
            }
            if (context == Context::Text) {
                // A doubled quote is one quote character of the text; taking both halves together
                // keeps the first from ending the text.
                if (c == u'\'' && next == u'\'') {
                    pending += u"''";
                    ++i;
                    continue;
                }
                if (c == u'\'')
                    context = Context::Statement;
            } else if (c == u'\'') {
                context = Context::Text;
            } else if (c == u'"' || c == u'`' || c == u'[') {
                context = Context::Name;
                closeName = c == u'[' ? u']' : c;
            } else if (c == u'-' && next == u'-') {
                context = Context::LineComment;
            } else if (c == u'/' && next == u'*') {
                context = Context::BlockComment;
                pending.push_back(c);
                c = next;
                ++i;
            }
            break;
        case Context::Name:
            if (c == closeName)
                context = Context::Statement; // a doubled quote reopens at once
            break;
        case Context::LineComment:
            if (c == u'\n')
                context = Context::Statement;
            break;
        case Context::BlockComment:
            if (c == u'*' && next == u'/') {
                pending.push_back(c);
                c = next;
                ++i;
                context = Context::Statement;
            }
            break;
        }
        pending.push_back(c);
    }
    // Whatever follows the last placeholder is still pending.
    flush();
    return sql;
}

} // namespace zxsqlite
