// The query cases' object-model form made through the engine's interfaces: a query info of a
// session (IQESession::CreateQueryInfo) filled as a client fills it, over the tables and fields
// of an open connection. What it makes stays alive as long as the builder.
#ifndef ZXDB_TESTS_OBJECTQUERYBUILDER_H
#define ZXDB_TESTS_OBJECTQUERYBUILDER_H

#include "objectquery.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeconnection.h"
#include "iqefield.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "iqesession.h"
#include "iqetable.h"

#include <vector>

namespace sqlitetest {

// The table under the alias: a table that `held` holds already is copied first, since another
// alias is another table object.
CComPtr<IQETable> AliasedTable(IQETable* table, const std::vector<CComPtr<IQETable>>& held,
                               const char16_t* alias);

class ObjectQueryBuilder : public ObjectQuery {
public:
    ObjectQueryBuilder(IQESession* session, IQEConnection* connection);
    // The case's tables taken in turn from each connection (the first table from the first),
    // expression fields from the first connection.
    ObjectQueryBuilder(IQESession* session, std::vector<CComPtr<IQEConnection>> connections);

    IQEQueryInfo* query() const { return query_; }
    // The tables the case named, in order.
    const std::vector<CComPtr<IQETable>>& tables() const { return tables_; }
    IQEField* fieldOf(Field field) const;

    Table table(const char16_t* name, const char16_t* alias) override;
    Field field(Table table, const char16_t* name) override;
    Field summary(Field summarized, uint32_t operation) override;
    Field expression(const char16_t* text, const char16_t* name, uint32_t valueType) override;
    void require(Field field) override;
    void sortBy(Field field, bool ascending) override;
    void groupBy(Field field) override;
    void link(Field from, Field to, uint32_t linkOperator, uint32_t joinType) override;
    void where(Node selection) override;
    void having(Node selection) override;
    void topN(Field group, Field summary, bool top, int32_t count, bool ties) override;
    void distinct() override;
    void limit(uint32_t records) override;
    void modify(bool overrideFrom, const std::u16string& fromPrefix,
                const std::u16string& fromSuffix, bool overrideWhere,
                const std::u16string& wherePrefix, const std::u16string& whereSuffix,
                bool overrideOrderBy, const std::u16string& orderByPrefix,
                const std::u16string& orderBySuffix) override;
    Value integer(int64_t value) override;
    Value real(double value) override;
    Value text(const std::u16string& value) override;
    Value date(int16_t year, int16_t month, int16_t day) override;
    Value dateTime(int16_t year, int16_t month, int16_t day, int32_t hour, int32_t minute,
                   int32_t second) override;
    Value time(int32_t hour, int32_t minute, int32_t second) override;
    Value empty() override;
    Value list(const std::vector<Value>& values) override;
    Value range(Value start, bool startInclusive, Value end, bool endInclusive) override;
    Value fieldValue(Field field) override;
    Value parameter(Table table, const char16_t* name, Value inputValue) override;
    Node fieldRange(Field field, uint32_t op, Value value) override;
    Node andNode(const std::vector<Node>& children) override;
    Node orNode(const std::vector<Node>& children) override;

private:
    Field keep(IQEField* field);
    Value keep(const CComVariant& value);
    Node parent(QERangeNodeTypeEnum type, const std::vector<Node>& children);
    CComVariant valueOf(Value value) const;
    CComPtr<IQEQueryOptions> options();

    CComPtr<IQESession> session_;
    CComPtr<IQEConnection> connection_;
    std::vector<CComPtr<IQEConnection>> connections_;
    CComPtr<IQEQueryInfo> query_;
    std::vector<CComPtr<IQETable>> tables_;
    std::vector<CComPtr<IQEField>> fields_;
    std::vector<CComVariant> values_;
    std::vector<CComPtr<IQERangeInfoNode>> nodes_;
};

} // namespace sqlitetest

#endif
