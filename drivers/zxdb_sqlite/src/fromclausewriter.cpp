/*
 * Turns a join tree into a FROM clause by recursion: node() writes each join and its two sides,
 * and condition() writes the ON expression. Both writing steps share used_, in which node()
 * records the tables the tree names, so that write() can cross-join the rest of the scope
 * afterwards. The walk may add tables to the scope, so the scope's list is read only after it. As
 * used_ is not cleared, a writer serves one call of write().
 */
#include "fromclausewriter.h"

#include "drivererror.h"

#include "zxdb_shared/zxdb_jointree.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_values.h"

namespace zxsqlite {

namespace {

// Deeper trees than this are refused rather than walked on the stack.
constexpr int kMaxDepth = 256;

[[noreturn]] void badTree(TextView why) {
    fail(DbErr_JoinTreeNotWellFormed, u"The join tree is not well formed: " + Text(why));
}

[[noreturn]] void badCondition(TextView why) {
    fail(DbErr_LinkConditionNotWellFormed, u"A link condition is not well formed: " + Text(why));
}

// The spaces are part of each text, so operands can be appended directly. Null marks an operator
// that has no SQL form here, and the caller turns it into a failure.
const char16_t* linkOperator(uint32_t op) {
    switch (op) {
    case QEAndLink:
        return u" AND ";
    case QEOrLink:
        return u" OR ";
    case QEEqualLink:
        return u" = ";
    case QENotEqualLink:
        return u" <> ";
    case QELessThanLink:
        return u" < ";
    case QELessThanOrEqualLink:
        return u" <= ";
    case QEGreaterThanLink:
        return u" > ";
    case QEGreaterThanOrEqualLink:
        return u" >= ";
    case QEPlusLink:
        return u" + ";
    case QEMinusLink:
        return u" - ";
    case QEMultiplyLink:
        return u" * ";
    case QEDivideLink:
        return u" / ";
    default:
        return nullptr;
    }
}

} // namespace

SqlText FromClauseWriter::write(const DbLinkTreeNode* tree) {
    SqlText from;
    // A missing or empty tree is allowed: the tables of the scope, say a and b, are then simply
    // written as a CROSS JOIN b.
    if (tree && tree->nodeKind != DbLinkTreeNode_EmptyNode)
        from = node(*tree, 0);
    for (const ScopeTable& table : scope_.tables()) {
        if (used_.count(&table))
            continue;
        if (!from.empty())
            from.append(u" CROSS JOIN ");
        from.append(TableScope::reference(table));
        used_.insert(&table);
    }
    if (from.empty())
        fail(DbErr_InvalidArgument, u"The query names no table.");
    return from;
}

SqlText FromClauseWriter::node(const DbLinkTreeNode& tree, int depth) {
    // The root has depth 0, so a node at depth 256 is still written and one at 257 is refused.
    if (depth > kMaxDepth)
        badTree(u"it is too deep.");
    if (tree.nodeKind == DbLinkTreeNode_TableNode) {
        const ScopeTable& table = scope_.ensure(catalog_, tree.table);
        // Tables are told apart by address, so the scope must not move its tables while the clause
        // is written.
        if (!used_.insert(&table).second)
            badTree(u"the table '" + table.alias + u"' appears twice.");
        return TableScope::reference(table);
    }
    if (tree.nodeKind != DbLinkTreeNode_JoinNode)
        badTree(u"a side is neither a join nor a table.");
    if (!tree.fromSide)
        badTree(u"a join has no from side.");
    SqlText text = node(*tree.fromSide, depth + 1);
    // A join without a to side is just its from side; its type and condition are not looked at.
    if (!tree.toSide || tree.toSide->nodeKind == DbLinkTreeNode_EmptyNode)
        return text;
    const char16_t* keyword = nullptr;
    bool needsOn = false;
    switch (tree.joinType) {
    case QEInnerJoin:
    case QETableRelationJoin:
        keyword = u" INNER JOIN ";
        break;
    case QELeftOuterJoin:
        keyword = u" LEFT OUTER JOIN ";
        needsOn = true;
        break;
    case QERightOuterJoin:
        keyword = u" RIGHT OUTER JOIN ";
        needsOn = true;
        break;
    case QEFullOuterJoin:
        keyword = u" FULL OUTER JOIN ";
        needsOn = true;
        break;
    case QECrossJoin:
        keyword = u" CROSS JOIN ";
        break;
    default:
        // badTree() does not return, so keyword is set whenever the code below is reached.
        badTree(u"the join type " + decimalText(int64_t(tree.joinType)) +
                u" cannot be written as one SQL join.");
    }
    SqlText on = condition(tree.linkCondition, true, 0);
    if (tree.joinType == QECrossJoin && !on.empty())
        keyword = u" INNER JOIN "; // a cross join with a condition restricts like an inner one
    SqlText right = node(*tree.toSide, depth + 1);
    text.append(keyword);
    // SQL groups joins from the left, so a join on the from side needs no parentheses. On the to
    // side they keep the grouping: a LEFT OUTER JOIN (b INNER JOIN c) keeps every row of a, while
    // without them the inner join would come last and could drop some.
    if (tree.toSide->nodeKind == DbLinkTreeNode_JoinNode)
        text.append(u"(").append(right).append(u")");
    else
        text.append(right);
    // An outer join without a condition gets ON 1, which holds for every pair of rows; rows of a
    // preserved side still appear when the other side is empty. Inner and cross joins need no ON.
    if (!on.empty())
        text.append(u" ON ").append(on);
    else if (needsOn)
        text.append(u" ON 1");
    return text;
}

SqlText FromClauseWriter::condition(const DbLinkCondition* node, bool root, int depth) const {
    if (depth > kMaxDepth)
        badCondition(u"it is too deep.");
    if (!node)
        return SqlText();
    SqlText text;
    switch (node->nodeKind) {
    case DbLinkCondition_EmptyNode:
        // An empty root means that there is no condition, and the caller then writes no ON; an
        // empty operand would leave an operator with one side.
        if (!root)
            badCondition(u"an operand is empty.");
        return text;
    case DbLinkCondition_ValueNode: {
        const DbValue* value = node->value;
        if (value && value->kind == DbValueKind_FieldInfo && value->content)
            return fields_.value(*static_cast<const DbFieldInfo*>(value->content));
        // The scalar travels along as a bound value, so its text needs no quoting in the SQL.
        if (value && value->kind == DbValueKind_Scalar)
            return text.appendValue(BoundValue::fromValue(*value));
        fail(DbErr_OperandNotFieldOrScalar,
             u"An operand of a link condition is neither a field nor a value.");
    }
    case DbLinkCondition_OperatorNode: {
        const char16_t* op = linkOperator(node->linkOperator);
        if (!op)
            badCondition(u"the operator " + decimalText(int64_t(node->linkOperator)) +
                         u" is not known.");
        if (!node->left || !node->right)
            badCondition(u"an operator lacks an operand.");
        // Each operator gets its own parentheses, so the tree alone decides the grouping and SQL
        // precedence plays no part. An AND over an equality and an OR gives ((a = b) AND (c OR
        // d)).
        text.append(u"(").append(condition(node->left, false, depth + 1)).append(op);
        return text.append(condition(node->right, false, depth + 1)).append(u")");
    }
    default:
        badCondition(u"a node has the unknown kind " + decimalText(int64_t(node->nodeKind)) + u".");
    }
}

} // namespace zxsqlite
