/*
 * Turns a tree of selection nodes into an SQL condition with bound values. write() recurses
 * through the And and Or nodes and hands each leaf to fieldRange(), which reduces a negated
 * operator to its positive form; test() then picks the comparison, pattern, range or list by the
 * kind of value, and lists and parameters come back to test() with the values they hold. Two
 * results have a special meaning throughout: an empty SqlText restricts nothing, and "0" matches
 * nothing.
 */
#include "selectionwriter.h"

#include "drivererror.h"
#include "literalformatter.h"

#include "zxdb_shared/zxdb_query.h"
#include "zxdb_shared/zxdb_values.h"

namespace zxsqlite {

namespace {

const SqlText kFalse(u"0");

// Callers use this to fold a test that cannot match out of a larger condition instead of writing
// it.
bool isFalse(const SqlText& text) {
    return text.is(u"0");
}

// Negated operators never get here, since fieldRange() has already replaced them by the positive
// one, and test() keeps Like and StartWith away.
const char16_t* comparisonOf(uint32_t op) {
    switch (op) {
    case QESelectIfEqual:
        return u" = ";
    case QESelectIfLessThan:
        return u" < ";
    default:
        return u" > ";
    }
}

// The text a pattern is made of: a text value as it is, a number as its decimal text.
Text patternText(const DbValue& value) {
    BoundValue bound = BoundValue::fromValue(value);
    if (auto* text = bound.asText())
        return *text;
    if (auto* number = bound.asInteger())
        return decimalText(*number);
    if (auto* number = bound.asReal())
        return realText(*number);
    fail(DbErr_InvalidArgument, u"A Like or StartWith selection needs a text value.");
}

// The engine's pattern ("?", "*", "\") as a LIKE pattern with "\" as the escape.
Text likePattern(TextView pattern, bool prefixOnly) {
    // For Like, "a*_?" becomes "a%\__": the wildcards are translated and the literal underscore is
    // escaped. For StartWith every character is literal and only the closing "%" is a wildcard, so
    // "50%" becomes "50\%%".
    Text like;
    bool literal = prefixOnly;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (!literal && c == u'\\') {
            if (i + 1 == pattern.size())
                break; // a trailing escape is ignored
            c = pattern[++i];
            // The escaped character is literal now, but it still needs LIKE's own escape if LIKE
            // would read it as special; "\*" needs none and becomes a plain "*".
            if (c == u'%' || c == u'_' || c == u'\\')
                like.push_back(u'\\');
            like.push_back(c);
            continue;
        }
        if (!literal && c == u'?') {
            like.push_back(u'_');
        } else if (!literal && c == u'*') {
            like.push_back(u'%');
        } else {
            if (c == u'%' || c == u'_' || c == u'\\')
                like.push_back(u'\\');
            like.push_back(c);
        }
    }
    if (prefixOnly)
        like.push_back(u'%');
    return like;
}

// The same as a GLOB pattern, which respects case; GLOB has no escape, so literal "*", "?"
// and "[" become one-character classes.
Text globPattern(TextView pattern, bool prefixOnly) {
    // For Like, "\*a?" becomes "[*]a?"; for StartWith, "a*" becomes "a[*]*".
    Text glob;
    auto literal = [&glob](char16_t c) {
        if (c == u'*' || c == u'?' || c == u'[') {
            glob.push_back(u'[');
            glob.push_back(c);
            glob.push_back(u']');
        } else {
            glob.push_back(c);
        }
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (prefixOnly) {
            literal(c);
        } else if (c == u'\\') {
            // As in likePattern(), an escape at the very end is dropped.
            if (i + 1 < pattern.size())
                literal(pattern[++i]);
        } else if (c == u'?' || c == u'*') {
            glob.push_back(c);
        } else {
            literal(c);
        }
    }
    if (prefixOnly)
        glob.push_back(u'*');
    return glob;
}

SqlText parenthesised(const SqlText& text) {
    SqlText result;
    return result.append(u"(").append(text).append(u")");
}

} // namespace

SqlText SelectionWriter::write(const DbRangeInfo* node) const {
    if (!node)
        return SqlText();
    switch (node->nodeKind) {
    case DbRangeNode_None:
    case DbRangeNode_Empty:
        return SqlText();
    case DbRangeNode_And:
    case DbRangeNode_Or: {
        bool isOr = node->nodeKind == DbRangeNode_Or;
        std::vector<SqlText> parts;
        for (uint32_t i = 0; node->children && i < node->nChildren; ++i) {
            SqlText part = write(node->children[i]);
            // For Or, an unrestricted child makes the whole node unrestricted, so the parts
            // gathered so far are discarded.
            if (part.empty() && isOr)
                return SqlText(); // one child holds for every record
            parts.push_back(std::move(part));
        }
        // An Or without children has no alternative that could hold, whereas an And without
        // children restricts nothing.
        if (isOr && parts.empty())
            return kFalse;
        SqlText all = joined(parts, isOr ? u" OR " : u" AND ");
        // The parentheses keep the grouping when this node is nested: an And over (a or b) and c
        // gives "((a OR b) AND c)". An empty result stays empty, because "()" is not a condition.
        return all.empty() ? all : parenthesised(all);
    }
    case DbRangeNode_FieldRange:
        if (!node->fieldRange)
            fail(DbErr_InvalidArgument, u"A selection node has no field range.");
        return fieldRange(*node->fieldRange);
    default:
        fail(DbErr_InvalidArgument, u"A selection node has the unknown kind " +
                                        decimalText(int64_t(node->nodeKind)) + u".");
    }
}

SqlText SelectionWriter::fieldRange(const DbFieldRange& range) const {
    if (!range.field)
        fail(DbErr_InvalidArgument, u"A selection has no field.");
    const DbFieldInfo& field = *range.field;
    uint32_t op = range.rangeOperator;
    if (op < QESelectIfEqual || op > QESelectIfNotIsNull)
        fail(DbErr_InvalidArgument,
             u"The selection operator " + decimalText(int64_t(op)) + u" is not known.");
    SqlText column = fields_.value(field);
    SqlText text;
    // The two null tests take no value, so they are answered before the value is looked at.
    if (op == QESelectIfIsNull)
        return text.append(column).append(u" IS NULL");
    if (op == QESelectIfNotIsNull)
        return text.append(column).append(u" IS NOT NULL");
    // This relies on the numbering of the operators: an even one is the negation of the odd one
    // just below it.
    bool negated = op % 2 == 0;
    SqlText positive = test(negated ? op - 1 : op, field, column, range.values);
    if (!negated)
        return positive;
    // "Not equal" to the list 1, 2 becomes "(c IS NOT NULL AND NOT (c IN (?, ?)))". The null check
    // is written out because a positive test folded to "0" leaves nothing else to exclude null
    // columns; the result is then "(c IS NOT NULL)".
    text.append(u"(").append(column).append(u" IS NOT NULL");
    if (!isFalse(positive))
        text.append(u" AND NOT ").append(parenthesised(positive));
    return text.append(u")");
}

SqlText SelectionWriter::test(uint32_t op, const DbFieldInfo& field, const SqlText& column,
                              const DbValue* value) const {
    if (!value || value->kind == DbValueKind_None || !value->content)
        return kFalse; // compared with nothing, as SQL compares with NULL
    switch (value->kind) {
    case DbValueKind_Parameter: {
        auto* parameter = static_cast<const DbParameter*>(value->content);
        TextView name = viewOf(parameter->parameterName);
        // The given value takes the parameter's place and is tested like one written in the
        // selection, so a parameter may also stand for a list or a range.
        if (const DbValue* given = parameters_.find(name)) {
            if (given->kind == DbValueKind_Parameter)
                fail(DbErr_InvalidArgument, u"A parameter's value names another parameter.");
            return test(op, field, column, given);
        }
        // Only with display_ set may a parameter lack a value; its placeholder is then written
        // into the text by name.
        if (!display_)
            fail(DbErr_InvalidArgument,
                 u"No value was given for the parameter '" + Text(name) + u"'.");
        SqlText text;
        text.append(column).append(
            op == QESelectIfLike || op == QESelectIfStartWith ? u" LIKE " : comparisonOf(op));
        return text.append(u"{?").append(name).append(u"}");
    }
    case DbValueKind_List:
        return list(op, field, column, *value);
    case DbValueKind_Range:
        if (op != QESelectIfEqual)
            fail(DbErr_InvalidArgument, u"A range of values can only be tested for equality.");
        return range(field, column, *value);
    case DbValueKind_FieldInfo:
    case DbValueKind_Scalar:
        if (op == QESelectIfLike || op == QESelectIfStartWith)
            return pattern(op, column, *value);
        return compare(comparisonOf(op), field, column, *value);
    default:
        fail(DbErr_InvalidArgument,
             u"A selection value has the unknown kind " + decimalText(int64_t(value->kind)) + u".");
    }
}

// The field's type decides. The value's type counts only when the field's is unknown, so a text
// field compared with a date value is not treated as a date.
uint32_t SelectionWriter::dateTypeOf(const DbFieldInfo& field, const DbValue& value) const {
    if (FieldWriter::isDate(field.valueType))
        return field.valueType;
    if (field.valueType == QEUnknownValue && FieldWriter::isDate(value.valueType))
        return value.valueType;
    return QEUnknownValue;
}

SqlText SelectionWriter::operand(const DbValue& value) const {
    SqlText other;
    if (value.kind == DbValueKind_FieldInfo)
        return fields_.value(*static_cast<const DbFieldInfo*>(value.content));
    return other.appendValue(BoundValue::fromValue(value));
}

SqlText SelectionWriter::compare(TextView comparison, const DbFieldInfo& field,
                                 const SqlText& column, const DbValue& value) const {
    uint32_t dateType = dateTypeOf(field, value);
    SqlText other = operand(value);
    SqlText text;
    // Both sides go through dateKey with the same type, so that they are compared in the same
    // form.
    if (FieldWriter::isDate(dateType)) {
        text.append(FieldWriter::dateKey(column, dateType)).append(comparison);
        return text.append(FieldWriter::dateKey(other, dateType));
    }
    text.append(column).append(comparison).append(other);
    // The collation binds to the right operand, but SQLite applies an explicit collation on either
    // side to the whole comparison. NOCASE folds ASCII letters only.
    if (fields_.ignoresCase() &&
        (FieldWriter::isText(field.valueType) || FieldWriter::isText(value.valueType)))
        text.append(u" COLLATE NOCASE");
    return text;
}

SqlText SelectionWriter::pattern(uint32_t op, const SqlText& column, const DbValue& value) const {
    if (value.kind != DbValueKind_Scalar)
        fail(DbErr_InvalidArgument, u"A Like or StartWith selection needs a text value.");
    Text text = patternText(value);
    bool prefixOnly = op == QESelectIfStartWith;
    SqlText sql;
    sql.append(column);
    // SQLite's LIKE ignores the case of ASCII letters by default and has no escape character
    // unless one is named, hence the ESCAPE clause that likePattern() counts on.
    if (fields_.ignoresCase()) {
        sql.append(u" LIKE ").appendValue(BoundValue::text(likePattern(text, prefixOnly)));
        return sql.append(u" ESCAPE '\\'");
    }
    return sql.append(u" GLOB ").appendValue(BoundValue::text(globPattern(text, prefixOnly)));
}

SqlText SelectionWriter::range(const DbFieldInfo& field, const SqlText& column,
                               const DbValue& value) const {
    auto* bounds = static_cast<const DbRangeValue*>(value.content);
    std::vector<SqlText> parts;
    // Each end goes through compare(), so dates and case are treated as in a single comparison.
    // From 10 inclusive to 20 exclusive gives "(c >= ? AND c < ?)".
    auto bound = [&](const DbValue* end, bool inclusive, bool lower) {
        if (!end || end->kind == DbValueKind_None || !end->content)
            return; // unbounded
        if (end->kind != DbValueKind_Scalar)
            fail(DbErr_InvalidArgument, u"The end of a range must be a single value.");
        const char16_t* comparison =
            lower ? (inclusive ? u" >= " : u" > ") : (inclusive ? u" <= " : u" < ");
        parts.push_back(compare(comparison, field, column, *end));
    };
    // Only the flag value 1 makes an end inclusive; any other value excludes it.
    bound(bounds->start, bounds->startInclusive == 1, true);
    bound(bounds->end, bounds->endInclusive == 1, false);
    // A range open at both ends still needs a value to lie in it, so null columns do not match.
    if (parts.empty()) {
        SqlText text;
        return text.append(column).append(u" IS NOT NULL");
    }
    return parenthesised(joined(parts, u" AND "));
}

SqlText SelectionWriter::list(uint32_t op, const DbFieldInfo& field, const SqlText& column,
                              const DbValue& value) const {
    if (op != QESelectIfEqual && op != QESelectIfLike && op != QESelectIfStartWith)
        fail(DbErr_InvalidArgument,
             u"A list of values can only be tested for equality, Like or StartWith.");
    auto* values = static_cast<const DbValueList*>(value.content);
    std::vector<const DbValue*> entries;
    bool allScalar = true;
    for (uint32_t i = 0; values->values && i < values->count; ++i) {
        const DbValue* entry = values->values[i];
        // Leaving these out also matters under negation: with a NULL in the list, "NOT (c IN (1,
        // NULL))" is never true, so a negated selection would find no record.
        if (!entry || entry->kind == DbValueKind_None || !entry->content)
            continue; // matches nothing
        allScalar = allScalar && entry->kind == DbValueKind_Scalar;
        entries.push_back(entry);
    }
    if (entries.empty())
        return kFalse;
    // Parameters, fields and nested ranges or lists cannot share one IN and are tested one by one
    // below, as are patterns and a single entry.
    if (op == QESelectIfEqual && allScalar && entries.size() > 1) {
        // One IN over the values, compared as the first value compares.
        uint32_t dateType = dateTypeOf(field, *entries[0]);
        bool text =
            FieldWriter::isText(field.valueType) || FieldWriter::isText(entries[0]->valueType);
        SqlText sql;
        sql.append(FieldWriter::dateKey(column, dateType));
        // For IN, SQLite takes the collation from the left operand, so it has to follow the column
        // here and not the values.
        if (fields_.ignoresCase() && text && !FieldWriter::isDate(dateType))
            sql.append(u" COLLATE NOCASE");
        sql.append(u" IN (");
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                sql.append(u", ");
            sql.append(FieldWriter::dateKey(operand(*entries[i]), dateType));
        }
        return sql.append(u")");
    }
    std::vector<SqlText> tests;
    for (const DbValue* entry : entries) {
        SqlText one = test(op, field, column, entry);
        // An entry that can match nothing adds nothing to an Or, for instance a parameter whose
        // given value is an empty list.
        if (!isFalse(one))
            tests.push_back(std::move(one));
    }
    if (tests.empty())
        return kFalse;
    // A single test needs no Or and is returned without extra parentheses; fieldRange() adds its
    // own when it negates the result.
    if (tests.size() == 1)
        return tests[0];
    return parenthesised(joined(tests, u" OR "));
}

} // namespace zxsqlite
