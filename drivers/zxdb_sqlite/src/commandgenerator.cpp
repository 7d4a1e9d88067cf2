/*
 * Translates the engine's query definition and options into the clauses of a SQL template. The
 * constructor does all the work: it writes FROM, the columns, the record selection, grouping,
 * sorting and the TopN ranking, then applies the options. Grouping, plain sorting and ranking
 * share groupKey, so they name a field by the same expression. Malformed definitions are rejected
 * through fail.
 */
#include "commandgenerator.h"

#include "drivererror.h"
#include "fromclausewriter.h"
#include "selectionwriter.h"

#include "zxdb_shared/zxdb_query.h"

namespace zxsqlite {

namespace {

// Fields of the definition that older, shorter records lack.
constexpr uint32_t kSizeWithDistinct = 114;
constexpr uint32_t kSizeWithTopN = 128;

bool hasName(const DbFieldInfo* field) {
    return field && !viewOf(field->fieldName).empty();
}

// Whether two field records name the same field of the same table.
bool sameField(const DbFieldInfo& a, const DbFieldInfo& b, const TableScope& scope) {
    if (!equalsNoCase(viewOf(a.fieldName), viewOf(b.fieldName)) || a.fieldKind != b.fieldKind)
        return false;
    // Expressions are compared by their exact text, case included, and without asking the scope
    // for a table.
    if (a.fieldKind == QEFieldKind_Expression)
        return viewOf(a.expressionText) == viewOf(b.expressionText);
    // Compares addresses, so it relies on the scope giving the same table object for both fields.
    return &scope.tableOf(a) == &scope.tableOf(b);
}

// Only a flag of exactly 1 counts as an override.
ClauseModification modification(DbFlag override, const DbChar* prefix, const DbChar* suffix) {
    return ClauseModification{override == 1, Text(viewOf(prefix)), Text(viewOf(suffix))};
}

} // namespace

CommandGenerator::CommandGenerator(const Catalog& catalog, const DbQueryDefinition& definition,
                                   const DbQueryOptions* options, bool caseSensitive, bool display)
    : scope_(catalog, definition), fields_(scope_, caseSensitive), parameters_(&definition),
      display_(display) {
    FromClauseWriter from(catalog, scope_, fields_);
    template_.from_ = from.write(definition.linkTree);
    writeColumns(definition);
    recordSelection_ = selection(definition.recordSelection);
    // Must come before writeTopN, which relies on the check made here that each group entry has a
    // field.
    writeGrouping(definition);
    writeSorting(definition);
    writeTopN(definition);
    writeOptions(options);
}

// Date-like fields may be grouped by something other than the bare column, so GROUP BY, ORDER BY
// and the ranking keys must all take their text from here.
SqlText CommandGenerator::groupKey(const DbFieldInfo& field) const {
    return FieldWriter::dateKey(fields_.column(field), field.valueType);
}

SqlText CommandGenerator::selection(const DbRangeInfo* node) const {
    return SelectionWriter(fields_, parameters_, display_).write(node);
}

void CommandGenerator::writeColumns(const DbQueryDefinition& definition) {
    // The size is tested first, so selectDistinct is not read from a record too short to hold it.
    template_.distinct_ = definition.size >= kSizeWithDistinct && definition.selectDistinct == 1;
    std::vector<SqlText> columns;
    for (uint32_t i = 0; definition.requiredFields && i < definition.nRequiredFields; ++i) {
        const DbFieldInfo* field = definition.requiredFields[i];
        if (!field)
            fail(DbErr_InvalidArgument, u"A required field of the query is missing.");
        SqlText column = fields_.value(*field);
        // The alias makes the result column carry the field's name; a nameless field gets none.
        if (hasName(field))
            column.append(u" AS ").appendIdentifier(viewOf(field->fieldName));
        columns.push_back(std::move(column));
    }
    // A definition without required fields selects all columns.
    template_.columns_ = columns.empty() ? SqlText(u"*") : joined(columns, u", ");
}

void CommandGenerator::writeGrouping(const DbQueryDefinition& definition) {
    std::vector<SqlText> groups;
    for (uint32_t i = 0; definition.groupFields && i < definition.nGroupFields; ++i) {
        const DbGroupField* group = definition.groupFields[i];
        if (!group || !group->field)
            fail(DbErr_InvalidArgument, u"A group field of the query is missing.");
        groups.push_back(groupKey(*group->field));
    }
    template_.groupBy_ = joined(groups, u", ");
    template_.having_ = selection(definition.groupSelection);
}

void CommandGenerator::writeSorting(const DbQueryDefinition& definition) {
    std::vector<SqlText> sorts;
    for (uint32_t i = 0; definition.sortFields && i < definition.nSortFields; ++i) {
        const DbSortField* sort = definition.sortFields[i];
        if (!sort || !sort->field)
            fail(DbErr_InvalidArgument, u"A sort field of the query is missing.");
        const DbFieldInfo& field = *sort->field;
        // A summary field is sorted by its computed value, any other field by the same key it
        // would be grouped by.
        SqlText text =
            field.summaryOperation == QESummaryOp_None ? groupKey(field) : fields_.value(field);
        // SQL wants the collation before the direction, as in "<key> COLLATE NOCASE DESC".
        if (fields_.ignoresCase() && FieldWriter::isText(field.valueType))
            text.append(u" COLLATE NOCASE");
        text.append(sort->ascending == 0 ? u" DESC" : u" ASC");
        sorts.push_back(std::move(text));
    }
    template_.orderBy_ = joined(sorts, u", ");
}

// Only the first TopN entry is used. A negative numberToDo means no ranking and returns before the
// 'Others' check, while 0 goes on as a count of zero.
void CommandGenerator::writeTopN(const DbQueryDefinition& definition) {
    if (definition.size < kSizeWithTopN || definition.nTopNInfos == 0 || !definition.topNInfos)
        return;
    const DbTopNInfo* topN = definition.topNInfos[0];
    if (!topN || topN->numberToDo < 0)
        return; // all groups
    if (topN->includeOthers == 1)
        fail(DbErr_NotImplemented, u"TopN 'Others' group not supported");
    if (!hasName(topN->groupField))
        fail(DbErr_InvalidArgument, u"The TopN request has no group field.");
    // The ranked level: the group field's place among the group fields.
    size_t level = definition.nGroupFields;
    for (uint32_t i = 0; definition.groupFields && i < definition.nGroupFields; ++i) {
        const DbGroupField* group = definition.groupFields[i];
        if (group && group->field && sameField(*group->field, *topN->groupField, scope_)) {
            level = i;
            break;
        }
    }
    if (level == definition.nGroupFields)
        fail(DbErr_InvalidArgument, u"The TopN group field '" +
                                        Text(viewOf(topN->groupField->fieldName)) +
                                        u"' is not a group field of the query.");
    TopNRanking ranking;
    // The keys run from the outermost group down to the ranked one. With groups Country and City,
    // a TopN on City has level 1 and both keys; one on Country has level 0 and the single key
    // Country. The entries are dereferenced unchecked because writeGrouping has already rejected
    // missing ones.
    for (size_t i = 0; i <= level; ++i)
        ranking.keys.push_back(groupKey(*definition.groupFields[i]->field));
    // Without a summary field the groups are ranked by the ranked group's own key.
    ranking.rankBy =
        hasName(topN->summaryField) ? fields_.value(*topN->summaryField) : ranking.keys.back();
    ranking.descending = topN->doTopN == 1;
    ranking.includeTies = topN->includeTies == 1;
    // True only for the innermost group, where the ranking keys are the full set of group keys:
    // with two group fields, level 1 gives true and level 0 false.
    ranking.withHaving = level + 1 == definition.nGroupFields;
    ranking.count = topN->numberToDo;
    template_.topN_ = std::move(ranking);
}

void CommandGenerator::writeOptions(const DbQueryOptions* options) {
    if (!options)
        return;
    // Zero sets no limit, so the template's own default stands.
    if (options->maxRecordsToRead > 0)
        template_.limit_ = int64_t(options->maxRecordsToRead);
    // Each of the three clauses has its own override flag, prefix and suffix; without a
    // modifications record the template keeps its defaults.
    if (const DbQueryModifications* changes = options->queryModifications) {
        template_.fromModification_ =
            modification(changes->overrideFrom, changes->fromPrefix, changes->fromSuffix);
        template_.whereModification_ =
            modification(changes->overrideWhere, changes->wherePrefix, changes->whereSuffix);
        template_.orderByModification_ =
            modification(changes->overrideOrderBy, changes->orderByPrefix, changes->orderBySuffix);
    }
}

} // namespace zxsqlite
