/*
 * Writes single fields as SQL in two layers: column() gives the bare field or expression, and
 * value() wraps that in the aggregate its summary operation names. Table aliases come from the
 * shared scope, so the text fits the FROM clause built from the same scope. A field that cannot be
 * written fails instead of giving partial SQL.
 */
#include "fieldwriter.h"

#include "datekeyfunctions.h"
#include "drivererror.h"

#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_records.h"

namespace zxsqlite {

SqlText FieldWriter::column(const DbFieldInfo& field) const {
    SqlText text;
    if (field.fieldKind == QEFieldKind_Expression) {
        TextView expression = viewOf(field.expressionText);
        if (trimmed(expression).empty())
            fail(DbErr_InvalidArgument, u"The expression field '" + Text(viewOf(field.fieldName)) +
                                            u"' has no expression.");
        // A line break before the parenthesis ends a trailing "--" comment of the expression.
        bool comment = expression.find(u"--") != TextView::npos;
        // With a "--" inside a string literal the break is added too, which changes nothing, as it
        // stands after the whole expression.
        return text.append(u"(").append(expression).append(comment ? u"\n)" : u")");
    }
    // Tested before the scope lookup, so that a parameter gets its own message.
    if (field.fieldKind == QEFieldKind_Parameter)
        fail(DbErr_InvalidArgument, u"A parameter field cannot be read from a table.");
    const ScopeTable& table = scope_.tableOf(field);
    return text.appendIdentifier(table.alias)
        .append(u".")
        .appendIdentifier(viewOf(field.fieldName));
}

SqlText FieldWriter::dateKey(const SqlText& expression, uint32_t valueType) {
    const char16_t* function = dateKeyFunction(valueType);
    if (!function)
        return expression;
    SqlText text;
    return text.append(function).append(u"(").append(expression).append(u")");
}

SqlText FieldWriter::value(const DbFieldInfo& field) const {
    SqlText base = column(field);
    const char16_t* aggregate = nullptr;
    bool distinct = false;
    bool byDate = false;
    switch (field.summaryOperation) {
    case QESummaryOp_None:
        // Without a summary the result equals column(), so callers can use value() for plain
        // fields as well.
        return base;
    case QESummaryOp_Sum:
        aggregate = u"SUM";
        break;
    case QESummaryOp_Average:
        aggregate = u"AVG";
        break;
    case QESummaryOp_Max:
        aggregate = u"MAX";
        byDate = true;
        break;
    case QESummaryOp_Min:
        aggregate = u"MIN";
        byDate = true;
        break;
    case QESummaryOp_Count:
        aggregate = u"COUNT";
        break;
    case QESummaryOp_DistinctCount:
        aggregate = u"COUNT";
        distinct = true;
        break;
    case QESummaryOp_StandardDev:
        // This and the next three are the driver's own functions, so they must exist on the
        // connection that prepares the SQL.
        aggregate = u"stdev_samp";
        break;
    case QESummaryOp_PopStandardDev:
        aggregate = u"stdev_pop";
        break;
    case QESummaryOp_Variance:
        aggregate = u"var_samp";
        break;
    case QESummaryOp_PopVariance:
        aggregate = u"var_pop";
        break;
    default:
        fail(DbErr_InvalidArgument, u"The summary operation " +
                                        decimalText(int64_t(field.summaryOperation)) +
                                        u" is not known.");
    }
    SqlText text;
    text.append(aggregate).append(distinct ? u"(DISTINCT " : u"(");
    // The key goes inside the aggregate, as in MAX(key("t"."d")), so the result is a date key and
    // not the value as stored.
    text.append(byDate ? dateKey(base, field.valueType) : base);
    return text.append(u")");
}

} // namespace zxsqlite
