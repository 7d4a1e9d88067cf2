/*
 * Writes a query definition as one line of text, section by section in a fixed order, so that
 * equal definitions give equal text. queryText appends to a single string through section, for
 * arrays, and clause, for trees; both add the "; " separator only when something has been written
 * before. The trees are walked by three recursive functions, selection, condition and join, which
 * carry their depth along. Names and values are formatted by the functions of valuetext.h, with
 * quotes on.
 */
#include "querydump.h"

#include "valuetext.h"

#include <cstddef>

namespace zxfake {

namespace {

// Deeper trees are cut off rather than followed (a loop in a tree would never end).
constexpr int kMaxDepth = 64;

std::u16string number(uint64_t value) {
    return asciiText(std::to_string(value));
}

// The operator is the index into the table: 1 gives "=" and 7 gives "LIKE". A number past the end,
// 13 or more, gives "?" just as 0 does, so the table's order must follow the operator numbers.
const char* rangeOperatorText(uint32_t op) {
    static const char* const names[] = {"?",          "=",       "<>",         "<",        ">=",
                                        ">",          "<=",      "LIKE",       "NOT LIKE", "STARTS",
                                        "NOT STARTS", "IS NULL", "IS NOT NULL"};
    return op < std::size(names) ? names[op] : "?";
}

// Join types and link operators are single bits.
template <size_t N>
std::u16string bitName(uint32_t value, const char* const (&names)[N], const char* prefix) {
    // Finds the one bit that is set: with the join names, 4 is bit 2 and gives "RIGHT". Zero or a
    // mix of bits matches no name and is written as a number, so 3 gives "JOIN3". The shift needs
    // tables of at most 32 names.
    for (size_t bit = 0; bit < N; ++bit) {
        if (value == (1u << bit))
            return asciiText(names[bit]);
    }
    return asciiText(prefix) + number(value);
}

const char* const kJoinNames[] = {"INNER", "LEFT",     "RIGHT",  "FULL",    "UNION",
                                  "CROSS", "PARALLEL", "SERIES", "PRODUCT", "RELATION"};
const char* const kLinkNames[] = {"AND", "OR", "=", "<>", "<", "<=", ">",
                                  ">=",  "+",  "-", "*",  "/", "?"};

// A null pointer is written as "NULL", since valueText accepts it; "?" stands for a value whose
// type has no text form.
std::u16string value(const DbValue* value) {
    std::u16string text;
    return valueText(value, true, text) ? text : u"?";
}

std::u16string selection(const DbRangeInfo* node, int depth) {
    if (!node)
        return u"NONE";
    // The root has depth 0, so levels 0 to 64 are written and a node at depth 65 becomes "...".
    if (depth > kMaxDepth)
        return u"...";
    switch (node->nodeKind) {
    case DbRangeNode_None:
        return u"NONE";
    case DbRangeNode_Empty:
        return u"EMPTY";
    case DbRangeNode_And:
    case DbRangeNode_Or: {
        std::u16string text = node->nodeKind == DbRangeNode_And ? u"AND(" : u"OR(";
        // The null test on children lets a node that has a count but no array come out as "AND()"
        // or "OR()".
        for (uint32_t i = 0; node->children && i < node->nChildren; ++i)
            text += (i ? u", " : u"") + selection(node->children[i], depth + 1);
        return text + u")";
    }
    case DbRangeNode_FieldRange: {
        const DbFieldRange* range = node->fieldRange;
        if (!range)
            return u"RANGE(?)";
        std::u16string text =
            fieldText(range->field) + u" " + asciiText(rangeOperatorText(range->rangeOperator));
        // The two null tests take no operand, so whatever values holds is left out: "o.Id IS
        // NULL", but "o.Id > 5".
        if (range->rangeOperator != QESelectIfIsNull && range->rangeOperator != QESelectIfNotIsNull)
            text += u" " + value(range->values);
        return text;
    }
    default:
        return u"INVALID(" + asciiText(std::to_string(node->nodeKind)) + u")";
    }
}

// Puts parentheses around each link, so the nesting of the tree can be read without knowing
// operator precedence. For two field values under link operator 4 (bit 2, "=") the result is
// "(o.CustomerId = c.Id)". Only kind 1 reads the node's value.
std::u16string condition(const DbLinkCondition* node, int depth) {
    if (!node)
        return u"?";
    if (depth > kMaxDepth)
        return u"...";
    switch (node->nodeKind) {
    case 0:
        return u"(" + condition(node->left, depth + 1) + u" " +
               bitName(node->linkOperator, kLinkNames, "OP") + u" " +
               condition(node->right, depth + 1) + u")";
    case 1:
        return value(node->value);
    default:
        return u"EMPTY";
    }
}

std::u16string join(const DbLinkTreeNode* node, int depth) {
    if (!node)
        return u"?";
    if (depth > kMaxDepth)
        return u"...";
    switch (node->nodeKind) {
    case DbLinkTreeNode_TableNode:
        return tableText(node->table);
    case DbLinkTreeNode_JoinNode: {
        std::u16string text =
            bitName(node->joinType, kJoinNames, "JOIN") + u"(" + join(node->fromSide, depth + 1);
        // A join without a second side or a condition is still written, with just the parts it
        // has, such as "LEFT(o)".
        if (node->toSide)
            text += u", " + join(node->toSide, depth + 1);
        if (node->linkCondition)
            text += u" ON " + condition(node->linkCondition, depth + 1);
        return text + u")";
    }
    default:
        return u"EMPTY";
    }
}

// Writes nothing for an empty or absent array, which is how sections drop out of the text. A null
// entry is shown as "NULL" rather than skipped, so the entries keep their positions; show is
// called only with entries that exist.
template <class T, class Show>
void section(std::u16string& out, const char* name, uint32_t count, T* const* entries,
             Show&& show) {
    if (count == 0 || !entries)
        return;
    out += (out.empty() ? u"" : u"; ") + asciiText(name) + u"[";
    for (uint32_t i = 0; i < count; ++i)
        out += (i ? u", " : u"") + (entries[i] ? show(*entries[i]) : std::u16string(u"NULL"));
    out += u"]";
}

void clause(std::u16string& out, const char* name, const std::u16string& text) {
    out += (out.empty() ? u"" : u"; ") + asciiText(name) + u"(" + text + u")";
}

} // namespace

std::u16string selectionText(const DbRangeInfo* node) {
    return selection(node, 0);
}

std::u16string joinText(const DbLinkTreeNode* node) {
    return join(node, 0);
}

std::u16string queryText(const DbQueryDefinition* definition) {
    if (!definition)
        return u"";
    std::u16string out;
    section(out, "TABLES", definition->nTables, definition->tables, [](const DbTableInfo& table) {
        // tableText falls back to the table name when there is no alias, so equality means there
        // is nothing to add: "Orders" alone, against "Orders AS o".
        std::u16string name = table.tableName ? table.tableName : u"";
        std::u16string alias = tableText(&table);
        return alias == name ? name : name + u" AS " + alias;
    });
    section(out, "FIELDS", definition->nRequiredFields, definition->requiredFields,
            [](const DbFieldInfo& field) {
                return fieldText(&field) + u":" + number(field.valueType);
            });
    if (definition->linkTree)
        clause(out, "JOIN", joinText(definition->linkTree));
    if (definition->recordSelection)
        clause(out, "WHERE", selectionText(definition->recordSelection));
    if (definition->groupSelection)
        clause(out, "HAVING", selectionText(definition->groupSelection));
    section(out, "ORDER", definition->nSortFields, definition->sortFields,
            [](const DbSortField& sort) {
                return fieldText(sort.field) + (sort.ascending == 1 ? u" ASC" : u" DESC");
            });
    section(out, "GROUP", definition->nGroupFields, definition->groupFields,
            [](const DbGroupField& group) { return fieldText(group.field); });
    section(out, "PARAMS", definition->nParameters, definition->parameters,
            [&](const DbParameter& parameter) {
                // show receives the parameter but not its index, while the values lie in a
                // parallel array. The loop therefore finds the index again by comparing addresses.
                // A parameter named p with direction 1, type 4 and the value 5 becomes "p:1:4=5";
                // without a value it stays "p:1:4".
                std::u16string text =
                    std::u16string(parameter.parameterName ? parameter.parameterName : u"") + u":" +
                    number(parameter.direction) + u":" + number(parameter.valueType);
                // The input value, when the parameter has one.
                for (uint32_t i = 0; definition->parameterValues && i < definition->nParameters;
                     ++i) {
                    if (definition->parameters[i] == &parameter && definition->parameterValues[i])
                        text += u"=" + value(definition->parameterValues[i]);
                }
                return text;
            });
    if (definition->selectDistinct == 1)
        out += (out.empty() ? u"" : u"; ") + std::u16string(u"DISTINCT");
    // The record states its own size. The top-N members are read only when that size reaches past
    // the topNInfos pointer, because in a shorter record they would lie beyond its end.
    if (definition->size >= offsetof(DbQueryDefinition, topNInfos) + sizeof(void*))
        section(out, "TOPN", definition->nTopNInfos, definition->topNInfos,
                [](const DbTopNInfo& topN) {
                    std::u16string text = fieldText(topN.groupField) + u" " +
                                          (topN.doTopN == 1 ? u"TOP " : u"BOTTOM ") +
                                          asciiText(std::to_string(topN.numberToDo));
                    // A summary field without a name counts as absent, so no "BY" follows the
                    // number.
                    if (topN.summaryField && topN.summaryField->fieldName)
                        text += u" BY " + fieldText(topN.summaryField);
                    if (topN.includeTies == 1)
                        text += u" TIES";
                    if (topN.includeOthers == 1)
                        text += u" OTHERS";
                    return text;
                });
    return out;
}

} // namespace zxfake
