// Writes the SQL of a driver query definition (DbBuildCommand, and execution of the query
// types Tables and SingleTable): the required fields as columns named after the fields (all
// columns when there are none), the join tree, the record selection, the group fields with the
// group selection as HAVING, the sort fields, DISTINCT, the first TopN request, the query
// options' record limit and modifications. Identifiers are always quoted and every value is
// bound. The definition is the caller's and is read only during construction (and by
// selection() until forgetRecords()).
#ifndef ZXDB_SQLITE_COMMANDGENERATOR_H
#define ZXDB_SQLITE_COMMANDGENERATOR_H

#include "commandtemplate.h"
#include "fieldwriter.h"
#include "parametervalues.h"

namespace zxsqlite {

class CommandGenerator {
public:
    // `display`: the command is for showing (parameters without values appear as "{?name}").
    CommandGenerator(const Catalog& catalog, const DbQueryDefinition& definition,
                     const DbQueryOptions* options, bool caseSensitive, bool display);

    const CommandTemplate& commandTemplate() const { return template_; }
    // The condition of a record selection over this query's tables.
    SqlText selection(const DbRangeInfo* node) const;
    // The whole command with the definition's own record selection.
    SqlText command() const { return template_.render(recordSelection_); }

    // Once the call that gave the definition is over: a rowset keeps the generator to write
    // its command again for another selection, which then finds tables by alias alone.
    void forgetRecords() { scope_.forgetRecords(); }

    CommandGenerator(const CommandGenerator&) = delete;
    CommandGenerator& operator=(const CommandGenerator&) = delete;

private:
    // A field as it groups and sorts: a date or time by its date key, so that one date stored
    // in two forms is one group and dates sort in their order.
    SqlText groupKey(const DbFieldInfo& field) const;
    void writeColumns(const DbQueryDefinition& definition);
    void writeGrouping(const DbQueryDefinition& definition);
    void writeSorting(const DbQueryDefinition& definition);
    void writeTopN(const DbQueryDefinition& definition);
    void writeOptions(const DbQueryOptions* options);

    TableScope scope_;
    FieldWriter fields_;
    ParameterValues parameters_;
    bool display_;
    CommandTemplate template_;
    SqlText recordSelection_;
};

} // namespace zxsqlite

#endif
