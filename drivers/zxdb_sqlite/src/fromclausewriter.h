// The FROM clause of a query: its join tree as SQL joins (inner, left, right and full outer,
// cross; a table-relation join is taken as inner), a join whose to side is itself a join in
// parentheses, and every table of the query that the tree leaves out cross-joined after it.
// Link conditions become ON conditions over fields and bound values with the link operators
// (and, or, comparisons, arithmetic). A tree of another shape fails with
// DbErr_JoinTreeNotWellFormed, a malformed condition with DbErr_LinkConditionNotWellFormed, an
// operand that is neither a field nor a value with DbErr_OperandNotFieldOrScalar. The tree is
// only read: no visit marks are written into the caller's records.
#ifndef ZXDB_SQLITE_FROMCLAUSEWRITER_H
#define ZXDB_SQLITE_FROMCLAUSEWRITER_H

#include "fieldwriter.h"

#include <set>

namespace zxsqlite {

class FromClauseWriter {
public:
    FromClauseWriter(const Catalog& catalog, TableScope& scope, const FieldWriter& fields)
        : catalog_(catalog), scope_(scope), fields_(fields) {}

    SqlText write(const DbLinkTreeNode* tree);

private:
    SqlText node(const DbLinkTreeNode& node, int depth);
    SqlText condition(const DbLinkCondition* condition, bool root, int depth) const;

    const Catalog& catalog_;
    TableScope& scope_;
    const FieldWriter& fields_;
    std::set<const ScopeTable*> used_;
};

} // namespace zxsqlite

#endif
