/*
 * Puts a SELECT together from clauses written beforehand, around whichever record selection the
 * caller passes. The FROM and WHERE modifications are applied first, because the ranking query and
 * the main query must read the same joins under the same selection. With a TopN ranking, a leading
 * table expression ranks the groups, and an EXISTS condition in the main query keeps the rows of
 * groups ranked within the count. Rendering changes no member, so one template serves selection
 * after selection.
 */
#include "commandtemplate.h"

namespace zxsqlite {

namespace {

constexpr char16_t kTopNTable[] = u"\"zx_topn\"";

Text keyName(size_t index) {
    return u"\"zx_k" + decimalText(int64_t(index)) + u"\"";
}

} // namespace

SqlText ClauseModification::apply(const SqlText& generated) const {
    SqlText text;
    text.append(prefix);
    if (!override)
        text.append(generated);
    text.append(suffix);
    // An override of blanks alone counts as no clause, so render() drops the WHERE or ORDER BY
    // keyword too.
    if (override && trimmed(prefix + suffix).empty())
        return SqlText();
    return text;
}

SqlText CommandTemplate::where(const SqlText& selection) const {
    return whereModification_.apply(selection);
}

SqlText CommandTemplate::render(const SqlText& selection) const {
    SqlText from = fromModification_.apply(from_);
    SqlText where = this->where(selection);
    SqlText sql;
    if (topN_) {
        const TopNRanking& topN = *topN_;
        sql.append(u"WITH ").append(kTopNTable).append(u" AS MATERIALIZED (SELECT ");
        for (size_t i = 0; i < topN.keys.size(); ++i)
            sql.append(topN.keys[i]).append(u" AS ").append(keyName(i)).append(u", ");
        sql.append(topN.includeTies ? u"RANK() OVER (" : u"ROW_NUMBER() OVER (");
        // The last key is the ranked group and the keys before it enclose it, so ranks restart in
        // each enclosing group. A single key is ranked over the whole result.
        if (topN.keys.size() > 1) {
            sql.append(u"PARTITION BY ");
            for (size_t i = 0; i + 1 < topN.keys.size(); ++i)
                sql.append(i ? u", " : u"").append(topN.keys[i]);
            sql.append(u" ");
        }
        const char16_t* direction = topN.descending ? u" DESC" : u" ASC";
        sql.append(u"ORDER BY ").append(topN.rankBy).append(direction).append(u" NULLS LAST");
        // ROW_NUMBER needs the key to settle equal summaries the same way each time; for RANK it
        // would split the ties. With summaries 50, 40, 40 and a count of 2, ROW_NUMBER keeps two
        // groups and RANK (1, 2, 2) keeps three.
        if (!topN.includeTies)
            sql.append(u", ").append(topN.keys.back()).append(u" ASC");
        sql.append(u") AS \"zx_rank\" FROM ").append(from);
        if (!where.empty())
            sql.append(u" WHERE ").append(where);
        sql.append(u" GROUP BY ");
        for (size_t i = 0; i < topN.keys.size(); ++i)
            sql.append(i ? u", " : u"").append(topN.keys[i]);
        if (topN.withHaving && !having_.empty())
            sql.append(u" HAVING ").append(having_);
        sql.append(u") ");
    }
    sql.append(distinct_ ? u"SELECT DISTINCT " : u"SELECT ").append(columns_);
    sql.append(u" FROM ").append(from);
    if (topN_) {
        SqlText ranked;
        ranked.append(u"EXISTS (SELECT 1 FROM ")
            .append(kTopNTable)
            .append(u" WHERE \"zx_rank\" <= ");
        ranked.appendValue(BoundValue::integer(topN_->count));
        // IS, unlike =, matches NULL with NULL, so a group whose key is NULL can be kept.
        for (size_t i = 0; i < topN_->keys.size(); ++i)
            ranked.append(u" AND ").append(keyName(i)).append(u" IS ").append(topN_->keys[i]);
        ranked.append(u")");
        if (where.empty()) {
            where = ranked;
        } else {
            // Without the parentheses an OR in the selection would let rows past the ranking, as
            // AND binds tighter.
            SqlText both;
            where = both.append(u"(").append(where).append(u") AND ").append(ranked);
        }
    }
    if (!where.empty())
        sql.append(u" WHERE ").append(where);
    if (!groupBy_.empty())
        sql.append(u" GROUP BY ").append(groupBy_);
    if (!having_.empty())
        sql.append(u" HAVING ").append(having_);
    SqlText orderBy = orderByModification_.apply(orderBy_);
    if (!orderBy.empty())
        sql.append(u" ORDER BY ").append(orderBy);
    if (limit_)
        sql.append(u" LIMIT ").appendValue(BoundValue::integer(*limit_));
    return sql;
}

} // namespace zxsqlite
