// Driver query definitions built as the engine builds them: records on the C heap made with the
// support library's initialisers, owned by the definition and freed with it. Builders of
// values, selection nodes and join trees hand their records over to the definition or to the
// node they are put into.
#ifndef ZXDB_TESTS_QUERYBUILDER_H
#define ZXDB_TESTS_QUERYBUILDER_H

#include "zxdb_shared/zxdb_support.h"

#include <string>
#include <vector>

namespace sqlitetest {

// Values.
DbValue* integerValue(int64_t value);
DbValue* realValue(double value);
DbValue* textValue(const std::u16string& value);
DbValue* dateValue(int16_t year, int16_t month, int16_t day);
DbValue* dateTimeValue(int16_t year, int16_t month, int16_t day, int32_t hour, int32_t minute,
                       int32_t second);
DbValue* timeValue(int32_t hour, int32_t minute, int32_t second);
DbValue* emptyValue();
DbValue* listValue(std::vector<DbValue*> values);
// Either end may be null (unbounded).
DbValue* rangeValue(DbValue* start, bool startInclusive, DbValue* end, bool endInclusive);
DbValue* fieldValue(const DbFieldInfo& field);
DbValue* parameterValue(const std::u16string& name);

// A field record of a table (null: the only table); `summary` a QESummaryOpTypeEnum.
DbFieldInfo* newField(DbTableInfo* table, const std::u16string& name, uint32_t valueType,
                      uint32_t summary = QESummaryOp_None);
DbFieldInfo* newExpression(DbTableInfo* table, const std::u16string& name,
                           const std::u16string& expression, uint32_t valueType);

// Selection nodes.
DbRangeInfo* fieldRange(DbFieldInfo* field, uint32_t op, DbValue* value);
DbRangeInfo* andNode(std::vector<DbRangeInfo*> children);
DbRangeInfo* orNode(std::vector<DbRangeInfo*> children);
DbRangeInfo* emptyNode();

// Join trees.
DbLinkCondition* fieldOperand(const DbFieldInfo& field);
DbLinkCondition* valueOperand(DbValue* value);
DbLinkCondition* linkOperator(uint32_t op, DbLinkCondition* left, DbLinkCondition* right);
DbLinkTreeNode* leaf(DbTableInfo* table);
DbLinkTreeNode* join(uint32_t joinType, DbLinkTreeNode* from, DbLinkTreeNode* to,
                     DbLinkCondition* condition);

class QueryBuilder {
public:
    QueryBuilder();
    ~QueryBuilder();
    QueryBuilder(const QueryBuilder&) = delete;
    QueryBuilder& operator=(const QueryBuilder&) = delete;

    // A table of the definition, by name (or qualified name) and alias.
    DbTableInfo* table(const std::u16string& name, const std::u16string& alias = u"");
    // Takes over a record the caller filled (on the C heap, InitDbTableInfo) as a table of the
    // definition.
    DbTableInfo* table(DbTableInfo* record);

    QueryBuilder& require(DbFieldInfo* field);
    QueryBuilder& sortBy(DbFieldInfo* field, bool ascending = true);
    QueryBuilder& groupBy(DbFieldInfo* field);
    QueryBuilder& where(DbRangeInfo* selection);
    QueryBuilder& having(DbRangeInfo* selection);
    QueryBuilder& joins(DbLinkTreeNode* tree);
    QueryBuilder& distinct();
    QueryBuilder& topN(DbFieldInfo* group, DbFieldInfo* summary, bool top, int32_t count, bool ties,
                       bool others = false);
    QueryBuilder& parameter(const std::u16string& name, DbValue* value);
    // Takes over the two parallel arrays (from the C heap) in place of the parameters so far.
    QueryBuilder& parameters(uint32_t count, DbParameter** records, DbValue** values);
    QueryBuilder& limit(uint32_t records);
    QueryBuilder& modify(bool overrideFrom, const std::u16string& fromPrefix,
                         const std::u16string& fromSuffix, bool overrideWhere,
                         const std::u16string& wherePrefix, const std::u16string& whereSuffix,
                         bool overrideOrderBy, const std::u16string& orderByPrefix,
                         const std::u16string& orderBySuffix);
    QueryBuilder& scrollable(bool bookmarks);

    const DbQueryDefinition* definition() const { return &definition_; }
    const DbQueryOptions* options() const { return &options_; }
    // The value types of the required fields, in order.
    std::vector<uint32_t> columnTypes() const;

private:
    DbQueryDefinition definition_;
    DbQueryOptions options_;
};

} // namespace sqlitetest

#endif
