// The command texts of plan nodes: the display form of one node's text, and the texts of a
// node tree built by hand, node before children, on connections of the fake driver.
#include "buildcommandstesting.h"

#include "atl/combstr.h"
#include "qequerynode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using NQLib500::SWCharString;

// Gives the tests a scripted driver and helpers that build nodes by hand, so that texts can be
// checked without running the planner. The helpers return owning pointers; a child is released
// from its pointer when it is added to a parent.
class NodeCommandTest : public QueryInfoTest {
protected:
    void SetUp() override {
        QueryInfoTest::SetUp();
        // The rule and the tables are in place before openFake, so the connection finds them from
        // the start. The server name chosen here is the one that shows up as the first line of the
        // display form in the tests below.
        ZxFakeRule server = FakeDriver::rule("DbFetchServerName");
        server.actions = ZxFake_Text;
        server.text = u"FakeServer";
        ASSERT_TRUE(fake_.addRule(server));
        addFakeTable(u"R1", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        addFakeTable(u"R2", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        addFakeTable(u"R3", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        addFakeTable(u"A", {{u"Id", QEInt32sValue}, {u"Name", QEStringValue}});
        fake = openFake();
    }
    void TearDown() override {
        // The connection is let go before the base class takes down what it was opened with.
        fake = nullptr;
        QueryInfoTest::TearDown();
    }

    // Without an argument the node has no connection, which is the case that must be refused when
    // commands are built.
    std::unique_ptr<CQEQueryNode> node(IQEConnection* connection = nullptr) {
        auto made = std::make_unique<CQEQueryNode>();
        EXPECT_EQ(S_OK, made->init(owner()));
        made->setConnection(connection);
        return made;
    }
    // A node on the fake whose one table is the rowset table with the command text.
    std::unique_ptr<CQEQueryNode> rowsetNode(const char16_t* table, const char16_t* command) {
        auto made = node(fake);
        CComPtr<IQETable> rowsetTable = tableOf(fake, table);
        // The text belongs to the table, not to the node, which is why the tests with several
        // rowset nodes give each its own table.
        EXPECT_EQ(S_OK, rowsetTable->put_RowsetCommandText(CComBSTR(command)));
        EXPECT_EQ(S_OK, made->addTable(rowsetTable));
        EXPECT_TRUE(made->usingRowsetTable());
        return made;
    }
    // A node of the connection over its table, reading the fields.
    std::unique_ptr<CQEQueryNode> tableNode(IQEConnection* connection, const char16_t* table,
                                            std::initializer_list<const char16_t*> fields) {
        auto made = node(connection);
        CComPtr<IQETable> read = tableOf(connection, table);
        EXPECT_EQ(S_OK, made->addTable(read));
        // The type is worked out from the node's tables, so the table has to be added first.
        made->setQueryTypeFromTables();
        for (const char16_t* name : fields) {
            CComPtr<IQEField> field;
            EXPECT_EQ(S_OK, fieldsOf(read)->get_Item(CComVariant(name), &field));
            EXPECT_EQ(S_OK, made->addFields(field));
        }
        return made;
    }
    // Runs the builder on a new query and returns the texts collected, also after a failure, so
    // callers can check that nothing was added. displayFlag is handed to the driver, while
    // displayForm decides whether the server line, the links and the closing line end are put
    // around the text; the two are independent.
    std::vector<std::u16string> commandsOf(CQEQueryNode* root, bool displayForm,
                                           HRESULT expected = S_OK, bool displayFlag = true) {
        CComPtr<IQEQueryInfo> query = newQuery();
        std::vector<SWCharString> texts;
        EXPECT_EQ(expected, objectOf(query)->buildNodeCommand(root, displayFlag, true, texts,
                                                               owner(), displayForm));
        std::vector<std::u16string> plain;
        for (const SWCharString& text : texts)
            plain.push_back(text.str());
        return plain;
    }

    CComPtr<IQEConnection> fake;
};

TEST_F(NodeCommandTest, DisplayFormOfOneNode) {
    auto alone = node(fake);
    auto root = node(fake);
    // The parent takes over the child, so the smart pointer gives it up. The raw pointer stays
    // usable as long as root lives.
    auto* child = node(fake).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    auto* joined = node(fake).release();
    ASSERT_EQ(S_OK, root->addChildNode(joined));
    AddLinkConditionText(*joined, u"A.Id={?FakeServer: B.Ref}");
    AddLinkConditionText(*joined, u"A.Code<{?FakeServer: B.Code}");
    auto unconnected = node();

    // Line ends are trimmed from both sides in whatever mix they come, inner ones are kept, and
    // one CR LF is added. If nothing is left, the result is empty, even for a node with links. The
    // server line appears for nodes in a tree, parent or child, but not for one standing alone;
    // several link conditions are joined with AND.
    const struct {
        const CQEQueryNode* node;
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {alone.get(), u"\r\n\nSELECT x\r\n\r", u"SELECT x\r\n"},
        {alone.get(), u"SELECT\r\nx", u"SELECT\r\nx\r\n"},
        {alone.get(), u"\r\n\r\n", u""},
        {alone.get(), u"", u""},
        {root.get(), u"SELECT x", u"FakeServer\r\nSELECT x\r\n"},
        {child, u"SELECT y\n", u"FakeServer\r\nSELECT y\r\n"},
        {joined, u"SELECT z",
         u"FakeServer\r\nSELECT z\r\n EXTERNAL JOIN A.Id={?FakeServer: B.Ref} AND "
         u"A.Code<{?FakeServer: B.Code}\r\n"},
        {joined, u"\r\n", u""},
        {unconnected.get(), u"SELECT x", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.shown),
                  CQEQueryInfo::formatExternalJoin(*c.node, SWCharString(c.text)).str())
            << utf8Of(c.text);
}

TEST_F(NodeCommandTest, RowsetTableNodesGiveTheirOwnTextsNodeBeforeChildren) {
    auto root = rowsetNode(u"R1", u"SELECT 1\r\n");
    auto* child = rowsetNode(u"R2", u"").release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    auto* grandchild = rowsetNode(u"R3", u"SELECT 3").release();
    ASSERT_EQ(S_OK, child->addChildNode(grandchild));
    AddLinkConditionText(*grandchild, u"R2.Id={?FakeServer: R3.Id}");

    // The plain form leaves the texts untouched: the trailing line end of the first stays, and the
    // empty second still takes its place, so positions match the nodes.
    EXPECT_EQ((std::vector<std::u16string>{u"SELECT 1\r\n", u"", u"SELECT 3"}),
              commandsOf(root.get(), false));
    // An empty text gets no server line in the display form but keeps its entry. The walk also
    // goes on below it, since the grandchild's text follows.
    EXPECT_EQ((std::vector<std::u16string>{u"FakeServer\r\nSELECT 1\r\n", u"",
                                           u"FakeServer\r\nSELECT 3\r\n EXTERNAL JOIN "
                                           u"R2.Id={?FakeServer: R3.Id}\r\n"}),
              commandsOf(root.get(), true));
    // The driver is never asked for a rowset table's text.
    EXPECT_EQ(0u, callCount("DbBuildCommand"));
}

TEST_F(NodeCommandTest, ANodeNeedsItsConnection) {
    EXPECT_EQ(std::vector<std::u16string>{}, commandsOf(nullptr, true, E_POINTER));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    auto unconnected = node();
    // The missing connection is an error here, although formatExternalJoin on its own simply gives
    // an empty text for such a node.
    EXPECT_EQ(std::vector<std::u16string>{}, commandsOf(unconnected.get(), true, E_UNEXPECTED));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
}

TEST_F(NodeCommandTest, TheDriverBuildsTheTextOfEachNode) {
    auto root = tableNode(fake, u"A", {u"Id"});
    auto* child = tableNode(fake, u"A", {u"Name"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    AddLinkConditionText(*child, u"A.Id={?FakeServer: A.Id}");
    // The fake's text is the definition it was given.
    EXPECT_EQ((std::vector<std::u16string>{u"TABLES[A]; FIELDS[A.Id:4]",
                                           u"TABLES[A]; FIELDS[A.Name:11]"}),
              commandsOf(root.get(), false, S_OK, false));
    EXPECT_EQ((std::vector<std::u16string>{u"FakeServer\r\nTABLES[A]; FIELDS[A.Id:4]\r\n",
                                           u"FakeServer\r\nTABLES[A]; FIELDS[A.Name:11]\r\n"
                                           u" EXTERNAL JOIN A.Id={?FakeServer: A.Id}\r\n"}),
              commandsOf(root.get(), true));
    // The display flag goes to the driver as it is.
    std::vector<uint32_t> flags;
    for (const auto& call : fake_.callsTo("DbBuildCommand"))
        flags.push_back(call.arg1);
    // Four calls, two nodes in each of the two runs: the first run passed false, the second true.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1}), flags);
}

TEST_F(NodeCommandTest, ADriverThatCannotBuildCommandsGivesAnEmptyText) {
    // Scripted: the answer of a driver that does not build commands, with its error chain.
    const std::vector<ZxFakeError> chain = {{13, u"not here", 0}};
    // Makes the first call fail, which is the one for the root because a node comes before its
    // children.
    scriptResult("DbBuildCommand", 1, 1, DbErr_NotImplemented, chain);
    auto root = tableNode(fake, u"A", {u"Id"});
    auto* child = tableNode(fake, u"A", {u"Name"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    // The walk carries on and succeeds as a whole. The root keeps an empty entry without a server
    // line, and the child is built as usual.
    EXPECT_EQ((std::vector<std::u16string>{u"", u"FakeServer\r\nTABLES[A]; FIELDS[A.Name:11]\r\n"}),
              commandsOf(root.get(), true));
    // The chain is freed, not raised.
    EXPECT_EQ(std::u16string::npos, takeRaised().message.find(u"not here"));
    EXPECT_EQ(0u, fake_.stats().outstanding);

    // A build of the driver without the entry point.
    FakeDriver noCommand = noCommandFake();
    CComPtr<IQEConnection> other = connect(u"zxdb_fakenocommand.dll");
    ASSERT_EQ(S_OK, other->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    auto alone = tableNode(other, u"A", {u"Id"});
    EXPECT_EQ(std::vector<std::u16string>{u""}, commandsOf(alone.get(), true));
    EXPECT_EQ(0u, noCommand.callsTo("DbBuildCommand").size());
    // The node refers to the connection, so both are released before the driver's outstanding
    // objects are counted.
    alone.reset();
    other = nullptr;
    EXPECT_EQ(0u, noCommand.stats().outstanding);
}

TEST_F(NodeCommandTest, OtherDriverFailuresAreRaisedWithTheChain) {
    const std::vector<ZxFakeError> chain = {{917, u"cannot build", 42}};
    // This time the second call fails, so the root succeeds and the error meets its first child.
    scriptResult("DbBuildCommand", 2, 1, 917, chain);
    auto root = tableNode(fake, u"A", {u"Id"});
    auto* child = tableNode(fake, u"A", {u"Name"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    // A second child whose text must not be requested. The count of two driver calls below would
    // be three if the walk went on after the failure.
    auto* later = tableNode(fake, u"A", {u"Id", u"Name"}).release();
    ASSERT_EQ(S_OK, root->addChildNode(later));
    // The builder is called directly because the exact result is not known beforehand: it has to
    // be a failure and equal to the code that was raised.
    CComPtr<IQEQueryInfo> query = newQuery();
    std::vector<SWCharString> texts;
    const HRESULT hr = objectOf(query)->buildNodeCommand(root.get(), true, true, texts, owner(),
                                                         true);
    EXPECT_TRUE(FAILED(hr));
    const Raised raised = takeRaised();
    EXPECT_EQ(hr, raised.code);
    EXPECT_NE(std::u16string::npos, raised.message.find(u"cannot build")) << utf8Of(raised.message);
    // The root's text is in; the failing child ends the walk.
    EXPECT_EQ(1u, texts.size());
    EXPECT_EQ(2u, callCount("DbBuildCommand"));
    // The error chain has to be freed on this path too, after its message has been copied into the
    // raised error.
    EXPECT_EQ(0u, fake_.stats().outstanding);
}

} // namespace
