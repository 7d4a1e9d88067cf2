// The composite rowset over trees of driver rowsets whose children look up their rows by their
// parent's link values, on zxdb_sqlite.so and its sample database: under each lookup order, inner
// and outer, on one connection and on two, with batch lookups off and on, the rows equal the same
// query written by hand in SQL.
#include "compositetesting.h"
#include "configkeys.h"
#include "driverrowsettesting.h"
#include "registryvalues.h"

#include "atl/comvariant.h"
#include "iqerowsethierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

// A link of a child to its parent: the child's field equal to the parent's.
struct Link {
    const char16_t* childTable;
    const char16_t* childField;
    const char16_t* parentTable;
    const char16_t* parentField;
};

// A rowset of a tree: its table and fields, its link to its parent (none for the root), whether it
// is outer-joined, whether it reads through a second connection, its lookup order and its children
// in attaching order.
struct LinkedNode {
    const char16_t* table;
    std::vector<const char16_t*> fields;
    Link link;
    bool outer = true;
    bool secondConnection = false;
    int order = QEChildLookup_AllCombinations;
    std::vector<LinkedNode> children;
};

LinkedNode node(const char16_t* table, std::vector<const char16_t*> fields, Link link, bool outer,
                bool secondConnection = false, int order = QEChildLookup_AllCombinations,
                std::vector<LinkedNode> children = {}) {
    return {table, std::move(fields), link, outer, secondConnection, order, std::move(children)};
}
LinkedNode customers(int order, std::vector<LinkedNode> children) {
    return node(u"customers", {u"id", u"name"}, {}, true, false, order, std::move(children));
}
// Orders of the customer, or the order whose number is the customer's.
LinkedNode ordersOf(bool outer, bool secondConnection = false,
                    std::vector<LinkedNode> children = {}) {
    return node(u"orders", {u"id", u"status"}, {u"orders", u"customer_id", u"customers", u"id"},
                outer, secondConnection, QEChildLookup_AllCombinations, std::move(children));
}
LinkedNode orderNumbered(bool outer) {
    return node(u"orders", {u"id", u"status"}, {u"orders", u"id", u"customers", u"id"}, outer);
}
LinkedNode linesOf(bool outer) {
    return node(u"order_lines", {u"product_id", u"quantity"},
                {u"order_lines", u"order_id", u"orders", u"id"}, outer);
}
// Orders with the customer of each, none for an order without a customer.
LinkedNode ordersWithCustomer(bool outer) {
    return node(
        u"orders", {u"id", u"customer_id", u"status"}, {}, true, false,
        QEChildLookup_AllCombinations,
        {node(u"customers", {u"name"}, {u"customers", u"id", u"orders", u"customer_id"}, outer)});
}

struct LinkedCase {
    const char* name;
    LinkedNode tree;
    const char* sql;
};

void PrintTo(const LinkedCase& linked, std::ostream* out) {
    *out << linked.name;
}

class CompositeLinkedTest : public DriverRowsetTest,
                            public ::testing::WithParamInterface<LinkedCase> {
public:
    void SetUp() override {
        DriverRowsetTest::SetUp();
        first_ = openSqlite();
        second_ = openSqlite();
    }
    void TearDown() override {
        made_.clear();
        first_ = nullptr;
        second_ = nullptr;
        for (const char16_t* name : {u"BatchLookupEnabledDrvNames", u"BatchLookupCacheSizeList"})
            deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey, name);
        DriverRowsetTest::TearDown();
    }
    // New connections whose children look up their rows in batches of the size.
    void useBatchLookups(uint32_t size) {
        setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupEnabledDrvNames",
                        u"zxdb_sqlite.dll");
        setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupCacheSizeList",
                        utf16Of(std::to_string(size)));
        first_ = openSqlite();
        second_ = openSqlite();
    }

protected:
    // The rowsets of the tree, executed and attached depth first; the parent's connection gives the
    // fields of its link.
    CComPtr<IQERowset> build(const LinkedNode& node, IQEConnection* parentConnection = nullptr) {
        IQEConnection* connection = node.secondConnection ? second_.p : first_.p;
        std::vector<CComPtr<IQEField>> fields;
        std::vector<IQEField*> required;
        for (const char16_t* name : node.fields) {
            fields.push_back(fieldOf(connection, node.table, name));
            required.push_back(fields.back());
        }
        // The link field goes to the query too, as the planner asks for it.
        if (parentConnection && node.link.childTable &&
            std::find_if(node.fields.begin(), node.fields.end(), [&](const char16_t* name) {
                return std::u16string_view(name) == node.link.childField;
            }) == node.fields.end()) {
            fields.push_back(fieldOf(connection, node.link.childTable, node.link.childField));
            required.push_back(fields.back());
        }
        CComPtr<IQERowset> rowset = openRowset(connection, tablesQuery(required));
        if (!rowset)
            return rowset;
        made_.push_back(rowset);
        CComQIPtr<IQERowsetHierarchy> hierarchy(rowset.p);
        EXPECT_EQ(S_OK, hierarchy->put_ChildLookupOrder(QEChildLookupOrderEnum(node.order)));
        for (const LinkedNode& child : node.children) {
            CComPtr<IQERowset> childRowset = build(child, connection);
            if (!childRowset)
                return nullptr;
            CComQIPtr<IQERowsetHierarchy> childHierarchy(childRowset.p);
            EXPECT_EQ(S_OK, childHierarchy->put_DoOuterJoinWithParent(child.outer ? VARIANT_TRUE
                                                                                  : VARIANT_FALSE));
            CComPtr<IQELinkNode> linkNode;
            if (child.link.childTable) {
                CComPtr<IQEField> parentField =
                    fieldOf(connection, child.link.parentTable, child.link.parentField);
                CComPtr<IQEField> childField =
                    fieldOf(child.secondConnection ? second_ : first_, child.link.childTable,
                            child.link.childField);
                linkNode = link(parentField, QEEqualLink, childField);
            }
            EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(childRowset, linkNode))
                << utf8Of(takeRaised().message);
        }
        return rowset;
    }
    CComPtr<IQERowset> composite(IQERowset* root) { return makeComposite(owner(), root); }

    CComPtr<IQEConnection> first_;
    CComPtr<IQEConnection> second_;
    std::vector<CComPtr<IQERowset>> made_;
};

TEST_P(CompositeLinkedTest, RowsEqualTheHandWrittenQuery) {
    CComPtr<IQERowset> root = build(GetParam().tree);
    ASSERT_TRUE(root);
    CComPtr<IQERowset> rowset = composite(root);
    const Rows expected = handRows(GetParam().sql, ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(expected, allRows(rowset));
    EXPECT_EQ(expected, allRows(rowset)) << "again from the first row";
}

TEST_P(CompositeLinkedTest, RowsEqualTheHandWrittenQueryWithBatchLookups) {
    const Rows expected = handRows(GetParam().sql, ZXSQLITE_SAMPLE_DB);
    for (uint32_t size : {1u, 2u, 3u, 100u}) {
        SCOPED_TRACE(size);
        useBatchLookups(size);
        CComPtr<IQERowset> root = build(GetParam().tree);
        ASSERT_TRUE(root);
        ASSERT_EQ(S_OK, objectOf(root)->initRootBatchLookup()) << utf8Of(takeRaised().message);
        CComPtr<IQERowset> rowset = composite(root);
        EXPECT_EQ(expected, allRows(rowset));
        made_.clear();
    }
}

constexpr int kAll = QEChildLookup_AllCombinations;
constexpr int kAtOnce = QEChildLookup_AllAtOnce;
constexpr int kOneAtATime = QEChildLookup_OneAtATime;
constexpr int kAtOnceCompatible = QEChildLookup_AllAtOnce_BackwardCompatible;

// The columns of a row: the customer's, then each child's fields and its link field.
#define ORDERS_OF "x.id, x.status, x.customer_id"
#define ORDER_NUMBERED "y.id, y.status"

INSTANTIATE_TEST_SUITE_P(
    Sample, CompositeLinkedTest,
    ::testing::Values(
        LinkedCase{"Inner", customers(kAll, {ordersOf(false)}),
                   "SELECT c.id, c.name, " ORDERS_OF " FROM customers c "
                   "JOIN orders x ON x.customer_id = c.id ORDER BY c.id, x.id"},
        LinkedCase{"Outer", customers(kAll, {ordersOf(true)}),
                   "SELECT c.id, c.name, " ORDERS_OF " FROM customers c "
                   "LEFT JOIN orders x ON x.customer_id = c.id ORDER BY c.id, x.id"},
        LinkedCase{"OuterOnTwoConnections", customers(kAll, {ordersOf(true, true)}),
                   "SELECT c.id, c.name, " ORDERS_OF " FROM customers c "
                   "LEFT JOIN orders x ON x.customer_id = c.id ORDER BY c.id, x.id"},
        // A null link value of the parent: the order without a customer finds none.
        LinkedCase{"NullLinkValueInner", ordersWithCustomer(false),
                   "SELECT o.id, o.customer_id, o.status, c.name, c.id FROM orders o "
                   "JOIN customers c ON c.id = o.customer_id ORDER BY o.id"},
        LinkedCase{"NullLinkValueOuter", ordersWithCustomer(true),
                   "SELECT o.id, o.customer_id, o.status, c.name, c.id FROM orders o "
                   "LEFT JOIN customers c ON c.id = o.customer_id ORDER BY o.id"},
        LinkedCase{"ThreeLevelsInner", customers(kAll, {ordersOf(false, false, {linesOf(false)})}),
                   "SELECT c.id, c.name, " ORDERS_OF ", l.product_id, l.quantity, l.order_id "
                   "FROM customers c JOIN orders x ON x.customer_id = c.id "
                   "JOIN order_lines l ON l.order_id = x.id ORDER BY c.id, "
                   "x.id, l.product_id"},
        LinkedCase{"ThreeLevelsOuterOverTwoConnections",
                   customers(kAll, {ordersOf(true, true, {linesOf(true)})}),
                   "SELECT c.id, c.name, " ORDERS_OF ", l.product_id, l.quantity, l.order_id "
                   "FROM customers c LEFT JOIN orders x ON x.customer_id = c.id "
                   "LEFT JOIN order_lines l ON l.order_id = x.id "
                   "ORDER BY c.id, x.id, l.product_id"},
        // Two linked children: a customer's orders and the order numbered as the customer.
        LinkedCase{"AllCombinations", customers(kAll, {ordersOf(true), orderNumbered(true)}),
                   "SELECT c.id, c.name, " ORDERS_OF ", " ORDER_NUMBERED " FROM customers c "
                   "LEFT JOIN orders x ON x.customer_id = c.id LEFT JOIN orders y ON y.id = c.id "
                   "ORDER BY c.id, y.id, x.id"},
        LinkedCase{"AllCombinationsInner", customers(kAll, {ordersOf(false), orderNumbered(false)}),
                   "SELECT c.id, c.name, " ORDERS_OF ", " ORDER_NUMBERED " FROM customers c "
                   "JOIN orders x ON x.customer_id = c.id JOIN orders y ON y.id = c.id "
                   "ORDER BY c.id, y.id, x.id"},
        // Side by side: the k-th order of the customer with the k-th order numbered as it.
        LinkedCase{"AllAtOnce", customers(kAtOnce, {ordersOf(true), orderNumbered(true)}),
                   "WITH x AS (SELECT o.*, row_number() OVER (PARTITION BY o.customer_id "
                   "ORDER BY o.id) AS k FROM orders o), y AS (SELECT o.*, 1 AS k FROM orders o), "
                   "keys AS (SELECT c.id AS cid, x.k FROM customers c JOIN x ON x.customer_id "
                   "= c.id UNION SELECT y.id, y.k FROM y JOIN customers c ON c.id = y.id "
                   "UNION SELECT id, 1 FROM customers) "
                   "SELECT c.id, c.name, " ORDERS_OF ", " ORDER_NUMBERED " FROM customers c "
                   "JOIN keys ON keys.cid = c.id "
                   "LEFT JOIN x ON x.customer_id = c.id AND x.k = keys.k "
                   "LEFT JOIN y ON y.id = c.id AND y.k = keys.k ORDER BY c.id, "
                   "keys.k"},
        // A child with one row repeats it beside each row of its sibling.
        LinkedCase{"AllAtOnceCompatible",
                   customers(kAtOnceCompatible, {ordersOf(true), orderNumbered(true)}),
                   "SELECT c.id, c.name, " ORDERS_OF ", " ORDER_NUMBERED " FROM customers c "
                   "LEFT JOIN orders x ON x.customer_id = c.id LEFT JOIN orders y ON y.id = c.id "
                   "ORDER BY c.id, x.id"},
        // One child after the other, the other showing nulls.
        LinkedCase{"OneAtATime", customers(kOneAtATime, {ordersOf(true), orderNumbered(true)}),
                   "SELECT cid, name, xid, xstatus, xcustomer, yid, ystatus FROM ("
                   "SELECT c.id AS cid, c.name, x.id AS xid, x.status AS xstatus, "
                   "x.customer_id AS xcustomer, NULL AS yid, NULL AS ystatus, "
                   "1 AS part, x.id AS k FROM customers c JOIN orders x ON x.customer_id = c.id "
                   "UNION ALL SELECT c.id, c.name, NULL, NULL, NULL, y.id, y.status, 2, "
                   "y.id FROM customers c JOIN orders y ON y.id = c.id "
                   "UNION ALL SELECT c.id, c.name, NULL, NULL, NULL, NULL, NULL, 3, 0 "
                   "FROM customers c WHERE NOT EXISTS (SELECT 1 FROM orders WHERE "
                   "customer_id = c.id OR id = c.id)) ORDER BY cid, part, k"},
        // An unlinked child beside a linked one changes fastest.
        LinkedCase{
            "UnlinkedBesideLinked",
            customers(kAll, {ordersOf(false), node(u"products", {u"id", u"name"}, {}, true, true)}),
            "SELECT c.id, c.name, " ORDERS_OF ", p.id, p.name FROM customers c "
            "JOIN orders x ON x.customer_id = c.id, products p "
            "ORDER BY c.id, x.id, p.id"}),
    [](const ::testing::TestParamInfo<LinkedCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
