// The plan runner of the planner's tests on plans made by hand over the sample database: one
// node with its selection pushed or tested locally (a parameter operand from the node's values),
// a child outer- or inner-joined by its parent link, and a child without a link in all
// combinations; each gives the rows of the same query written by hand.
#include "catalogtesting.h"
#include "jointesting.h"
#include "planrunner.h"
#include "qequeryinfo.h"
#include "qequerynode.h"
#include "querycases.h"
#include "sqlitedriver.h"

#include "atl/combstr.h"
#include "iqeparameter.h"
#include "iqerangeinfonodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace sqlitetest;

// Builds small query plans by hand over the sample database, runs them, and compares the rows with
// those of an equivalent SQL text. A test takes tables from one connection, looks up their fields,
// puts the wanted output fields into the client list, and wraps each table in a node, adding a
// selection or child nodes where the case needs them. The root then goes to the row check, which
// runs the plan with the selection sent and withheld. Connection, client list and tables are
// shared by the helpers, so the client list must be filled before the check.
class PlanRunnerTest : public zxtest::JoinTreeFixture<zxtest::CatalogTest> {
protected:
    void SetUp() override {
        // The base goes first, because the session it provides creates the client query below.
        JoinTreeFixture::SetUp();
        connection_ = openSqlite();
        ASSERT_EQ(S_OK, session_->CreateQueryInfo(&client_));
        ASSERT_EQ(S_OK, client_->get_RequiredFields(&clientFields_));
    }
    void TearDown() override {
        // The references are dropped from the field list up to the connection, and all before the
        // base tears down what they were made from.
        clientFields_ = nullptr;
        client_ = nullptr;
        tables_.clear();
        connection_ = nullptr;
        JoinTreeFixture::TearDown();
    }

    // The returned pointer is borrowed: tables_ holds the reference, so it stays valid as more
    // tables are added, but not after tables_ is cleared. Each call adds another entry, even for a
    // name already asked for.
    IQETable* table(const char16_t* name) {
        tables_.push_back(tableOf(connection_, name));
        return tables_.back();
    }
    // A failed lookup is recorded without stopping the test, and the caller then gets whatever the
    // lookup left, so a wrong name shows up here first.
    static CComPtr<IQEField> field(IQETable* table, const char16_t* name) {
        CComPtr<IQEField> found;
        EXPECT_EQ(S_OK, fieldsOf(table)->get_Item(CComVariant(name), &found));
        return found;
    }
    // A node over one table of the connection, reading the fields.
    std::unique_ptr<CQEQueryNode> node(IQETable* table, std::initializer_list<IQEField*> fields) {
        auto made = std::make_unique<CQEQueryNode>();
        EXPECT_EQ(S_OK, made->init(owner()));
        EXPECT_EQ(S_OK, made->addTable(table));
        made->setConnection(connection_);
        // Comes after addTable, as the type is taken from the tables the node already has.
        made->setQueryTypeFromTables();
        for (IQEField* f : fields)
            EXPECT_EQ(S_OK, made->addFields(f));
        return made;
    }
    // The client's fields, in order.
    void client(std::initializer_list<IQEField*> fields) {
        // Fields are appended, never replaced; their order is the column order the hand-written
        // SELECT must follow.
        for (IQEField* f : fields)
            EXPECT_EQ(S_OK, clientFields_->Add(f));
    }
    // Makes a leaf of a selection tree: one field, one operator, one operand. A null test takes an
    // empty variant as its operand.
    CComPtr<IQERangeInfoNode> range(IQEField* f, QERangeOperatorEnum op, const CComVariant& value) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(QERange_FieldRangeNode));
        EXPECT_EQ(S_OK, made->put_Field(f));
        EXPECT_EQ(S_OK, made->put_Operator(op));
        EXPECT_EQ(S_OK, made->put_Value(value));
        return made;
    }
    // Joins two selections under an Or node, which holds them as children and has no field or
    // operand of its own.
    CComPtr<IQERangeInfoNode> either(IQERangeInfoNode* a, IQERangeInfoNode* b) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(QERange_OrNode));
        CComPtr<IQERangeInfoNodes> children;
        EXPECT_EQ(S_OK, made->get_ChildNodes(&children));
        EXPECT_EQ(S_OK, children->Add(a));
        EXPECT_EQ(S_OK, children->Add(b));
        return made;
    }

    // The plan's rows, sorted, in both selection modes; each mode's local tests counted.
    void expectRows(CQEQueryNode& root, const char* handSql, int localTests) {
        Rows expected = handRows(handSql, samplePath());
        // Neither query promises an order, so both sides are sorted. Duplicates stay, so a row
        // given once too often still fails the comparison.
        std::sort(expected.begin(), expected.end());
        for (const bool send : {true, false}) {
            SCOPED_TRACE(send ? "selection sent" : "selection withheld");
            zxtest::PlanRunOptions options;
            options.sendSelection = send;
            zxtest::PlanRun run = zxtest::RunPlan(root, clientFields_, options);
            // A failed run ends this helper only; the calling test goes on.
            ASSERT_EQ(S_OK, run.hr) << run.failure;
            std::sort(run.rows.begin(), run.rows.end());
            EXPECT_EQ(expected, run.rows);
            // The same count is expected in both modes: withholding the selection must not change
            // which node tests its records, only what the driver is sent.
            EXPECT_EQ(localTests, run.localTests);
        }
    }

    CComPtr<IQEConnection> connection_;
    CComPtr<IQEQueryInfo> client_;
    CComPtr<IQEFields> clientFields_;
    // Keeps alive the tables that table() hands out as plain pointers.
    std::vector<CComPtr<IQETable>> tables_;
};

TEST_F(PlanRunnerTest, OneNodeTestsItsSelectionLocallyOnlyWhereItDoesNotPushIt) {
    IQETable* c = table(u"customers");
    CComPtr<IQEField> id = field(c, u"id"), name = field(c, u"name"), city = field(c, u"city");
    client({id, name});
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "pushed");
        // A new node for each pass, so the selection and the local flag of the pass before do not
        // carry over.
        auto root = node(c, {id, name});
        // The tested field is read as well, as applySelection makes the node read it.
        EXPECT_EQ(S_OK, root->addFields(city));
        // The Or mixes a null test with a comparison: a customer without a city matches by the
        // first branch, customer 6 by the second whatever its city.
        ASSERT_EQ(S_OK, root->setRangeInfo(either(range(city, QESelectIfIsNull, CComVariant()),
                                                  range(id, QESelectIfEqual, CComVariant(6)))));
        root->getQueryInfo()->setEvaluateSelectionLocally(local);
        expectRows(*root, "SELECT id, name FROM customers WHERE city IS NULL OR id = 6",
                   local ? 1 : 0);
    }
}

TEST_F(PlanRunnerTest, ALocalTestTakesParameterValuesFromTheNode) {
    IQETable* c = table(u"customers");
    CComPtr<IQEField> id = field(c, u"id"), name = field(c, u"name");
    client({id, name});
    CComPtr<IQEParameter> parameter;
    CComBSTR parameterName(u"Customer"), description(u"");
    ASSERT_EQ(S_OK, c->MakeParameter(parameterName, description, QEInputParameter, QEInt64sValue, 0,
                                     0, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, CComVariant(),
                                     &parameter));
    auto root = node(c, {id, name});
    ASSERT_EQ(S_OK, root->addParameterValue(parameter, CComVariant(2)));
    // The operand is the parameter object itself, passed as a dispatch pointer, not the number 2.
    // The local test has to look up the node's value for it, giving the row with id 2.
    ASSERT_EQ(S_OK, root->setRangeInfo(range(id, QESelectIfEqual,
                                             CComVariant(static_cast<IDispatch*>(parameter.p)))));
    root->getQueryInfo()->setEvaluateSelectionLocally(true);
    expectRows(*root, "SELECT id, name FROM customers WHERE id = 2", 1);
}

TEST_F(PlanRunnerTest, AChildJoinsItsParentByTheParentLink) {
    for (const bool outer : {true, false}) {
        SCOPED_TRACE(outer ? "outer" : "inner");
        // The client list is made anew for each pass. Since client() appends, keeping it would
        // make the second pass ask for name, id, name, id and no longer match the two columns of
        // the SQL.
        tables_.clear();
        clientFields_ = nullptr;
        client_ = nullptr;
        ASSERT_EQ(S_OK, session_->CreateQueryInfo(&client_));
        ASSERT_EQ(S_OK, client_->get_RequiredFields(&clientFields_));
        IQETable* c = table(u"customers");
        IQETable* o = table(u"orders");
        CComPtr<IQEField> cid = field(c, u"id"), cname = field(c, u"name");
        CComPtr<IQEField> oid = field(o, u"id"), ocustomer = field(o, u"customer_id");
        client({cname, oid});
        // The client does not ask for the customer's id, nor for customer_id in the child, but the
        // link compares them, so both nodes must read them.
        auto root = node(c, {cname, cid});
        auto child = node(o, {oid, ocustomer});
        child->setParentLink(equal(ocustomer, cid));
        // Decides what becomes of a customer without orders: the outer join keeps it as one row
        // with a null order id, the inner join drops it.
        child->setJoinTypeWithParent(outer ? QELeftOuterJoin : QEInnerJoin);
        // The raw pointer is handed over to the parent, so the child must be fully set up before
        // this and is not touched afterwards.
        ASSERT_EQ(S_OK, root->addChildNode(child.release()));
        expectRows(*root,
                   outer ? "SELECT c.name, o.id FROM customers c LEFT JOIN orders o "
                           "ON o.customer_id = c.id"
                         : "SELECT c.name, o.id FROM customers c JOIN orders o "
                           "ON o.customer_id = c.id",
                   0);
    }
}

// With no parent link set, each child gives all its records for every parent record, and the two
// children multiply: 2 customers, 3 products and 4 lines would make 24 rows.
TEST_F(PlanRunnerTest, ChildrenWithoutLinksComeInAllCombinations) {
    IQETable* c = table(u"customers");
    IQETable* p = table(u"products");
    IQETable* s = table(u"order_lines");
    CComPtr<IQEField> cid = field(c, u"id"), pid = field(p, u"id"),
                      quantity = field(s, u"quantity");
    client({cid, pid, quantity});
    auto root = node(c, {cid});
    auto products = node(p, {pid});
    auto lines = node(s, {quantity});
    products->setJoinTypeWithParent(QEInnerJoin);
    lines->setJoinTypeWithParent(QEInnerJoin);
    ASSERT_EQ(S_OK, root->addChildNode(products.release()));
    ASSERT_EQ(S_OK, root->addChildNode(lines.release()));
    expectRows(*root, "SELECT c.id, p.id, l.quantity FROM customers c, products p, order_lines l",
               0);
}

} // namespace
