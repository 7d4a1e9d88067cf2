// The composite rowset over trees of driver rowsets built by hand: on zxdb_sqlite.so and its
// sample database its rows equal the same query written by hand in SQL; on the fake, the
// children's output parameter values and driver failures reach the caller.
#include "compositetesting.h"
#include "driverrowsettesting.h"

#include "atl/comvariant.h"
#include "iqetable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

constexpr HRESULT kRowsetEmpty = HRESULT(0x80049010u);

// A rowset of a tree: its command text, whether it is outer-joined to its parent, and its
// children in attaching order. The children are unlinked: each shows all of its rows under
// every row of its parent.
struct SqlNode {
    // Not explicit, so that {kProducts} inside a braced list becomes a node by itself,
    // outer-joined and childless by default. {kCustomers, true, {{kProducts}, {kOrders}}} is
    // therefore a root with two leaf children.
    SqlNode(const char* text, bool outerJoined = true, std::vector<SqlNode> childNodes = {})
        : sql(text), outer(outerJoined), children(std::move(childNodes)) {}
    // Only the pointer is kept, so the text has to outlive the node; the trees here use string
    // literals and the constants below.
    const char* sql;
    // Read for children only: build does not look at the flag of the node it is called with, so
    // the root's value has no effect.
    bool outer;
    std::vector<SqlNode> children;
};

class CompositeDriverTest : public DriverRowsetTest {
protected:
    // The rowsets of the tree, executed and attached depth first; the first is the root.
    CComPtr<IQERowset> build(IQEConnection* connection, const SqlNode& node) {
        CComPtr<IQERowset> rowset = openRowset(connection, commandQuery(utf16Of(node.sql)));
        if (!rowset)
            return rowset;
        // Recorded before the children are built, which gives the order root, first child, its
        // descendants, next child. The reference also lets a test inspect a driver rowset that it
        // otherwise reaches only through the composite.
        made_.push_back(rowset);
        CComQIPtr<IQERowsetHierarchy> hierarchy(rowset.p);
        for (const SqlNode& child : node.children) {
            CComPtr<IQERowset> childRowset = build(connection, child);
            CComQIPtr<IQERowsetHierarchy> childHierarchy(childRowset.p);
            // The join kind is a property of the child, so it is set through the child's own
            // hierarchy interface, and it is already in place when the parent takes the child in.
            EXPECT_EQ(S_OK, childHierarchy->put_DoOuterJoinWithParent(child.outer ? VARIANT_TRUE
                                                                                  : VARIANT_FALSE));
            EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(childRowset, nullptr));
        }
        return rowset;
    }
    CComPtr<IQERowset> composite(IQERowset* root) { return makeComposite(owner(), root); }

    // Holds references into the tree, so the derived fixtures clear it in their TearDown before
    // the base fixture goes down.
    std::vector<CComPtr<IQERowset>> made_;
};

class CompositeSqliteTest : public CompositeDriverTest {
public:
    void SetUp() override {
        CompositeDriverTest::SetUp();
        sample_ = openSqlite();
    }
    void TearDown() override {
        // The rowsets go first, then the connection they were opened on, then the base fixture:
        // the reverse of the order in which they were made.
        made_.clear();
        sample_ = nullptr;
        CompositeDriverTest::TearDown();
    }

protected:
    CComPtr<IQEConnection> sample_;
};

struct TreeCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters and
    // digits.
    const char* name;
    SqlNode tree;
    // The same rows written by hand.
    const char* sql;
};

void PrintTo(const TreeCase& tree, std::ostream* out) {
    *out << tree.name;
}

class CompositeSqliteTreeTest : public CompositeSqliteTest,
                                public ::testing::WithParamInterface<TreeCase> {};

TEST_P(CompositeSqliteTreeTest, RowsEqualTheHandWrittenQuery) {
    CComPtr<IQERowset> rowset = composite(build(sample_, GetParam().tree));
    ASSERT_TRUE(rowset);
    const Rows expected = handRows(GetParam().sql, ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(expected, allRows(rowset));
    EXPECT_EQ(expected, allRows(rowset)) << "again from the first row";
}

const char* const kCustomers = "SELECT id, name FROM customers WHERE id <= 3 ORDER BY id";
const char* const kProducts = "SELECT id, category FROM products WHERE id <= 2 ORDER BY id";
const char* const kOrders = "SELECT id, status FROM orders WHERE id <= 3 ORDER BY id";
// The condition is meant to match no row, while the rowset still has its two columns, which an
// outer join then shows as nulls.
const char* const kNoOrders = "SELECT id, status FROM orders WHERE id < 0";

// In a hand-written query the last sort key changes fastest: ORDER BY c.id, o.id, p.id runs
// through the products under one order before the next order comes, so with products 1 and 2 the
// product-order pairs begin 1-1, 2-1, 1-2. LEFT JOIN ... ON 1 gives one row of nulls when the
// joined side is empty, like an outer-joined child without rows. An inner-joined empty child
// removes every customer, so EmptyChildInner is compared with a query without rows, whose column
// list does not matter.
INSTANTIATE_TEST_SUITE_P(
    Sample, CompositeSqliteTreeTest,
    ::testing::Values(
        TreeCase{"RootOnly", {kCustomers}, kCustomers},
        TreeCase{"OneChild",
                 {kCustomers, true, {{kProducts}}},
                 "SELECT c.id, c.name, p.id, p.category FROM customers c, products p "
                 "WHERE c.id <= 3 AND p.id <= 2 ORDER BY c.id, p.id"},
        // The first child changes fastest.
        TreeCase{"TwoChildren",
                 {kCustomers, true, {{kProducts}, {kOrders}}},
                 "SELECT c.id, c.name, p.id, p.category, o.id, o.status "
                 "FROM customers c, products p, orders o "
                 "WHERE c.id <= 3 AND p.id <= 2 AND o.id <= 3 ORDER BY c.id, o.id, p.id"},
        // The deepest child changes fastest.
        TreeCase{"Grandchild",
                 {kCustomers, true, {{kProducts, true, {{kOrders}}}}},
                 "SELECT c.id, c.name, p.id, p.category, o.id, o.status "
                 "FROM customers c, products p, orders o "
                 "WHERE c.id <= 3 AND p.id <= 2 AND o.id <= 3 ORDER BY c.id, p.id, o.id"},
        TreeCase{"EmptyChildInner",
                 {kCustomers, true, {{kProducts}, {kNoOrders, false}}},
                 "SELECT id FROM customers WHERE id < 0"},
        TreeCase{"EmptyChildOuter",
                 {kCustomers, true, {{kNoOrders, true}, {kProducts}}},
                 "SELECT c.id, c.name, o.id, o.status, p.id, p.category FROM customers c "
                 "LEFT JOIN (SELECT id, status FROM orders WHERE id < 0) o ON 1 "
                 "JOIN products p ON p.id <= 2 WHERE c.id <= 3 ORDER BY c.id, p.id"},
        TreeCase{"EmptyGrandchildOuter",
                 {kCustomers, true, {{kProducts, true, {{kNoOrders, true}}}}},
                 "SELECT c.id, c.name, p.id, p.category, o.id, o.status "
                 "FROM customers c JOIN products p ON p.id <= 2 "
                 "LEFT JOIN (SELECT id, status FROM orders WHERE id < 0) o ON 1 "
                 "WHERE c.id <= 3 ORDER BY c.id, p.id"},
        TreeCase{"EmptyRoot", {kNoOrders, true, {{kProducts}}}, kNoOrders}),
    [](const ::testing::TestParamInfo<TreeCase>& param) { return std::string(param.param.name); });

TEST_F(CompositeSqliteTest, ColumnsAreTheRootsThenEachChildsInTreeOrder) {
    CComPtr<IQERowset> rowset = composite(build(
        sample_, {"SELECT id, name FROM customers",
                  true,
                  {{"SELECT category FROM products", true, {{"SELECT status, amount FROM orders"}}},
                   {"SELECT quantity FROM order_lines"}}}));
    // The columns of orders, a grandchild, come before the quantity of the second child: a child's
    // whole subtree is listed before its next sibling. No move is needed to ask for them.
    EXPECT_EQ((std::vector<std::u16string>{u"id", u"name", u"category", u"status", u"amount",
                                           u"quantity"}),
              columnNames(rowset));
}

TEST_F(CompositeSqliteTest, BuildTableForRowsetMakesANewTableOfTheColumnsEachTime) {
    CComPtr<IQERowset> rowset = composite(build(sample_, {kCustomers, true, {{kProducts}}}));
    CComPtr<IQETable> first;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&first)) << utf8Of(takeRaised().message);
    CComPtr<IQETable> second;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&second)) << utf8Of(takeRaised().message);
    EXPECT_NE(first.p, second.p);
    std::vector<std::u16string> names;
    CComPtr<IQEFields> fields = fieldsOf(first);
    LONG count = 0;
    ASSERT_EQ(S_OK, fields->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        // The cast selects the 32-bit integer variant, which asks for the field by position;
        // asking by name could not tell the two id fields apart.
        ASSERT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(i)), &field));
        names.push_back(textOf<IQEField>(field, &IQEField::get_Name));
    }
    // Both id columns keep their plain name: the one of customers and the one of products are
    // neither merged nor renamed.
    EXPECT_EQ((std::vector<std::u16string>{u"id", u"name", u"id", u"category"}), names);
    // The table outlives the composite, which it keeps alive while a client holds it.
    made_.clear();
    rowset = nullptr;
    EXPECT_EQ(S_OK, fields->get_Count(&count));
}

TEST_F(CompositeSqliteTest, CloseClosesTheWholeTree) {
    CComPtr<IQERowset> rowset =
        composite(build(sample_, {kCustomers, true, {{kProducts, true, {{kOrders}}}}}));
    ASSERT_EQ(S_OK, rowset->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(QERowsetOpen, stateOf(rowset));
    EXPECT_EQ(S_OK, rowset->Close()) << utf8Of(takeRaised().message);
    // made_ holds the root, the child and the grandchild, so this checks that closing the
    // composite went down all three levels.
    for (IQERowset* made : made_)
        EXPECT_EQ(QERowsetClosed, stateOf(made));
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    EXPECT_EQ(E_FAIL, rowset->Close()) << "already closed";
    takeRaised();
}

TEST_F(CompositeSqliteTest, AnEmptyRootRaisesTheEmptyRowsetOnTheFirstMove) {
    // The root alone decides: without a row of it there is nothing to combine the products with,
    // and the move reports this as an error, not as a plain end of rows.
    CComPtr<IQERowset> rowset = composite(build(sample_, {kNoOrders, true, {{kProducts}}}));
    EXPECT_EQ(kRowsetEmpty, rowset->MoveFirst());
    EXPECT_EQ(kRowsetEmpty, takeRaised().code);
}

// ---- On the fake ------------------------------------------------------------------------------

class CompositeFakeTest : public CompositeDriverTest {
protected:
    void TearDown() override {
        made_.clear();
        CompositeDriverTest::TearDown();
    }
};

TEST_F(CompositeFakeTest, OutputParameterValuesOfAChildReachTheComposite) {
    addSampleFakeTable(fake_);
    addFakeProcedure(fake_, u"P", {{u"Result", QEOutputParameter, QEInt32sValue, 4}}, 5);
    const ZxFakeValue answer{QEInt32sValue, 0, 42, 0, nullptr, {}, nullptr, 0};
    fake_.setOutputValue(0, answer);
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEParameters> declared;
    ASSERT_EQ(S_OK, tableOf(connection, u"P")->get_Parameters(&declared));
    CComPtr<IQEParameter> result;
    ASSERT_EQ(S_OK, declared->get_Item(CComVariant(int32_t(0)), &result));
    CComPtr<IQEQueryInfo> procedure =
        tablesQuery({fieldOf(connection, u"P", u"Id")}, QueryType_StoredProcedure);
    CComPtr<IQEParameterValues> inputs;
    ASSERT_EQ(S_OK, procedure->get_ParameterInputValues(&inputs));
    // The value put in is 0 and the driver's answer is 42, so the last checks can tell an output
    // value from an echo of the input.
    ASSERT_EQ(S_OK, inputs->Add(result, CComVariant(int32_t(0))));

    CComPtr<IQERowset> root = openRowset(connection, commandQuery(u"T"));
    CComPtr<IQERowset> child = openRowset(connection, procedure);
    ASSERT_TRUE(root && child);
    CComQIPtr<IQERowsetHierarchy> hierarchy(root.p);
    ASSERT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
    CComPtr<IQERowset> rowset = composite(root);
    // Three rows of T, each paired with the procedure's one row, whose Id is 5. The rowset is read
    // to its end before the output values are asked for.
    EXPECT_EQ((Rows{{"1", "one", "5"}, {"2", "two", "5"}, {"3", "NULL", "5"}}), allRows(rowset));
    CComPtr<IQEParameterValues> outputs;
    ASSERT_EQ(S_OK, rowset->get_ParameterOutputValues(&outputs)) << utf8Of(takeRaised().message);
    LONG count = 0;
    EXPECT_EQ(S_OK, outputs->get_Count(&count));
    ASSERT_EQ(1, count);
    CComPtr<IQEParameter> parameter;
    EXPECT_EQ(S_OK, outputs->GetNthParameter(0, &parameter));
    // Compared by pointer: the value is filed under the declared parameter object itself, not
    // under a copy.
    EXPECT_EQ(result.p, parameter.p);
    CComVariant value;
    EXPECT_EQ(S_OK, outputs->get_Value(CComVariant(int32_t(0)), &value));
    EXPECT_EQ("42", rowText(value));
    EXPECT_EQ(0u, fake_.stats().violations);
}

TEST_F(CompositeFakeTest, AChildsDriverFailureComesBackFromTheMove) {
    addSampleFakeTable(fake_);
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQERowset> rowset = composite(build(connection, {"T", true, {{"T"}}}));
    ASSERT_EQ(S_OK, rowset->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ((std::vector<std::string>{"1", "one", "1", "one"}), currentRow(rowset));
    ZxFakeRule failing = FakeDriver::rule("DbReadRecord");
    // callsTo lists the reads made up to now, so nth points at the very next one: after 4 reads it
    // is 5.
    failing.nth = uint32_t(fake_.callsTo("DbReadRecord").size()) + 1;
    failing.actions = ZxFake_Result;
    failing.result = 11;
    ASSERT_TRUE(fake_.addRule(failing));
    const HRESULT hr = rowset->MoveNext();
    // Any failing code will do: the test does not fix how the driver's result is translated, only
    // that an error is both returned and raised.
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(takeRaised().present);
    EXPECT_EQ(0u, fake_.stats().violations);
}

} // namespace
