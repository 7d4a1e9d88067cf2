// The command texts of plan nodes: the display form of one node's text, and the texts of a
// node tree built by hand, node before children, on connections of the fake driver.
#include "queryinfotesting.h"

#include "atl/combstr.h"
#include "qequerynode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using NQLib500::SWCharString;

class NodeCommandTest : public QueryInfoTest {
protected:
    void SetUp() override {
        QueryInfoTest::SetUp();
        ZxFakeRule server = FakeDriver::rule("DbFetchServerName");
        server.actions = ZxFake_Text;
        server.text = u"FakeServer";
        ASSERT_TRUE(fake_.addRule(server));
        addFakeTable(u"R1", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        addFakeTable(u"R2", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        addFakeTable(u"R3", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
        fake = openFake();
    }
    void TearDown() override {
        fake = nullptr;
        QueryInfoTest::TearDown();
    }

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
        EXPECT_EQ(S_OK, rowsetTable->put_RowsetCommandText(CComBSTR(command)));
        EXPECT_EQ(S_OK, made->addTable(rowsetTable));
        EXPECT_TRUE(made->usingRowsetTable());
        return made;
    }
    std::vector<std::u16string> commandsOf(CQEQueryNode* root, bool displayForm,
                                           HRESULT expected = S_OK) {
        CComPtr<IQEQueryInfo> query = newQuery();
        std::vector<SWCharString> texts;
        EXPECT_EQ(expected, objectOf(query)->buildNodeCommand(root, true, true, texts, owner(),
                                                               displayForm));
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
    auto* child = node(fake).release();
    ASSERT_EQ(S_OK, root->addChildNode(child));
    auto* joined = node(fake).release();
    ASSERT_EQ(S_OK, root->addChildNode(joined));
    AddLinkConditionText(*joined, u"A.Id={?FakeServer: B.Ref}");
    AddLinkConditionText(*joined, u"A.Code<{?FakeServer: B.Code}");
    auto unconnected = node();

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

    EXPECT_EQ((std::vector<std::u16string>{u"SELECT 1\r\n", u"", u"SELECT 3"}),
              commandsOf(root.get(), false));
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
    EXPECT_EQ(std::vector<std::u16string>{}, commandsOf(unconnected.get(), true, E_UNEXPECTED));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
}

} // namespace
