// What a query case says through the engine's object model: the tables and fields of a client's
// connection, the query info's collections, links, selection trees, TopN settings and options.
// The cases of the shared table speak to this interface; the engine's tests implement it over
// IQESession, so the table itself needs no engine code. Tables, fields, values and selection
// nodes are handles into the implementation, which owns what they name.
#ifndef ZXDB_TESTS_OBJECTQUERY_H
#define ZXDB_TESTS_OBJECTQUERY_H

#include <cstdint>
#include <string>
#include <vector>

namespace sqlitetest {

class ObjectQuery {
public:
    struct Table {
        int id = -1;
    };
    struct Field {
        int id = -1;
        bool valid() const { return id >= 0; }
    };
    // A value, or none (an open end of a range, the operand of a null test).
    struct Value {
        int id = -1;
        bool valid() const { return id >= 0; }
    };
    struct Node {
        int id = -1;
    };

    virtual ~ObjectQuery() = default;

    // A table of the case's database under an alias; a table named a second time is a copy.
    virtual Table table(const char16_t* name, const char16_t* alias) = 0;
    virtual Field field(Table table, const char16_t* name) = 0;
    // A summary field of the session over another field (QESummaryOpTypeEnum).
    virtual Field summary(Field summarized, uint32_t operation) = 0;
    // An expression field of the case's connection (QEValueTypeEnum).
    virtual Field expression(const char16_t* text, const char16_t* name, uint32_t valueType) = 0;

    virtual void require(Field field) = 0;
    virtual void sortBy(Field field, bool ascending) = 0;
    virtual void groupBy(Field field) = 0;
    // A link of the query (QELinkOperatorEnum, QEJoinTypeEnum).
    virtual void link(Field from, Field to, uint32_t linkOperator, uint32_t joinType) = 0;
    virtual void where(Node selection) = 0;
    virtual void having(Node selection) = 0;
    // `summary` may be none: the groups are ranked by their group value.
    virtual void topN(Field group, Field summary, bool top, int32_t count, bool ties) = 0;
    virtual void distinct() = 0;
    // The QueryOptions' MaxRecordsToRead.
    virtual void limit(uint32_t records) = 0;
    // The QueryOptions' SQLModifications.
    virtual void modify(bool overrideFrom, const std::u16string& fromPrefix,
                        const std::u16string& fromSuffix, bool overrideWhere,
                        const std::u16string& wherePrefix, const std::u16string& whereSuffix,
                        bool overrideOrderBy, const std::u16string& orderByPrefix,
                        const std::u16string& orderBySuffix) = 0;

    virtual Value integer(int64_t value) = 0;
    virtual Value real(double value) = 0;
    virtual Value text(const std::u16string& value) = 0;
    virtual Value date(int16_t year, int16_t month, int16_t day) = 0;
    virtual Value dateTime(int16_t year, int16_t month, int16_t day, int32_t hour, int32_t minute,
                           int32_t second) = 0;
    virtual Value time(int32_t hour, int32_t minute, int32_t second) = 0;
    // An empty value (VT_EMPTY).
    virtual Value empty() = 0;
    virtual Value list(const std::vector<Value>& values) = 0;
    // Either end may be none (unbounded).
    virtual Value range(Value start, bool startInclusive, Value end, bool endInclusive) = 0;
    // The current value of another field of the query.
    virtual Value fieldValue(Field field) = 0;
    // A parameter of the table (made by the table, of the value's type, several values when the
    // value is a list) whose input value the query carries; the operand is the parameter.
    virtual Value parameter(Table table, const char16_t* name, Value inputValue) = 0;

    virtual Node fieldRange(Field field, uint32_t op, Value value) = 0;
    virtual Node andNode(const std::vector<Node>& children) = 0;
    virtual Node orNode(const std::vector<Node>& children) = 0;
};

} // namespace sqlitetest

#endif
