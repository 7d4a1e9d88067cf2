// Query plan nodes: the query type and command support their tables call for, how a node looks
// up its children's rows, the inner joins that climb the tree, and the tree's lookups, on mock
// tables of every type and on SQLite tables.
#include "catalogtesting.h"
#include "configkeys.h"
#include "jointesting.h"
#include "qequerynode.h"
#include "registryvalues.h"
#include "simpleqetables.h"

#include "zxdb_shared/zxdb_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;
using zxtest::MockTable;
using zxtest::takeRaised;

// Nodes start in a unique_ptr and pass to a parent through addChild; tables are held by the test
// itself, so a table must stay in a local CComPtr for as long as its node is asked about it.
class QueryNodeTest : public zxtest::JoinTreeFixture<zxtest::CatalogTest> {
protected:
    std::unique_ptr<CQEQueryNode> newNode() {
        auto node = std::make_unique<CQEQueryNode>();
        EXPECT_EQ(S_OK, node->init(owner()));
        return node;
    }
    // A child added to the parent; the parent owns it.
    CQEQueryNode* addChild(CQEQueryNode& parent, int32_t joinType) {
        // Ownership leaves the unique_ptr before the parent takes the child, so the raw pointer
        // handed back is good only while the parent lives.
        CQEQueryNode* child = newNode().release();
        EXPECT_EQ(S_OK, parent.addChildNode(child));
        child->setJoinTypeWithParent(joinType);
        return child;
    }
    // A mock table of the type; a command text for a rowset table when one is given.
    CComPtr<IQETable> typedTable(QETableTypeEnum type, bool linkable,
                                 const char16_t* commandText = nullptr) {
        // NiceMock keeps calls without an expectation quiet, so a node may ask the table for other
        // properties without filling the test log with warnings.
        auto* mock = new ::testing::NiceMock<MockTable>;
        CComPtr<IQETable> table(mock);
        ON_CALL(*mock, get_Type(::testing::_))
            .WillByDefault(DoAll(SetArgPointee<0>(type), Return(S_OK)));
        ON_CALL(*mock, get_IsLinkable(::testing::_))
            .WillByDefault(
                DoAll(SetArgPointee<0>(linkable ? VARIANT_TRUE : VARIANT_FALSE), Return(S_OK)));
        // A null text leaves the mock's default answer in place, while u"" makes it answer with an
        // empty text. The table of cases uses both, so the two must not be merged here.
        if (commandText)
            ON_CALL(*mock, get_RowsetCommandText(::testing::_))
                .WillByDefault(zxtest::textOf(commandText));
        return table;
    }
    // The value is stored per user in the registry and outlives the node under test. Passing
    // nullopt deletes it, which gives the case of a missing value and also serves as the cleanup.
    static void setBackwardCompatible(const std::optional<std::u16string>& value) {
        const std::u16string key = std::u16string(kDatabaseKey) + u"\\QueryEngine";
        if (value)
            zxtest::setRegistryText(HKEY_CURRENT_USER, key, u"AllAtOnce_BackwardCompatible",
                                    *value);
        else
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, key, u"AllAtOnce_BackwardCompatible");
    }
};

// The type, linkability and text describe the mock; commandsSupported and queryType are the
// answers expected of a node that holds just that table.
struct TableTypeCase {
    const char* description;
    QETableTypeEnum type;
    bool linkable;
    const char16_t* commandText;
    bool commandsSupported;
    uint32_t queryType;
};

class QueryTypeTest : public QueryNodeTest, public ::testing::WithParamInterface<TableTypeCase> {};

TEST_P(QueryTypeTest, FollowsTheTableTypeAndLinkability) {
    const TableTypeCase& c = GetParam();
    auto node = newNode();
    // The node does not hold its tables: the query does.
    CComPtr<IQETable> table = typedTable(c.type, c.linkable, c.commandText);
    ASSERT_EQ(S_OK, node->addTable(table));
    EXPECT_EQ(c.commandsSupported, node->commandsSupported());
    EXPECT_EQ(c.queryType, node->queryTypeFromTables());
    // This answer follows the type alone: it is true for the rowset table with a text as well,
    // although its query type is then QueryType_CommandText.
    EXPECT_EQ(c.type == QETableType_RowsetTable, node->usingRowsetTable());
}

// Linkability decides for the table-like types: a base table gives QueryType_Tables when linkable
// and QueryType_SingleTable when not. Stored procedures and rowset tables support no commands even
// when linkable. For a rowset table a null and an empty text both mean attaching to the rowset,
// and "select 1" turns it into a command text.
const TableTypeCase kTableTypeCases[] = {
    {"base table", QETableType_BaseTable, true, nullptr, true, QueryType_Tables},
    {"view", QETableType_View, true, nullptr, true, QueryType_Tables},
    {"system table", QETableType_SystemTable, true, nullptr, true, QueryType_Tables},
    {"synonym", QETableType_Synonym, true, nullptr, true, QueryType_Tables},
    {"alias", QETableType_Alias, true, nullptr, true, QueryType_Tables},
    {"base table not linkable", QETableType_BaseTable, false, nullptr, false,
     QueryType_SingleTable},
    {"alias not linkable", QETableType_Alias, false, nullptr, false, QueryType_SingleTable},
    {"stored procedure", QETableType_StoredProc, true, nullptr, false, QueryType_StoredProcedure},
    {"rowset table without text", QETableType_RowsetTable, true, nullptr, false,
     QueryType_AttachToRowset},
    {"rowset table with empty text", QETableType_RowsetTable, true, u"", false,
     QueryType_AttachToRowset},
    {"rowset table with text", QETableType_RowsetTable, true, u"select 1", false,
     QueryType_CommandText},
    {"unknown type", QETableTypeEnum(0), true, nullptr, false, QueryType_Unknown},
};

// The description becomes part of the test's name, and GoogleTest wants those names unique within
// a suite, so a new row needs a description of its own.
INSTANTIATE_TEST_SUITE_P(OneTable, QueryTypeTest, ::testing::ValuesIn(kTableTypeCases),
                         [](const auto& c) { return zxtest::caseNameOf(c.param.description); });

TEST_F(QueryNodeTest, NoTablesOrSeveralDecideWithoutLookingAtThem) {
    auto node = newNode();
    EXPECT_FALSE(node->commandsSupported());
    EXPECT_EQ(uint32_t(QueryType_Unknown), node->queryTypeFromTables());
    // Two tables make a command even when neither could be one alone.
    CComPtr<IQETable> procedure = typedTable(QETableType_StoredProc, false),
                      rowsetTable = typedTable(QETableType_RowsetTable, false);
    node->addTable(procedure);
    node->addTable(rowsetTable);
    EXPECT_TRUE(node->commandsSupported());
    EXPECT_EQ(uint32_t(QueryType_Tables), node->queryTypeFromTables());
    // One of the two is a rowset table, yet the answer is false: the rowset path applies to a node
    // whose single table is of that type.
    EXPECT_FALSE(node->usingRowsetTable());
}

TEST_F(QueryNodeTest, ASqliteTableIsACommandTable) {
    CComPtr<IQEConnection> connection = openSqlite();
    auto node = newNode();
    node->setConnection(connection);
    ASSERT_EQ(S_OK, node->addTable(tableOf(connection, u"customers")));
    EXPECT_TRUE(node->commandsSupported());
    EXPECT_EQ(uint32_t(QueryType_Tables), node->queryTypeFromTables());
    EXPECT_EQ(connection.p, node->getConnection());
}

TEST_F(QueryNodeTest, ChildLookupOrderFollowsTheChildsJoin) {
    // The registry value matters to the parallel join, and just the exact text "1" switches it:
    // "11" and "0" give the same order as a missing value. The series join is run with "1" to show
    // that the setting does not reach it.
    struct {
        int32_t joinType;
        std::optional<std::u16string> registry;
        QEChildLookupOrderEnum expected;
    } const cases[] = {
        {QEParallelJoin, std::nullopt, QEChildLookup_AllAtOnce},
        {QEParallelJoin, u"1", QEChildLookup_AllAtOnce_BackwardCompatible},
        {QEParallelJoin, u"11", QEChildLookup_AllAtOnce},
        {QEParallelJoin, u"0", QEChildLookup_AllAtOnce},
        {QESeriesJoin, u"1", QEChildLookup_OneAtATime},
        {QEProductJoin, std::nullopt, QEChildLookup_AllCombinations},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joinType);
        // Written before the node exists, so the node sees the value whether it reads it when
        // created or when the order is set.
        setBackwardCompatible(c.registry);
        auto node = newNode();
        // Moves the node off its initial order first. A new node already answers
        // QEChildLookup_AllCombinations, so without this line the product join case would pass
        // even if the second call did nothing.
        node->setChildLookupOrder(QESeriesJoin);
        node->setChildLookupOrder(c.joinType);
        EXPECT_EQ(c.expected, node->getChildLookupOrder());
    }
    // The last case leaves the value deleted already, but this keeps the rest of the test
    // independent of the order of the cases.
    setBackwardCompatible(std::nullopt);
    // Joins outside the cutting joins, and values between them, leave the order alone.
    auto node = newNode();
    EXPECT_EQ(QEChildLookup_AllCombinations, node->getChildLookupOrder());
    // Again away from the initial order, so that a value in the loop which reset the node to its
    // default would be noticed.
    node->setChildLookupOrder(QESeriesJoin);
    for (int32_t other : {int32_t(QEInnerJoin), int32_t(QELeftOuterJoin), 100, 512})
        node->setChildLookupOrder(other);
    EXPECT_EQ(QEChildLookup_OneAtATime, node->getChildLookupOrder());
}

TEST_F(QueryNodeTest, JoinTypeWithParentSetsTheOuterFlag) {
    auto node = newNode();
    // A new node counts as outer joined before any join type is set; propagateInnerJoins relies on
    // changing this flag, also on a root that has no parent.
    EXPECT_TRUE(node->getDoOuterJoinWithParent());
    node->setJoinTypeWithParent(QEInnerJoin);
    EXPECT_FALSE(node->getDoOuterJoinWithParent());
    // The flag is already false here, so this shows that 3 does not turn it on, not whether 3
    // clears it.
    node->setJoinTypeWithParent(3);
    EXPECT_FALSE(node->getDoOuterJoinWithParent());
    for (int32_t outer : {int32_t(QELeftOuterJoin), int32_t(QEParallelJoin), int32_t(QESeriesJoin),
                          int32_t(QEProductJoin)}) {
        // Back to inner before each value; otherwise the first outer join would leave the flag
        // true and hide a later one that fails to set it.
        node->setJoinTypeWithParent(QEInnerJoin);
        node->setJoinTypeWithParent(outer);
        EXPECT_TRUE(node->getDoOuterJoinWithParent()) << outer;
    }
}

TEST_F(QueryNodeTest, AnInnerJoinTurnsItsAncestorsInner) {
    // root <- child (outer) <- grandchild (inner); a sibling stays outer.
    auto root = newNode();
    CQEQueryNode* child = addChild(*root, QELeftOuterJoin);
    CQEQueryNode* sibling = addChild(*root, QELeftOuterJoin);
    CQEQueryNode* grandchild = addChild(*child, QEInnerJoin);
    CQEQueryNode* outerGrandchild = addChild(*sibling, QELeftOuterJoin);
    // One call on the root covers the whole tree: the inner join two levels down is found from
    // here and carried up.
    ASSERT_EQ(S_OK, root->propagateInnerJoins());
    EXPECT_FALSE(grandchild->getDoOuterJoinWithParent());
    // The child was added as an outer join and is turned by the grandchild below it. An outer join
    // here would keep rows for which the inner join underneath found no match.
    EXPECT_FALSE(child->getDoOuterJoinWithParent());
    // The climb goes as far as the root, whose flag was true from its creation. The sibling's
    // branch holds no inner join and so keeps both of its flags.
    EXPECT_FALSE(root->getDoOuterJoinWithParent());
    EXPECT_TRUE(sibling->getDoOuterJoinWithParent());
    EXPECT_TRUE(outerGrandchild->getDoOuterJoinWithParent());
}

TEST_F(QueryNodeTest, TreeLookupsAndTables) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> a = tableOf(connection, u"customers"), b = tableOf(connection, u"orders"),
                      c = mockTable();
    auto root = newNode();
    ASSERT_EQ(S_OK, root->addTable(a));
    // Adding the same table again succeeds but is not stored twice, so callers need not check
    // beforehand.
    ASSERT_EQ(S_OK, root->addTable(a));
    EXPECT_EQ(1u, root->getTables().size());
    CQEQueryNode* child = addChild(*root, QELeftOuterJoin);
    CQEQueryNode* grandchild = addChild(*child, QEInnerJoin);
    child->addTable(b);
    grandchild->addTable(c);
    // The customers table now sits in two nodes, the root and the grandchild. This sets up both
    // the lookup that must prefer the upper node and the list that must not repeat a table.
    grandchild->addTable(a);

    EXPECT_EQ(root.get(), root->findNodeForTable(a));
    EXPECT_EQ(child, root->findNodeForTable(b));
    EXPECT_EQ(grandchild, root->findNodeForTable(c));
    // A table that no node of the subtree holds gives null rather than an error.
    EXPECT_EQ(nullptr, child->findNodeForTable(mockTable()));
    EXPECT_EQ(root.get(), child->getParent());
    EXPECT_TRUE(root->isChild(child));
    // isChild looks one level down, while isDescendant goes to any depth. Neither looks upwards,
    // and null is accepted and answered with false.
    EXPECT_FALSE(root->isChild(grandchild));
    EXPECT_TRUE(root->isDescendant(grandchild));
    EXPECT_FALSE(child->isDescendant(root.get()));
    EXPECT_FALSE(root->isDescendant(nullptr));

    // Node before children, each table once.
    CSimpleQETables* list = nullptr;
    ASSERT_EQ(S_OK, CSimpleQETables::Create(&list, owner(), false, false));
    CComPtr<IQETables> tables(list);
    // Gives back the reference that came with Create, since the CComPtr has taken one of its own.
    // From here on list is valid only as long as tables lives.
    static_cast<IQETables*>(list)->Release();
    root->collectTables(*list);
    // Drops any error raised while collecting; what counts here is the resulting list.
    takeRaised();
    // Four placements, customers, orders, the mock and customers again, come out as three entries:
    // the second customers is left out and the first keeps its place at index 0.
    ASSERT_EQ(3, countOf(tables));
    for (LONG i = 0; i < 3; ++i) {
        CComPtr<IQETable> item;
        ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(i)), &item));
        EXPECT_EQ((i == 0 ? a : i == 1 ? b : c).p, item.p) << i;
    }
}

TEST_F(QueryNodeTest, NullArgumentsAreRefused) {
    auto node = newNode();
    EXPECT_EQ(E_POINTER, node->addTable(nullptr));
    // The failure is both returned and raised as error information with the same code, so a caller
    // can rely on either.
    EXPECT_EQ(E_POINTER, takeRaised().code);
    EXPECT_EQ(E_POINTER, node->addChildNode(nullptr));
    // A refused null leaves nothing behind in the lists, so later walks over the children or
    // tables need no null check on its account.
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_TRUE(node->getTables().empty());
}

TEST_F(QueryNodeTest, LinkConditionTextsKeepTheirOrder) {
    auto node = newNode();
    AddLinkConditionText(*node, u"A.id = B.id");
    // The second text must land at index 1: conditions are appended, not sorted or put in front.
    AddLinkConditionText(*node, u"A.x < B.y");
    ASSERT_EQ(2u, node->getLinkConditions().size());
    EXPECT_EQ(NQLib500::SWCharString(u"A.x < B.y"), node->getLinkConditions()[1]);
}

} // namespace
