// The SELECT command of a query definition with its record selection left open: every other
// clause is written once, and the command is put together for a selection, the one the
// definition gave or a later filter of the rowset. It holds no pointer into the caller's
// records.
//   [WITH "zx_topn" AS MATERIALIZED (ranking of the TopN groups)]
//   SELECT [DISTINCT] columns FROM joins [WHERE selection [AND TopN groups]] [GROUP BY ...]
//   [HAVING group selection] [ORDER BY ...] [LIMIT n]
// The query's modifications wrap or replace the FROM, WHERE and ORDER BY clauses: the prefix
// and suffix are put around the generated clause, or, when the clause is overridden, stand in
// its place. They are the report designer's SQL and are written as given; no value ever is.
#ifndef ZXDB_SQLITE_COMMANDTEMPLATE_H
#define ZXDB_SQLITE_COMMANDTEMPLATE_H

#include "sqltext.h"

#include <optional>

namespace zxsqlite {

struct ClauseModification {
    bool override = false;
    Text prefix;
    Text suffix;

    SqlText apply(const SqlText& generated) const;
};

// The top or bottom groups of one group level, ranked by a summary.
struct TopNRanking {
    std::vector<SqlText> keys; // the group fields down to the ranked level
    SqlText rankBy;            // the summary, or the ranked group field itself
    bool descending = true;
    bool includeTies = false;
    bool withHaving = false; // the group selection applies at the ranked level
    int64_t count = 0;
};

class CommandTemplate {
public:
    SqlText render(const SqlText& selection) const;

private:
    friend class CommandGenerator;

    SqlText where(const SqlText& selection) const;

    bool distinct_ = false;
    SqlText columns_;
    SqlText from_;
    SqlText groupBy_;
    SqlText having_;
    SqlText orderBy_;
    std::optional<int64_t> limit_;
    ClauseModification fromModification_;
    ClauseModification whereModification_;
    ClauseModification orderByModification_;
    std::optional<TopNRanking> topN_;
};

} // namespace zxsqlite

#endif
