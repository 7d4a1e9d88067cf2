// What a plan node takes of its query: whether the driver gets its selection and grouping (by
// the capabilities the fake reports), the fields a local selection makes it read, the fields
// that climb to the node holding their table, and the options that reach every node of a plan
// without a record limit below several nodes.
#include "catalogtesting.h"
#include "jointesting.h"
#include "qequeryinfo.h"
#include "qequerynode.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using zxtest::fieldNames;
using zxtest::takeRaised;

// Two fake tables with the same two columns, a and b, serve all tests here. Because the field
// names are equal, a field can be placed correctly only by its table, not by its name.
class QueryNodeQueryTest : public zxtest::JoinTreeFixture<zxtest::CatalogTest> {
protected:
    void SetUp() override {
        // The base class comes first, as the tables are added to the fixture it sets up.
        JoinTreeFixture::SetUp();
        for (const char16_t* name : {u"a", u"b"})
            addFakeTable(name, {{u"id", QEInt32sValue}, {u"x", QEInt32sValue}});
    }
    // A fake connection that reports the capabilities given; the others are off.
    CComPtr<IQEConnection> fakeWith(const std::vector<uint32_t>& on) {
        // All four capabilities are written every time, 0 included, because fake_ is shared within
        // a test: a second call must not inherit a 1 from the first. They are set before the
        // connection is opened, so it cannot read older values on opening.
        for (uint32_t id : {DbInfo_CanPushDownSelection, DbInfo_CanPushDownSelectIsNull,
                            DbInfo_CanPushDownOrSelections, DbInfo_CanPushDownGrouping})
            fake_.setInfo(id, std::find(on.begin(), on.end(), id) != on.end() ? 1 : 0);
        return openFake();
    }
    std::unique_ptr<CQEQueryNode> nodeOn(IQEConnection* connection,
                                         std::initializer_list<const char16_t*> names) {
        auto node = std::make_unique<CQEQueryNode>();
        EXPECT_EQ(S_OK, node->init(owner()));
        node->setConnection(connection);
        for (const char16_t* name : names)
            EXPECT_EQ(S_OK, node->addTable(tableOf(connection, name)));
        return node;
    }
    // The value 1 is set for the null tests too. That does no harm here, since the tests ask where
    // a selection is evaluated and which fields it reads, not which rows match.
    CComPtr<IQERangeInfoNode> test(IQEField* field, QERangeOperatorEnum op) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        made->put_NodeType(QERange_FieldRangeNode);
        made->put_Field(field);
        made->put_Operator(op);
        made->put_Value(CComVariant(int32_t(1)));
        return made;
    }
    // What comes back is the node's live list, not a copy: a field added through it counts as
    // required by the node.
    static CComPtr<IQEFields> requiredOf(CQEQueryNode& node) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, node.getQueryInfo()->get_RequiredFields(&fields));
        return fields;
    }
};

// Plain is id = 1 and x < 1; Or is id = 1 or x = 1; IsNull is a single null test on id; NotIsNull
// is id = 1 and x is not null. In the last one the null test is not the first criterion, so the
// check has to go through the whole tree.
enum class Tree { None, Plain, Or, IsNull, NotIsNull };

struct PushCase {
    const char* description;
    std::vector<uint32_t> capabilities;
    Tree tree;
    bool pushed;
};

class SelectionPushTest : public QueryNodeQueryTest,
                          public ::testing::WithParamInterface<PushCase> {};

TEST_P(SelectionPushTest, FollowsTheCapabilities) {
    const PushCase& c = GetParam();
    CComPtr<IQEConnection> connection = fakeWith(c.capabilities);
    auto node = nodeOn(connection, {u"a"});
    CComPtr<IQEField> id = fieldOf(tableOf(connection, u"a"), u"id");
    CComPtr<IQEField> x = fieldOf(tableOf(connection, u"a"), u"x");
    CComPtr<IQERangeInfoNode> tree;
    switch (c.tree) {
    case Tree::None:
        break;
    case Tree::Plain:
        tree = test(id, QESelectIfEqual);
        tree->AppendANDedCriteria(test(x, QESelectIfLessThan));
        break;
    case Tree::Or:
        tree = test(id, QESelectIfEqual);
        tree->AppendORedCriteria(test(x, QESelectIfEqual));
        break;
    case Tree::IsNull:
        tree = test(id, QESelectIfIsNull);
        break;
    case Tree::NotIsNull:
        tree = test(id, QESelectIfEqual);
        tree->AppendANDedCriteria(test(x, QESelectIfNotIsNull));
        break;
    }
    // For Tree::None the node never receives a selection, which is the state of a query without
    // criteria.
    if (tree) {
        ASSERT_EQ(S_OK, node->setRangeInfo(tree));
    }
    EXPECT_EQ(c.pushed, node->canPushDownSelection());
    ASSERT_EQ(S_OK, node->applySelection());
    // The two answers must stay opposites: a selection that is neither pushed nor evaluated
    // locally would let unwanted rows through.
    EXPECT_EQ(!c.pushed, node->getQueryInfo()->getEvaluateSelectionLocally());
}

// DbInfo_CanPushDownSelection is needed for every tree that exists, and the other two come on top
// of it: or selections alone still give false. A tree with an or needs the or capability, and both
// null operators need the null test capability, for which or selections are no substitute. With no
// tree there is nothing to push, so the answer is true even with everything off.
const PushCase kPushCases[] = {
    {"no selection without capabilities", {}, Tree::None, true},
    {"plain with selection", {DbInfo_CanPushDownSelection}, Tree::Plain, true},
    {"plain without selection",
     {DbInfo_CanPushDownSelectIsNull, DbInfo_CanPushDownOrSelections},
     Tree::Plain,
     false},
    {"or without or selections", {DbInfo_CanPushDownSelection}, Tree::Or, false},
    {"or with or selections",
     {DbInfo_CanPushDownSelection, DbInfo_CanPushDownOrSelections},
     Tree::Or,
     true},
    {"or selections without selection", {DbInfo_CanPushDownOrSelections}, Tree::Or, false},
    {"is null without null tests", {DbInfo_CanPushDownSelection}, Tree::IsNull, false},
    {"is null with null tests",
     {DbInfo_CanPushDownSelection, DbInfo_CanPushDownSelectIsNull},
     Tree::IsNull,
     true},
    {"not is null without null tests",
     {DbInfo_CanPushDownSelection, DbInfo_CanPushDownOrSelections},
     Tree::NotIsNull,
     false},
    {"not is null with null tests",
     {DbInfo_CanPushDownSelection, DbInfo_CanPushDownSelectIsNull},
     Tree::NotIsNull,
     true},
};

INSTANTIATE_TEST_SUITE_P(Capabilities, SelectionPushTest, ::testing::ValuesIn(kPushCases),
                         [](const auto& p) { return zxtest::caseNameOf(p.param.description); });

TEST_F(QueryNodeQueryTest, ALocalOrSelectionReadsEachOfItsFieldsOnce) {
    CComPtr<IQEConnection> connection = fakeWith({DbInfo_CanPushDownSelection});
    auto node = nodeOn(connection, {u"a"});
    CComPtr<IQEField> id = fieldOf(tableOf(connection, u"a"), u"id");
    CComPtr<IQEField> x = fieldOf(tableOf(connection, u"a"), u"x");
    // x is required before the selection is applied, so it has to stay first and must not be added
    // again by the tree.
    ASSERT_EQ(S_OK, requiredOf(*node)->Add(x));
    CComPtr<IQERangeInfoNode> tree = test(id, QESelectIfEqual);
    tree->AppendORedCriteria(test(x, QESelectIfEqual));
    // id appears a second time in the tree, now under another operator; what is added is the
    // field, not the criterion.
    tree->AppendORedCriteria(test(id, QESelectIfGreaterThan));
    ASSERT_EQ(S_OK, node->setRangeInfo(tree));
    ASSERT_EQ(S_OK, node->applySelection());
    EXPECT_TRUE(node->getQueryInfo()->getEvaluateSelectionLocally());
    // x was there already, the first criterion adds id, and the x and id that follow are skipped,
    // which leaves two fields for three criteria.
    EXPECT_EQ((std::vector<std::u16string>{u"x", u"id"}), fieldNames(requiredOf(*node)));
}

TEST_F(QueryNodeQueryTest, APushedSelectionAddsNoFields) {
    CComPtr<IQEConnection> connection =
        fakeWith({DbInfo_CanPushDownSelection, DbInfo_CanPushDownOrSelections});
    auto node = nodeOn(connection, {u"a"});
    CComPtr<IQEField> id = fieldOf(tableOf(connection, u"a"), u"id");
    CComPtr<IQERangeInfoNode> tree = test(id, QESelectIfEqual);
    tree->AppendORedCriteria(test(id, QESelectIfGreaterThan));
    ASSERT_EQ(S_OK, node->setRangeInfo(tree));
    ASSERT_EQ(S_OK, node->applySelection());
    EXPECT_FALSE(node->getQueryInfo()->getEvaluateSelectionLocally());
    // The driver tests the rows itself, so id need not be read just for the selection.
    EXPECT_TRUE(fieldNames(requiredOf(*node)).empty());
}

TEST_F(QueryNodeQueryTest, GroupingIsPushedOnlyToALoneNode) {
    CComPtr<IQEConnection> connection =
        fakeWith({DbInfo_CanPushDownSelection, DbInfo_CanPushDownGrouping});
    auto root = nodeOn(connection, {u"a"});
    EXPECT_TRUE(root->canPushDownGrouping());
    ASSERT_EQ(S_OK, root->addChildNode(nodeOn(connection, {u"b"}).release()));
    // With a child, the root's rows still have to be joined to the child's, and grouping them in
    // the driver beforehand would group the wrong rows.
    EXPECT_FALSE(root->canPushDownGrouping());
    // The check looks down and not up: this node has a parent but no children, and so it still
    // answers true.
    EXPECT_TRUE(root->getChildren().front()->canPushDownGrouping());

    // This reconfigures the same fake, turning grouping off, so the assertions about the first
    // connection have to come before it.
    CComPtr<IQEConnection> without = fakeWith({DbInfo_CanPushDownSelection});
    EXPECT_FALSE(nodeOn(without, {u"a"})->canPushDownGrouping());
}

TEST_F(QueryNodeQueryTest, AFieldGoesToTheNodeThatHoldsItsTable) {
    CComPtr<IQEConnection> connection = fakeWith({});
    auto root = nodeOn(connection, {u"a"});
    CQEQueryNode* child = nodeOn(connection, {u"b"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    CComPtr<IQEField> rootField = fieldOf(tableOf(connection, u"a"), u"x");
    CComPtr<IQEField> childField = fieldOf(tableOf(connection, u"b"), u"id");
    // The child does not hold table a, so the field climbs to the root and is added there. The
    // child's own list stays without it, as the check below shows.
    ASSERT_EQ(S_OK, child->addFields(rootField));
    ASSERT_EQ(S_OK, child->addFields(childField));
    // A repeated field is accepted with S_OK and stored once.
    ASSERT_EQ(S_OK, child->addFields(childField));
    EXPECT_EQ((std::vector<std::u16string>{u"x"}), fieldNames(requiredOf(*root)));
    EXPECT_EQ((std::vector<std::u16string>{u"id"}), fieldNames(requiredOf(*child)));

    // A table that no node on the way up holds.
    CComPtr<IQETable> strayTable = mockTable();
    CComPtr<IQEField> stray = fieldOf(strayTable, u"id");
    // The search goes from the child to the root and ends there. A field whose table is not found
    // is an error, not silently dropped, and it is raised as well as returned.
    EXPECT_EQ(HRESULT(0x80049024), child->addFields(stray));
    EXPECT_EQ(HRESULT(0x80049024), takeRaised().code);
    EXPECT_EQ(E_POINTER, root->addFields(nullptr));
}

TEST_F(QueryNodeQueryTest, SeveralNodesReadWithoutARecordLimit) {
    CComPtr<IQEConnection> connection = fakeWith({});
    CQEQueryInfo* client = nullptr;
    ASSERT_EQ(S_OK, CQEQueryInfo::CreateInstance(&client, owner()));
    CComPtr<IQEQueryInfo> clientInfo;
    // Attach takes over the reference that came with CreateInstance without adding another; a
    // plain assignment would leave one too many.
    clientInfo.Attach(client);
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, clientInfo->get_QueryOptions(&options));
    ASSERT_EQ(S_OK, options->put_MaxRecordsToRead(5));

    auto single = nodeOn(connection, {u"a"});
    // A lone node gets the client's limit of 5 unchanged, as its records are the records of the
    // result.
    ASSERT_EQ(S_OK, single->propagateQueryOptions(options, false, false, true, false, true));
    EXPECT_EQ(5u, single->getQueryInfo()->getDbQueryOptions(false).maxRecordsToRead);

    auto root = nodeOn(connection, {u"a"});
    CQEQueryNode* child = nodeOn(connection, {u"b"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    // Both nodes ask to run asynchronously, so that the difference after propagation comes from
    // their place in the plan.
    root->setAsynchronous(true);
    child->setAsynchronous(true);
    ASSERT_EQ(S_OK, root->propagateQueryOptions(options, true, true, true, true, true));
    for (CQEQueryNode* node : {root.get(), child}) {
        const DbQueryOptions& block = node->getQueryInfo()->getDbQueryOptions(false);
        // 0 stands for no limit. If each node stopped after 5 records, the first 5 of a might have
        // no partner among the first 5 of b although later ones match, and the join would lose
        // rows.
        EXPECT_EQ(0u, block.maxRecordsToRead);
        EXPECT_EQ(1, block.scrollable);
        EXPECT_EQ(1, block.useBookmarks);
        EXPECT_TRUE(node->getQueryInfo()->isCaseSensitive());
        VARIANT_BOOL distinct = VARIANT_FALSE;
        node->getQueryInfo()->get_SelectDistinctRecords(&distinct);
        EXPECT_EQ(VARIANT_TRUE, distinct);
    }
    EXPECT_EQ(1, root->getQueryInfo()->getDbQueryOptions(false).asynchronous);
    // The child loses the asynchronous setting it was given, while the root keeps it.
    EXPECT_EQ(0, child->getQueryInfo()->getDbQueryOptions(false).asynchronous);
    ULONG clientLimit = 0;
    options->get_MaxRecordsToRead(&clientLimit);
    // The limit is lifted in the nodes' own options and not in the client's object, which must
    // still say 5 for whoever applies it to the joined result.
    EXPECT_EQ(5u, clientLimit);
}

TEST_F(QueryNodeQueryTest, TableParametersAndQueryType) {
    CComPtr<IQEConnection> connection = fakeWith({});
    auto node = nodeOn(connection, {u"a", u"b"});
    node->setQueryTypeFromTables();
    EXPECT_EQ(uint32_t(QueryType_Tables), node->getQueryType());
    ASSERT_EQ(S_OK, node->addTableParameters());
    // Neither table brings parameters, so the call succeeds and adds none.
    EXPECT_EQ(0, node->getQueryInfo()->getNParameters());
}

TEST_F(QueryNodeQueryTest, EachNodeReadsTheFieldsOfTheLinksToItsParentAndChildren) {
    CComPtr<IQEConnection> connection = fakeWith({});
    auto root = nodeOn(connection, {u"a"});
    CQEQueryNode* child = nodeOn(connection, {u"b"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    CComPtr<IQEField> rootId = fieldOf(tableOf(connection, u"a"), u"id");
    CComPtr<IQEField> childX = fieldOf(tableOf(connection, u"b"), u"x");
    // The link is stored on the child, but its two sides belong to different nodes: a.id to the
    // root and b.x to the child.
    child->setParentLink(equal(rootId, childX));
    // Called on the root alone, this reaches the child as well and gives each node its own side of
    // the link. Without these fields the rows could not be matched.
    ASSERT_EQ(S_OK, root->addLinks());
    EXPECT_EQ((std::vector<std::u16string>{u"id"}), fieldNames(requiredOf(*root)));
    EXPECT_EQ((std::vector<std::u16string>{u"x"}), fieldNames(requiredOf(*child)));
}

TEST_F(QueryNodeQueryTest, ARowsetTableNodeNeedsItsTable) {
    auto node = std::make_unique<CQEQueryNode>();
    ASSERT_EQ(S_OK, node->init(owner()));
    CComPtr<IQERowset> rowset;
    // The node is initialised but holds no table, so there is nothing to open; the output pointer
    // stays null.
    EXPECT_EQ(E_UNEXPECTED, node->openRowsetTableRowset(&rowset, CComVariant()));
    EXPECT_EQ(nullptr, rowset.p);
    // The table is missing here too, yet the null output pointer is what gets reported, so that
    // check comes first.
    EXPECT_EQ(E_POINTER, node->openRowsetTableRowset(nullptr, CComVariant()));

    // Without a query info the delegations refuse.
    CQEQueryNode bare;
    EXPECT_EQ(E_UNEXPECTED, bare.addLinks());
    EXPECT_EQ(E_UNEXPECTED, bare.addTableParameters());
    EXPECT_EQ(E_UNEXPECTED, bare.setRangeInfo(nullptr));
    // Methods that return no HRESULT answer with 0 or false instead. Note the contrast with an
    // initialised node without a selection, for which canPushDownSelection is true.
    EXPECT_EQ(0u, bare.getQueryType());
    EXPECT_FALSE(bare.canPushDownSelection());
}

} // namespace
