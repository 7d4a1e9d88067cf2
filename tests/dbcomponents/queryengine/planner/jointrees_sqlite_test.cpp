// The join cases of the shared query-case table on the sample database, built the planner's
// way: the tables and fields of a client's connection to the database joined by join and link
// nodes, the tree simplified, the definition assembled from MakeDbTableInfo, MakeDbFieldInfo
// and MakeDbLinkTree and run by the SQLite driver through the engine's driver layer. Each gives
// the rows of the case's query written by hand.
#include "catalogtesting.h"
#include "dbrecord.h"
#include "enginedriver.h"
#include "jointesting.h"
#include "makedbfieldinfo.h"
#include "makedblinktree.h"
#include "makedbtableinfo.h"
#include "objectquerybuilder.h"
#include "qejointree.h"
#include "querybuilder.h"
#include "querycases.h"

#include "atl/combstr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sqlitetest;

class JoinTreesSqliteTest;

// What a case builds from: tables of the connection (a second alias makes a copy), their
// fields, the fields the query requires, and the join and link nodes.
class Joins {
public:
    explicit Joins(JoinTreesSqliteTest& test) : test_(test) {}
    IQETable* table(const char16_t* name, const char16_t* alias);
    IQEField* field(IQETable* table, const char16_t* name);
    void require(IQETable* table, const char16_t* name) { required.push_back(field(table, name)); }

    JoinTreesSqliteTest& test_;
    std::vector<CComPtr<IQETable>> tables;
    std::vector<IQEField*> required;
};

struct JoinCase {
    // The name of the case in the shared table, whose hand-written query it must match.
    const char* sharedCase;
    std::function<CComPtr<IQEJoinNode>(Joins&)> build;
};

class JoinTreesSqliteTest : public zxtest::JoinTreeFixture<zxtest::CatalogTest>,
                            public ::testing::WithParamInterface<JoinCase> {
public:
    using JoinTreeFixture::both;
    using JoinTreeFixture::compare;
    using JoinTreeFixture::equal;
    using JoinTreeFixture::join;
    using JoinTreeFixture::unknown;

    CComPtr<IQETable> tableNamed(const char16_t* name) {
        if (!connection_)
            connection_ = openSqlite();
        CComPtr<IQETable> table = tableOf(connection_, name);
        if (table)
            fieldsOf(table); // a copy takes the fields the table has read
        return table;
    }
    static CComPtr<IQEFields> fieldsOfTable(IQETable* table) { return fieldsOf(table); }

protected:
    static const QueryCase* sharedCase(const char* name) {
        for (const QueryCase& c : queryCases())
            if (std::string(c.name) == name)
                return &c;
        return nullptr;
    }

    CComPtr<IQEConnection> connection_;
};

IQETable* Joins::table(const char16_t* name, const char16_t* alias) {
    CComPtr<IQETable> table = test_.tableNamed(name);
    if (!table)
        return nullptr;
    tables.push_back(AliasedTable(table, tables, alias));
    return tables.back();
}

IQEField* Joins::field(IQETable* table, const char16_t* name) {
    CComPtr<IQEFields> fields = JoinTreesSqliteTest::fieldsOfTable(table);
    CComPtr<IQEField> found;
    EXPECT_EQ(S_OK, fields->get_Item(CComVariant(name), &found)) << zxtest::utf8Of(name);
    return found; // the table's field collection holds it
}

// Customers joined to orders with one join type, on o.customer_id = c.id; the condition comes
// with an unknown node beside it, as the planner's trees have before simplification.
std::function<CComPtr<IQEJoinNode>(Joins&)> customersJoinOrders(QEJoinTypeEnum type) {
    return [type](Joins& j) {
        IQETable* c = j.table(u"customers", u"c");
        IQETable* o = j.table(u"orders", u"o");
        j.require(c, u"name"), j.require(o, u"id"), j.require(o, u"amount");
        return j.test_.join(
            type, c, o,
            j.test_.both(j.test_.unknown(),
                         j.test_.equal(j.field(o, u"customer_id"), j.field(c, u"id"))));
    };
}

const JoinCase kCases[] = {
    {"inner join", customersJoinOrders(QEInnerJoin)},
    {"left outer join", customersJoinOrders(QELeftOuterJoin)},
    {"right outer join", customersJoinOrders(QERightOuterJoin)},
    {"full outer join", customersJoinOrders(QEFullOuterJoin)},
    {"table relation join as inner", customersJoinOrders(QETableRelationJoin)},
    {"three tables, a join on the to side",
     [](Joins& j) {
         IQETable* c = j.table(u"customers", u"c");
         IQETable* o = j.table(u"orders", u"o");
         IQETable* l = j.table(u"order_lines", u"l");
         j.require(c, u"id"), j.require(o, u"id"), j.require(l, u"quantity");
         CComPtr<IQEJoinNode> inner = j.test_.join(
             QEInnerJoin, o, l, j.test_.equal(j.field(l, u"order_id"), j.field(o, u"id")));
         return j.test_.join(QELeftOuterJoin, c, inner.p,
                             j.test_.equal(j.field(o, u"customer_id"), j.field(c, u"id")));
     }},
    {"one table twice under two aliases",
     [](Joins& j) {
         IQETable* a = j.table(u"customers", u"a");
         IQETable* b = j.table(u"customers", u"b");
         j.require(a, u"name"), j.require(b, u"name");
         return j.test_.join(
             QEInnerJoin, a, b,
             j.test_.both(j.test_.equal(j.field(a, u"city"), j.field(b, u"city")),
                          j.test_.compare(QELessThanLink, j.field(a, u"id"), j.field(b, u"id"))));
     }},
};

TEST_P(JoinTreesSqliteTest, GivesTheRowsOfTheHandWrittenQuery) {
    const QueryCase* shared = sharedCase(GetParam().sharedCase);
    ASSERT_NE(nullptr, shared) << GetParam().sharedCase;
    Joins joins(*this);
    CComPtr<IQEJoinNode> tree = GetParam().build(joins);
    ASSERT_TRUE(tree);
    // As the planner does before it converts.
    ASSERT_EQ(S_OK, SimplifyJoinTree(tree));

    QueryBuilder query;
    QETableToDbTableMap map;
    for (const auto& table : joins.tables) {
        auto record = NewDbRecord<DbTableInfo>(InitDbTableInfo);
        ASSERT_EQ(S_OK, MakeDbTableInfo(table, record.get()));
        map[table.p] = query.table(record.release());
    }
    for (IQEField* field : joins.required) {
        auto record = NewDbRecord<DbFieldInfo>(InitDbFieldInfo);
        ASSERT_EQ(S_OK, MakeDbFieldInfo(field, *record, map));
        query.require(record.release());
    }
    auto linkTree = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
    ASSERT_EQ(S_OK, MakeDbLinkTree(tree, *linkTree, *owner(), map))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    query.joins(linkTree.release());

    const Rows expected = comparableRows(handRows(shared->handSql, samplePath()), *shared);
    EXPECT_FALSE(expected.empty());
    EngineSession engine;
    EngineConnection connection(engine);
    ASSERT_TRUE(connection.ok());
    EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
    ASSERT_TRUE(rowset.ok()) << zxtest::utf8Of(rowset.outcome().message);
    EXPECT_EQ(expected, comparableRows(rowset.rows(query.columnTypes()), *shared));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinTreesSqliteTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JoinCase>& param) {
                             return zxtest::caseNameOf(param.param.sharedCase);
                         });

} // namespace
