/*
 * Builds driver query definitions record by record, on the C heap. Free functions make values,
 * fields, selection nodes and join nodes, and QueryBuilder collects them in one definition and one
 * options record. Ownership moves with the pointer: what is put into a node or into the definition
 * belongs to it from then on, so one field or value record must not be put into two places. Tables
 * come first, because fields and leaf nodes point at a table record that stays with the
 * definition. A field passed by reference remains the caller's to free.
 */
#include "querybuilder.h"

#include "zxdb_shared/zxdb_datehelpers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace sqlitetest {

namespace {

// The zero fill matters where no initialiser follows, as for DbValueList: append needs a null
// array and a count of 0 to start from. The C heap is used because the records are released with
// std::free.
template <class Record>
Record* allocate() {
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!record)
        throw std::bad_alloc();
    return record;
}

// Grows the array by one slot: with a count of 2 it asks for 3 pointers, writes index 2 and leaves
// the count at 3. A null array works for the first element, since realloc then allocates. `array`
// and `count` change only after realloc has succeeded, so on failure the old array is still
// intact.
template <class Element>
void append(Element**& array, uint32_t& count, Element* element) {
    auto* grown =
        static_cast<Element**>(std::realloc(array, (size_t(count) + 1) * sizeof(Element*)));
    if (!grown)
        throw std::bad_alloc();
    array = grown;
    array[count++] = element;
}

// The content is copied into a heap buffer because callers pass locals and temporaries, as
// dateValue does, that are gone once the value is in use.
template <class T>
DbValue* scalar(uint32_t valueType, const T& content) {
    auto* buffer = static_cast<T*>(std::malloc(sizeof(T)));
    std::memcpy(buffer, &content, sizeof(T));
    return InitDbValueWithBuffer(allocate<DbValue>(), valueType, buffer, false);
}

// The record itself goes last, since FreeDbValue still has to read it.
void releaseValue(DbValue* value) {
    FreeDbValue(value);
    std::free(value);
}

// Only the pointer is passed on, so text after an embedded null character is not copied.
DbChar* copy(const std::u16string& text) {
    return DuplicateWideString(text.c_str());
}

} // namespace

DbValue* integerValue(int64_t value) {
    return scalar(QEInt64sValue, value);
}

DbValue* realValue(double value) {
    return scalar(QENumberValue, value);
}

DbValue* textValue(const std::u16string& value) {
    return InitDbValueWithBuffer(allocate<DbValue>(), QEStringValue, copy(value), false);
}

// The seconds are -1 to mark that there is no time part; 0 would be midnight, as dateTimeValue
// writes it.
DbValue* dateValue(int16_t year, int16_t month, int16_t day) {
    return scalar(QEDateValue, DbDateTime{YMDToJulianDay(year, month, day), -1, 0});
}

// Seconds count from midnight: 10:30:05 gives (10 * 60 + 30) * 60 + 5 = 37805.
DbValue* dateTimeValue(int16_t year, int16_t month, int16_t day, int32_t hour, int32_t minute,
                       int32_t second) {
    return scalar(QEDatetimeValue, DbDateTime{YMDToJulianDay(year, month, day),
                                              (hour * 60 + minute) * 60 + second, 0});
}

// Mirrors dateValue: here the day is -1 and only the seconds count, so 10:00:00 is {-1, 36000, 0}.
DbValue* timeValue(int32_t hour, int32_t minute, int32_t second) {
    return scalar(QETimeValue, DbDateTime{-1, (hour * 60 + minute) * 60 + second, 0});
}

// A value record of unknown type without content. It differs from a null DbValue pointer, which
// stands for no operand at all.
DbValue* emptyValue() {
    return InitDbValue(allocate<DbValue>(), QEUnknownValue);
}

// Takes over the entries; the caller must not free them.
DbValue* listValue(std::vector<DbValue*> values) {
    auto* list = allocate<DbValueList>();
    list->size = sizeof(DbValueList);
    for (DbValue* value : values)
        append(list->values, list->count, value);
    // The list is typed by its first entry alone, so {empty, 4} carries the empty value's type. No
    // entries give the unknown type.
    uint32_t valueType = values.empty() ? uint32_t(QEUnknownValue) : values[0]->valueType;
    DbValue* value = InitDbValue(allocate<DbValue>(), valueType);
    value->kind = DbValueKind_List;
    value->content = list;
    return value;
}

// Both ends are used up by the call. The type comes from the start, or from the end when there is
// no start, or is unknown when the range is unbounded on both sides.
DbValue* rangeValue(DbValue* start, bool startInclusive, DbValue* end, bool endInclusive) {
    auto* range = InitDbRangeValue(allocate<DbRangeValue>());
    uint32_t valueType = start ? start->valueType : end ? end->valueType : uint32_t(QEUnknownValue);
    ConstructDbRangeValue(range, valueType, start, startInclusive ? 1 : 0, end,
                          endInclusive ? 1 : 0);
    // The ends are released here once the range has been constructed, so a caller must not use
    // them afterwards.
    if (start)
        releaseValue(start);
    if (end)
        releaseValue(end);
    DbValue* value = InitDbValue(allocate<DbValue>(), valueType);
    value->kind = DbValueKind_Range;
    value->content = range;
    return value;
}

// The field is only read during the call; the caller frees its own record afterwards.
DbValue* fieldValue(const DbFieldInfo& field) {
    DbValue* value = InitDbValue(allocate<DbValue>(), QEUnknownValue);
    SetDbValueFieldInfo(value, &field);
    return value;
}

// The parameter is filled on the stack just to hand over name and direction, and its strings are
// released again below. The type stays unknown here; the definition's own parameter record carries
// it.
DbValue* parameterValue(const std::u16string& name) {
    DbParameter parameter;
    InitDbParameter(&parameter);
    parameter.parameterName = copy(name);
    parameter.direction = QEInputParameter;
    DbValue* value = InitDbValue(allocate<DbValue>(), QEUnknownValue);
    SetDbValueParameter(value, &parameter);
    FreeDbParameter(&parameter);
    return value;
}

// For a summary, `valueType` is the type of the result and not of the column: a count over a money
// column is passed as an integer type.
DbFieldInfo* newField(DbTableInfo* table, const std::u16string& name, uint32_t valueType,
                      uint32_t summary) {
    DbFieldInfo* field = InitDbFieldInfo(allocate<DbFieldInfo>());
    field->table = table;
    field->fieldName = copy(name);
    field->valueType = valueType;
    field->summaryOperation = summary;
    return field;
}

// `name` comes before `expression` here, both being strings, so swapped arguments still compile.
DbFieldInfo* newExpression(DbTableInfo* table, const std::u16string& name,
                           const std::u16string& expression, uint32_t valueType) {
    DbFieldInfo* field = newField(table, name, valueType);
    field->fieldKind = QEFieldKind_Expression;
    field->expressionText = copy(expression);
    return field;
}

// The node takes over field and value. `value` may be null for operators without an operand, such
// as the null tests.
DbRangeInfo* fieldRange(DbFieldInfo* field, uint32_t op, DbValue* value) {
    DbRangeInfo* node = InitDbRangeInfo(allocate<DbRangeInfo>());
    node->nodeKind = DbRangeNode_FieldRange;
    node->fieldRange = InitDbFieldRange(allocate<DbFieldRange>());
    node->fieldRange->field = field;
    node->fieldRange->rangeOperator = op;
    node->fieldRange->values = value;
    return node;
}

namespace {

// Children keep the order given. An empty vector leaves the child array null with a count of 0.
DbRangeInfo* parent(int32_t kind, std::vector<DbRangeInfo*> children) {
    DbRangeInfo* node = InitDbRangeInfo(allocate<DbRangeInfo>());
    node->nodeKind = kind;
    for (DbRangeInfo* child : children)
        append(node->children, node->nChildren, child);
    return node;
}

} // namespace

DbRangeInfo* andNode(std::vector<DbRangeInfo*> children) {
    return parent(DbRangeNode_And, std::move(children));
}

DbRangeInfo* orNode(std::vector<DbRangeInfo*> children) {
    return parent(DbRangeNode_Or, std::move(children));
}

DbRangeInfo* emptyNode() {
    return parent(DbRangeNode_Empty, {});
}

DbLinkCondition* fieldOperand(const DbFieldInfo& field) {
    return valueOperand(fieldValue(field));
}

// Takes over the value, unlike fieldOperand, which works from a borrowed field.
DbLinkCondition* valueOperand(DbValue* value) {
    DbLinkCondition* node = InitDbLinkCondition(allocate<DbLinkCondition>());
    node->nodeKind = DbLinkCondition_ValueNode;
    node->value = value;
    return node;
}

// The children's parent pointers are set here, so trees grow from the operands upwards and a node
// is given to one operator only.
DbLinkCondition* linkOperator(uint32_t op, DbLinkCondition* left, DbLinkCondition* right) {
    DbLinkCondition* node = InitDbLinkCondition(allocate<DbLinkCondition>());
    node->nodeKind = DbLinkCondition_OperatorNode;
    node->linkOperator = op;
    node->left = left;
    node->right = right;
    if (left)
        left->parent = node;
    if (right)
        right->parent = node;
    return node;
}

DbLinkTreeNode* leaf(DbTableInfo* table) {
    DbLinkTreeNode* node = InitDbLinkTreeNode(allocate<DbLinkTreeNode>());
    node->nodeKind = DbLinkTreeNode_TableNode;
    node->table = table;
    return node;
}

// Links are made in both directions: sides point up to the join, and the condition's root points
// to the join it belongs to. `condition` is null for a cross join.
DbLinkTreeNode* join(uint32_t joinType, DbLinkTreeNode* from, DbLinkTreeNode* to,
                     DbLinkCondition* condition) {
    DbLinkTreeNode* node = InitDbLinkTreeNode(allocate<DbLinkTreeNode>());
    node->nodeKind = DbLinkTreeNode_JoinNode;
    node->joinType = joinType;
    node->fromSide = from;
    node->toSide = to;
    if (from)
        from->parent = node;
    if (to)
        to->parent = node;
    node->linkCondition = condition;
    if (condition)
        condition->ownerJoin = node;
    return node;
}

QueryBuilder::QueryBuilder() {
    InitDbQueryDefinition(&definition_);
    InitDbQueryOptions(&options_);
}

// options_ is a member and not a heap record, so only the modifications hanging from it are freed.
QueryBuilder::~QueryBuilder() {
    FreeDbQueryDefinition(&definition_);
    FreeDbQueryModifications(&options_);
}

// The part after the last dot becomes the table name: "main.orders" gives the name "orders", the
// qualified name "main.orders" and, when no alias is passed, the alias "orders".
DbTableInfo* QueryBuilder::table(const std::u16string& name, const std::u16string& alias) {
    DbTableInfo* table = InitDbTableInfo(allocate<DbTableInfo>());
    size_t dot = name.rfind(u'.');
    table->tableName = copy(dot == std::u16string::npos ? name : name.substr(dot + 1));
    table->qualifiedName = copy(name);
    table->alias = copy(alias.empty() ? table->tableName : alias);
    table->isLinkable = 1;
    append(definition_.tables, definition_.nTables, table);
    return table;
}

DbTableInfo* QueryBuilder::table(DbTableInfo* record) {
    append(definition_.tables, definition_.nTables, record);
    return record;
}

QueryBuilder& QueryBuilder::require(DbFieldInfo* field) {
    append(definition_.requiredFields, definition_.nRequiredFields, field);
    return *this;
}

QueryBuilder& QueryBuilder::sortBy(DbFieldInfo* field, bool ascending) {
    DbSortField* sort = InitDbSortField(allocate<DbSortField>());
    sort->field = field;
    sort->ascending = ascending ? 1 : 0;
    append(definition_.sortFields, definition_.nSortFields, sort);
    return *this;
}

QueryBuilder& QueryBuilder::groupBy(DbFieldInfo* field) {
    DbGroupField* group = InitDbGroupField(allocate<DbGroupField>());
    group->field = field;
    append(definition_.groupFields, definition_.nGroupFields, group);
    return *this;
}

// The definition has one root for the record selection, so several conditions are joined with
// andNode or orNode first.
QueryBuilder& QueryBuilder::where(DbRangeInfo* selection) {
    definition_.recordSelection = selection;
    return *this;
}

QueryBuilder& QueryBuilder::having(DbRangeInfo* selection) {
    definition_.groupSelection = selection;
    return *this;
}

QueryBuilder& QueryBuilder::joins(DbLinkTreeNode* tree) {
    definition_.linkTree = tree;
    return *this;
}

QueryBuilder& QueryBuilder::distinct() {
    definition_.selectDistinct = 1;
    return *this;
}

// A null `summary` ranks the groups by the group field itself.
QueryBuilder& QueryBuilder::topN(DbFieldInfo* group, DbFieldInfo* summary, bool top, int32_t count,
                                 bool ties, bool others) {
    DbTopNInfo* info = InitDbTopNInfo(allocate<DbTopNInfo>());
    info->groupField = group;
    info->summaryField = summary;
    info->doTopN = top ? 1 : 0;
    info->numberToDo = count;
    info->includeTies = ties ? 1 : 0;
    info->includeOthers = others ? 1 : 0;
    append(definition_.topNInfos, definition_.nTopNInfos, info);
    return *this;
}

// Records and values are two parallel arrays sharing one count. The definition keeps the old count
// until both appends are done, so each append starts from the same index; with one parameter
// present, both write index 1 and the count then becomes 2.
QueryBuilder& QueryBuilder::parameter(const std::u16string& name, DbValue* value) {
    DbParameter* parameter = InitDbParameter(allocate<DbParameter>());
    parameter->parameterName = copy(name);
    parameter->direction = QEInputParameter;
    parameter->valueType = value ? value->valueType : uint32_t(QEUnknownValue);
    uint32_t count = definition_.nParameters;
    append(definition_.parameters, count, parameter);
    count = definition_.nParameters;
    append(definition_.parameterValues, count, value);
    definition_.nParameters = count;
    return *this;
}

// The parameters gathered so far are freed before the arrays are replaced. Both arrays must hold
// `count` entries.
QueryBuilder& QueryBuilder::parameters(uint32_t count, DbParameter** records, DbValue** values) {
    FreeDbParameterAndValueArrays(definition_.nParameters, &definition_.parameters,
                                  &definition_.parameterValues);
    definition_.nParameters = count;
    definition_.parameters = records;
    definition_.parameterValues = values;
    return *this;
}

QueryBuilder& QueryBuilder::limit(uint32_t records) {
    options_.maxRecordsToRead = records;
    return *this;
}

QueryBuilder& QueryBuilder::modify(bool overrideFrom, const std::u16string& fromPrefix,
                                   const std::u16string& fromSuffix, bool overrideWhere,
                                   const std::u16string& wherePrefix,
                                   const std::u16string& whereSuffix, bool overrideOrderBy,
                                   const std::u16string& orderByPrefix,
                                   const std::u16string& orderBySuffix) {
    // Frees the changes of an earlier call, so the last call wins.
    FreeDbQueryModifications(&options_);
    DbQueryModifications* changes = InitDbQueryModifications(allocate<DbQueryModifications>());
    changes->overrideFrom = overrideFrom ? 1 : 0;
    changes->fromPrefix = copy(fromPrefix);
    changes->fromSuffix = copy(fromSuffix);
    changes->overrideWhere = overrideWhere ? 1 : 0;
    changes->wherePrefix = copy(wherePrefix);
    changes->whereSuffix = copy(whereSuffix);
    changes->overrideOrderBy = overrideOrderBy ? 1 : 0;
    changes->orderByPrefix = copy(orderByPrefix);
    changes->orderBySuffix = copy(orderBySuffix);
    options_.queryModifications = changes;
    return *this;
}

QueryBuilder& QueryBuilder::scrollable(bool bookmarks) {
    options_.scrollable = 1;
    options_.useBookmarks = bookmarks ? 1 : 0;
    return *this;
}

// The types are those given to newField, so a summary reports its result type.
std::vector<uint32_t> QueryBuilder::columnTypes() const {
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < definition_.nRequiredFields; ++i)
        types.push_back(definition_.requiredFields[i]->valueType);
    return types;
}

} // namespace sqlitetest
