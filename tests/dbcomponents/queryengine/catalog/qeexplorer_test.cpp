// The database explorer through its COM faces: the installed kinds of database under the Root,
// the open connections, the qualifiers and tables below a connection (on the SQLite driver,
// whose lists are checked against SQLite's own schema, and on the fake with scripted qualifier
// trees and faults), the fetch-table options, finding nodes, and the connection notifications.
#include "catalogtesting.h"
#include "qeexplorer.h"
#include "qefetchtableoptions.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeexplorer.h"
#include "iqeexplorernodes.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;
using zxtest::textOf;
using zxtest::utf16Of;
using zxtest::utf8Of;
using Node = CComPtr<IQEExplorerNode>;

std::u16string nameOf(IQEExplorerNode* node) {
    return textOf<IQEExplorerNode>(node, &IQEExplorerNode::get_Name);
}

// A failing get_Type is recorded and the preset Root type comes back, so the caller can go on.
QEExplorerNodeTypeEnum typeOf(IQEExplorerNode* node) {
    QEExplorerNodeTypeEnum type = QEExplorerNode_Root;
    EXPECT_EQ(S_OK, node->get_Type(&type));
    return type;
}

// "Q:name" for a Qualifier node, "T:name" for a Table node, the name alone for the others.
std::string labelOf(IQEExplorerNode* node) {
    const std::string name = utf8Of(nameOf(node));
    // The prefix keeps a qualifier and a table of the same name apart when whole lists are
    // compared as text.
    switch (typeOf(node)) {
    case QEExplorerNode_Qualifier:
        return "Q:" + name;
    case QEExplorerNode_Table:
        return "T:" + name;
    default:
        return name;
    }
}

// Wraps the explorer's COM calls so that the tests can compare trees as lists of labels.
// childrenOf does the expanding and the other child helpers build on it, so calling any of them
// may make the node build its children and the driver be asked. Tests that count driver calls
// depend on knowing this.
class ExplorerTest : public zxtest::CatalogTest {
protected:
    // The explorer comes from the session. A test that needs two explorers calls this twice.
    CComPtr<IQEExplorer> newExplorer() {
        CComPtr<IQEExplorer> explorer;
        EXPECT_EQ(S_OK, session_->get_DatabaseExplorer(&explorer));
        return explorer;
    }
    static Node rootOf(IQEExplorer* explorer) {
        Node node;
        EXPECT_EQ(S_OK, explorer->get_RootNode(&node));
        return node;
    }
    static Node currentOf(IQEExplorer* explorer) {
        Node node;
        EXPECT_EQ(S_OK, explorer->get_CurrentConnections(&node));
        return node;
    }
    // Copies the node's collection into a vector, reading it by index from 0. A failure is
    // recorded with the raised message and gives an empty vector, so a test that expects an error
    // calls get_ChildNodes itself.
    static std::vector<Node> childrenOf(IQEExplorerNode* node,
                                        VARIANT_BOOL showDefaultOnly = VARIANT_TRUE) {
        CComPtr<IQEExplorerNodes> nodes;
        EXPECT_EQ(S_OK, node->get_ChildNodes(showDefaultOnly, &nodes))
            << utf8Of(takeRaised().message);
        std::vector<Node> children;
        // Stays 0 when no collection came back, which skips the loop below.
        LONG count = 0;
        if (nodes)
            nodes->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            // A new pointer in each turn, because taking the address of a CComPtr expects it to be
            // empty.
            Node child;
            EXPECT_EQ(S_OK, nodes->get_Item(i, &child));
            children.push_back(child);
        }
        return children;
    }
    static std::vector<std::string> labelsOf(const std::vector<Node>& nodes) {
        std::vector<std::string> labels;
        for (const Node& node : nodes)
            labels.push_back(labelOf(node));
        return labels;
    }
    static std::vector<std::string> childLabels(IQEExplorerNode* node) {
        return labelsOf(childrenOf(node));
    }
    // The child of that label.
    static Node childNamed(IQEExplorerNode* node, const std::string& label) {
        // Expands the node and returns the first match. The returned pointer has its own
        // reference, so it outlives the temporary vector. Without a match the failure is recorded
        // and null returned, so callers check it before using it.
        for (const Node& child : childrenOf(node)) {
            if (labelOf(child) == label)
                return child;
        }
        ADD_FAILURE() << "no child " << label;
        return nullptr;
    }
    // The only Connection node below CurrentConnections.
    Node connectionNodeOf(IQEExplorer* explorer) {
        // A number of connections other than one is recorded as a failure, yet the first node is
        // still returned if there is one. With none the result is null.
        std::vector<Node> connections = childrenOf(currentOf(explorer));
        EXPECT_EQ(1u, connections.size());
        return connections.empty() ? nullptr : connections.front();
    }
    CComPtr<IQEFetchTableOptions> optionsOf(IQEExplorer* explorer) {
        CComPtr<IQEFetchTableOptions> options;
        EXPECT_EQ(S_OK, explorer->get_FetchTableOptions(&options));
        return options;
    }
    // Adds a scripted table whose qualifier path (and descriptions) are given.
    void addQualifiedTable(const std::u16string& name, const std::vector<const char16_t*>& path,
                           const std::vector<const char16_t*>& descriptions = {}) {
        // The path runs from the outermost level inwards: {u"A", u"X"} puts the table in X below
        // A. Descriptions belong to the levels at the same positions. The fatal check leaves just
        // this helper, not the calling test.
        addFakeTable(name);
        ASSERT_TRUE(fake_.setTableQualifiers(name.c_str(), path, descriptions));
    }
    // The number of DbFetchTableList calls with the direct-only flag.
    size_t tableListCalls(uint32_t directOnly) const {
        // Each comparison adds 0 or 1. An argument of 1 counts the lists of tables directly in a
        // level, 0 the lists that include the tables of all levels below.
        size_t count = 0;
        for (const auto& call : fake_.callsTo("DbFetchTableList"))
            count += call.arg1 == directOnly;
        return count;
    }
};

TEST_F(ExplorerTest, FetchTableOptionsKeepWhatTheyAreGiven) {
    CComPtr<IQEExplorer> explorer = newExplorer();
    CComPtr<IQEFetchTableOptions> options = optionsOf(explorer);
    CComPtr<IQEFetchTableOptions> again = optionsOf(explorer);
    EXPECT_EQ(options.p, again.p) << "made once and kept";

    using Getter = HRESULT (STDMETHODCALLTYPE IQEFetchTableOptions::*)(VARIANT_BOOL*);
    using Putter = HRESULT (STDMETHODCALLTYPE IQEFetchTableOptions::*)(VARIANT_BOOL);
    // Describes one option by its getter, its putter and its default, so that all six go through
    // the same steps in the loop.
    struct Flag {
        const char* name;
        Getter get;
        Putter put;
        VARIANT_BOOL initially;
    };
    const Flag flags[] = {
        {"IncludeBaseTables", &IQEFetchTableOptions::get_IncludeBaseTables,
         &IQEFetchTableOptions::put_IncludeBaseTables, VARIANT_TRUE},
        {"IncludeViews", &IQEFetchTableOptions::get_IncludeViews,
         &IQEFetchTableOptions::put_IncludeViews, VARIANT_TRUE},
        {"IncludeSystemTables", &IQEFetchTableOptions::get_IncludeSystemTables,
         &IQEFetchTableOptions::put_IncludeSystemTables, VARIANT_FALSE},
        {"IncludeSynonyms", &IQEFetchTableOptions::get_IncludeSynonyms,
         &IQEFetchTableOptions::put_IncludeSynonyms, VARIANT_FALSE},
        {"IncludeStoredProcedures", &IQEFetchTableOptions::get_IncludeStoredProcedures,
         &IQEFetchTableOptions::put_IncludeStoredProcedures, VARIANT_TRUE},
        {"IncludeAliases", &IQEFetchTableOptions::get_IncludeAliases,
         &IQEFetchTableOptions::put_IncludeAliases, VARIANT_FALSE},
    };
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        // Neither VARIANT_TRUE nor VARIANT_FALSE, so the getter must really write the default.
        VARIANT_BOOL value = 7;
        EXPECT_EQ(S_OK, (options->*flag.get)(&value));
        EXPECT_EQ(flag.initially, value);
        // Any non-zero value sets the flag, which reads back as VARIANT_TRUE.
        EXPECT_EQ(S_OK, (options->*flag.put)(1));
        EXPECT_EQ(S_OK, (options->*flag.get)(&value));
        EXPECT_EQ(VARIANT_TRUE, value);
        EXPECT_EQ(S_OK, (options->*flag.put)(VARIANT_FALSE));
        EXPECT_EQ(S_OK, (options->*flag.get)(&value));
        EXPECT_EQ(VARIANT_FALSE, value);
        // Unlike the explorer's own getter at the end of this test, the flag getters also raise
        // the error.
        EXPECT_EQ(E_POINTER, (options->*flag.get)(nullptr));
        EXPECT_EQ(E_POINTER, takeRaised().code);
    }

    // Not the expected default of 0, so an untouched variable would fail.
    LONG limit = 5;
    EXPECT_EQ(S_OK, options->get_MaxNTables(&limit));
    EXPECT_EQ(0, limit);
    EXPECT_EQ(S_OK, options->put_MaxNTables(-3)) << "stored unchecked";
    EXPECT_EQ(S_OK, options->get_MaxNTables(&limit));
    EXPECT_EQ(-3, limit);

    EXPECT_EQ(u"",
              textOf<IQEFetchTableOptions>(options, &IQEFetchTableOptions::get_MatchTableName));
    EXPECT_EQ(S_OK, options->put_MatchTableName(CComBSTR(u"ord%")));
    // The literal stands for the four characters m, underscore, backslash and percent. They must
    // come back unchanged: storing a pattern does not interpret its escapes. The temporary
    // CComBSTR is freed at the end of the statement, so the options need their own copy.
    EXPECT_EQ(S_OK, options->put_MatchOwnerName(CComBSTR(u"m_\\%")));
    EXPECT_EQ(u"ord%",
              textOf<IQEFetchTableOptions>(options, &IQEFetchTableOptions::get_MatchTableName));
    EXPECT_EQ(u"m_\\%",
              textOf<IQEFetchTableOptions>(options, &IQEFetchTableOptions::get_MatchOwnerName));
    EXPECT_EQ(S_OK, options->put_MatchTableName(nullptr));
    EXPECT_EQ(u"", textOf<IQEFetchTableOptions>(options, &IQEFetchTableOptions::get_MatchTableName))
        << "a null text clears the pattern";
    EXPECT_EQ(E_POINTER, options->get_MatchOwnerName(nullptr));
    takeRaised();

    // The options object itself answers a null out pointer without raising.
    EXPECT_EQ(E_POINTER, explorer->get_FetchTableOptions(nullptr));
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(ExplorerTest, FetchTableOptionsFillTheRequestRecord) {
    CComPtr<IQEExplorer> explorer = newExplorer();
    CComPtr<IQEFetchTableOptions> options = optionsOf(explorer);
    // Two flags are moved off their defaults. In the order of the flag table in the test above,
    // the values are then 0, 1, 0, 1, 1, 0, which is the row expected in the record.
    ASSERT_EQ(S_OK, options->put_IncludeBaseTables(VARIANT_FALSE));
    ASSERT_EQ(S_OK, options->put_IncludeSynonyms(VARIANT_TRUE));
    ASSERT_EQ(S_OK, options->put_MaxNTables(-7));
    ASSERT_EQ(S_OK, options->put_MatchOwnerName(CComBSTR(u"dbo")));

    DbTableListOptions record;
    // Copies the record held before: they are freed (a leak would fail under AddressSanitizer).
    const DbChar earlier[] = u"earlier";
    record.matchTableName = DuplicateWideString(earlier);
    record.matchOwnerName = DuplicateWideString(earlier);
    // A marker in a member that the conversion must leave alone; it is looked for again at offset
    // 40.
    record.reserved1 = 0x1234;
    // The conversion is called on the implementing class, so the interface pointer is cast down to
    // it.
    auto* object = static_cast<CQEFetchTableOptions*>(options.p);
    ASSERT_EQ(S_OK, object->toDbTableListOptions(&record));

    // The record is read by byte offsets instead of by member names, so a change to its layout
    // fails here even if the code still compiles.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    const auto u16At = [&](size_t offset) {
        uint16_t value = 0;
        // Copying the bytes avoids reading through a pointer of the wrong type or alignment.
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    // The offsets used with this assume pointers of eight bytes: the table pattern at 24, the
    // owner pattern at 32, and the next member at 40.
    const auto pointerAt = [&](size_t offset) {
        const DbChar* value = nullptr;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    uint32_t size = 0;
    int32_t limit = 0;
    std::memcpy(&size, bytes, sizeof size);
    std::memcpy(&limit, bytes + 16, sizeof limit);
    // The record begins with its own size in bytes.
    EXPECT_EQ(56u, size);
    // The six flags are 16-bit values in a row from offset 4 to 14. A set flag is stored as 1, not
    // as VARIANT_TRUE, which would read as 65535.
    EXPECT_EQ(
        (std::vector<uint16_t>{0, 1, 0, 1, 1, 0}),
        (std::vector<uint16_t>{u16At(4), u16At(6), u16At(8), u16At(10), u16At(12), u16At(14)}));
    // The negative limit goes through as it was stored, without being cut to 0.
    EXPECT_EQ(-7, limit);
    ASSERT_NE(nullptr, pointerAt(24)) << "an empty pattern is an allocated empty text";
    EXPECT_EQ(u"", std::u16string(pointerAt(24)));
    ASSERT_NE(nullptr, pointerAt(32));
    EXPECT_EQ(u"dbo", std::u16string(pointerAt(32)));
    EXPECT_EQ(0x1234, u16At(40)) << "the rest stays as it was";

    // Again into the same record: the first copies go.
    ASSERT_EQ(S_OK, options->put_MatchTableName(CComBSTR(u"x%")));
    ASSERT_EQ(S_OK, object->toDbTableListOptions(&record));
    EXPECT_EQ(u"x%", std::u16string(record.matchTableName));
    // The copies made by the last conversion belong to the record, so its holder frees them.
    FreeDbTableListOptionsStrings(&record);
}

TEST_F(ExplorerTest, ATableNamePatternFiltersListsOfMoreThanOneTable) {
    // The fake lists its tables unfiltered; the driver layer applies the pattern.
    addFakeTable(u"Orders");
    // Does not match the pattern "ord%" and must go.
    addFakeTable(u"customers");
    addFakeTable(u"ORDER_LINES");
    // Matches the pattern, so that leaving views out is the reason it is missing below.
    addFakeTable(u"ordinal_view", {}, {}, QETableType_View);
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEExplorer> explorer = newExplorer();
    CComPtr<IQEFetchTableOptions> options = optionsOf(explorer);
    // Set before the node is first expanded, because the options take effect when a list is built.
    ASSERT_EQ(S_OK, options->put_MatchTableName(CComBSTR(u"ord%")));
    ASSERT_EQ(S_OK, options->put_IncludeViews(VARIANT_FALSE));
    Node node = connectionNodeOf(explorer);
    ASSERT_TRUE(node);
    // The pattern ignores case, so "ord%" accepts both "Orders" and "ORDER_LINES", and these keep
    // the order in which they were added.
    EXPECT_EQ((std::vector<std::string>{"T:Orders", "T:ORDER_LINES"}), childLabels(node));
    ASSERT_EQ(1u, fake_.callsTo("DbFetchTableList").size());
    EXPECT_EQ(u"ord%", fake_.callsTo("DbFetchTableList")[0].text) << "the driver is told too";

    // A list of a single table passes as the driver gave it.
    fake_.reset();
    // This name does not match "ord%" either, yet it must appear, since the pattern is not applied
    // to a list of one.
    addFakeTable(u"customers");
    // Drops the built children so that the next look asks the driver again. The options are the
    // same as before.
    ASSERT_EQ(S_OK, node->RefreshChildNodes());
    EXPECT_EQ((std::vector<std::string>{"T:customers"}), childLabels(node));
}

TEST_F(ExplorerTest, TheRootHasANodePerDatabaseTypeWhateverItsCase) {
    // A folder of its own: the SQLite driver, two builds of the fake whose types differ only
    // in case, one without entry points (it reports no type) and one under an older name.
    zxtest::TempFolder drivers;
    // Makes a module from the build folder appear in the test's own folder, possibly under another
    // file name.
    const auto link = [&](const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(std::string(ZXFAKE_MODULE_DIR) + "/" + target,
                                        drivers.file(name));
    };
    link("zxdb_fake.so", "zxdb_fake.so");
    link("zxdb_fakenomatch.so", "zxdb_fakenomatch.so");
    link("zxdb_fakenone.so", "zxdb_fakenone.so");
    link("zxdb_sqlite.so", "zxdb_sqlite.so");
    // The one link whose name differs from its target.
    link("zxdb_dbtwo.so", "zxdb_fakeold.so");
    // Must come before the explorer is asked for its Root's children, as these are found along
    // this path.
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                               CComVariant(utf16Of(drivers.path()))));
    FakeDriver upper = zxtest::fakeDriver("zxdb_fakenomatch.so");
    FakeDriver older = zxtest::fakeDriver("zxdb_fakeold.so");
    // Starts both modules without rules or recorded calls, so that the call count checked below
    // belongs to this test.
    upper.reset();
    older.reset();
    // Makes the entry point answer with a given text. The same rule object is used for both
    // modules with just the text changed, so each module must be given its rule before the next
    // text is set.
    ZxFakeRule rule = FakeDriver::rule("DbFetchDatabaseType");
    rule.actions = ZxFake_Text;
    rule.text = u"FAKE";
    ASSERT_TRUE(upper.addRule(rule));
    rule.text = u"Legacy";
    ASSERT_TRUE(older.addRule(rule));

    CComPtr<IQEExplorer> explorer = newExplorer();
    Node root = rootOf(explorer);
    EXPECT_EQ(QEExplorerNode_Root, typeOf(root));
    EXPECT_EQ(u"Root Node", nameOf(root));
    std::vector<Node> types = childrenOf(root, VARIANT_TRUE);
    // "Fake" and "FAKE" share one node, the module without entry points gives none, and "Legacy"
    // is missing because the default modules were asked for.
    ASSERT_EQ((std::vector<std::string>{"Fake", "SQLite"}), labelsOf(types));
    // Nodes report the module with the ending .dll, although the file in the folder ends in .so.
    EXPECT_EQ(u"zxdb_fake.dll",
              textOf<IQEExplorerNode>(types[0], &IQEExplorerNode::get_DatabaseDLL));
    EXPECT_EQ(u"zxdb_sqlite.dll",
              textOf<IQEExplorerNode>(types[1], &IQEExplorerNode::get_DatabaseDLL));
    EXPECT_EQ(QEExplorerNode_DatabaseType, typeOf(types[0]));
    EXPECT_EQ(u"", textOf<IQEExplorerNode>(types[0], &IQEExplorerNode::get_Description));
    EXPECT_EQ(1u, upper.callsTo("DbFetchDatabaseType").size()) << "asked, and left out";

    // The rows of the collection as a rowset.
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEExplorerNodes> nodes;
    ASSERT_EQ(S_OK, root->get_ChildNodes(VARIANT_TRUE, &nodes));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, nodes->BuildSchemaRowset(connection, &rowset)) << utf8Of(takeRaised().message);
    std::vector<std::vector<std::string>> rows;
    CComPtr<IQERowsetColumns> columns;
    ASSERT_EQ(S_OK, rowset->get_Columns(&columns));
    // Walks the rowset to its end. The limit of 5 rows stops the loop if the end is never
    // reported, and a failing get_EOF stops it as well.
    for (VARIANT_BOOL atEnd = VARIANT_FALSE;
         SUCCEEDED(rowset->get_EOF(&atEnd)) && atEnd == VARIANT_FALSE && rows.size() < 5;
         rowset->MoveNext()) {
        std::vector<std::string> row;
        // The columns collection was fetched once, before the loop; its cells give the values of
        // whichever row the rowset stands on.
        for (const char16_t* column : {u"Name", u"Type", u"DatabaseDLL", u"Table"}) {
            CComPtr<IQERowsetColumn> cell;
            CComVariant value;
            EXPECT_EQ(S_OK, columns->get_Item(CComVariant(column), &cell));
            EXPECT_EQ(S_OK, cell->get_Value(&value));
            // The text holds the variant's type and then its value. "3:2" is a VT_I4 with the
            // value 2, the node's type, and "8:" marks a BSTR. The Table column is an empty text
            // because these nodes have no table.
            row.push_back(zxtest::variantText(value));
        }
        rows.push_back(row);
    }
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"8:\"Fake\"", "3:2", "8:\"zxdb_fake.dll\"", "8:\"\""},
                  {"8:\"SQLite\"", "3:2", "8:\"zxdb_sqlite.dll\"", "8:\"\""}}),
              rows);
    rowset->Close();

    // The other setting changes nothing until the children are built again; then it lists
    // only the older modules.
    EXPECT_EQ((std::vector<std::string>{"Fake", "SQLite"}),
              labelsOf(childrenOf(root, VARIANT_FALSE)));
    // Compares the objects, not just the labels: asking again with the other setting must return
    // the built nodes.
    EXPECT_EQ(types[0].p, childrenOf(root, VARIANT_FALSE)[0].p);
    ASSERT_EQ(S_OK, root->RefreshChildNodes());
    EXPECT_EQ((std::vector<std::string>{"Legacy"}), labelsOf(childrenOf(root, VARIANT_FALSE)));
    EXPECT_EQ(u"Fake", nameOf(types[0])) << "a node a client holds stays usable";
    Node sameRoot = rootOf(explorer);
    // The refresh replaced the Root's children but not the Root, so the explorer still gives out
    // the same object.
    EXPECT_EQ(root.p, sameRoot.p);
}

TEST_F(ExplorerTest, CurrentConnectionsAreTheOpenListedOnes) {
    // Four connections are set up, and each of the other three misses one condition: closed is not
    // open, hidden is marked hidden, and unnamed has no server name. That leaves one node.
    CComPtr<IQEConnection> listed = openSqlite();
    CComPtr<IQEConnection> closed = connect(u"zxdb_sqlite.dll");
    // Prepared but not opened yet, so that the Open call further down is the one event that can
    // add the second node.
    ASSERT_EQ(S_OK, setLogon(closed, u"Data File", CComVariant(utf16Of(ZXSQLITE_SAMPLE_DB))));
    CComPtr<IQEConnection> hidden = openFake();
    ASSERT_EQ(S_OK, hidden->put_Hidden(VARIANT_TRUE));
    // Makes the fake give no server name for the connection opened next.
    ZxFakeRule noName = FakeDriver::rule("DbFetchServerName");
    noName.actions = ZxFake_NoText;
    ASSERT_TRUE(fake_.addRule(noName));
    CComPtr<IQEConnection> unnamed = openFake();
    // Confirms that the rule worked; otherwise the missing node below would prove nothing.
    ASSERT_EQ(u"", textOf<IQEConnection>(unnamed, &IQEConnection::get_ServerName));

    CComPtr<IQEExplorer> explorer = newExplorer();
    // A second explorer on the same session, to show that a change reaches both.
    CComPtr<IQEExplorer> second = newExplorer();
    Node current = currentOf(explorer);
    EXPECT_EQ(u"Current Connections", nameOf(current));
    EXPECT_EQ(QEExplorerNode_CurrentConnections, typeOf(current));
    // These nodes are kept while the list is rebuilt, and are compared with the new ones later.
    std::vector<Node> nodes = childrenOf(current);
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(textOf<IQEConnection>(listed, &IQEConnection::get_ServerName), nameOf(nodes[0]));
    EXPECT_EQ(QEExplorerNode_Connection, typeOf(nodes[0]));
    CComPtr<IQEConnection> ofNode;
    ASSERT_EQ(S_OK, nodes[0]->get_Connection(&ofNode));
    // The node returns the client's own connection object.
    EXPECT_EQ(listed.p, ofNode.p);
    EXPECT_EQ(1u, childrenOf(currentOf(second)).size());

    // Opening is enough for both explorers: the notification rebuilds the list.
    ASSERT_EQ(S_OK, closed->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    EXPECT_EQ(2u, childrenOf(current).size());
    EXPECT_EQ(2u, childrenOf(currentOf(second)).size());
    EXPECT_NE(nodes[0].p, childrenOf(current)[0].p) << "the list was built anew";
    EXPECT_EQ(textOf<IQEConnection>(listed, &IQEConnection::get_ServerName), nameOf(nodes[0]))
        << "a node a client holds stays usable";
    // Closing rebuilds the list too, without a call to RefreshChildNodes, and the count goes from
    // 2 back to 1.
    ASSERT_EQ(S_OK, closed->Close());
    EXPECT_EQ(1u, childrenOf(current).size());

    // The Connection node under the driver's DatabaseType node is the very same object.
    Node sqlite = childNamed(rootOf(explorer), "SQLite");
    ASSERT_TRUE(sqlite);
    std::vector<Node> shared = childrenOf(sqlite);
    ASSERT_EQ(1u, shared.size());
    // Both branches of the tree must hold the same object, so the pointers are compared and not
    // the names.
    EXPECT_EQ(childrenOf(current)[0].p, shared[0].p);
    EXPECT_EQ(std::vector<std::string>{},
              labelsOf(childrenOf(childNamed(rootOf(explorer), "Fake"))))
        << "the fake's connections are hidden or have no server name";
}

TEST_F(ExplorerTest, ASqliteConnectionListsItsTablesInTheDriversOrder) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEExplorer> explorer = newExplorer();
    Node node = connectionNodeOf(explorer);
    ASSERT_TRUE(node);
    EXPECT_EQ(u"zxdb_sqlite.dll", textOf<IQEExplorerNode>(node, &IQEExplorerNode::get_DatabaseDLL));

    // What SQLite's own schema lists in the driver's order (by name), without the system
    // tables the options leave out.
    const auto byHand = [](const std::string& where) {
        std::vector<std::string> labels;
        for (const auto& row :
             sqlitetest::handRows("SELECT name FROM sqlite_schema WHERE type IN ('table','view') "
                                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' " +
                                      where + " ORDER BY name COLLATE NOCASE",
                                  ZXSQLITE_SAMPLE_DB))
            labels.push_back("T:" + row.at(0));
        return labels;
    };
    std::vector<Node> tables = childrenOf(node);
    ASSERT_EQ(byHand(""), labelsOf(tables));
    for (const Node& tableNode : tables) {
        CComPtr<IQETable> table;
        ASSERT_EQ(S_OK, tableNode->get_table(&table));
        // Looks the table up in the connection by the node's name. The node must hold that same
        // object, not a second one for the same table.
        CComPtr<IQETable> item = tableOf(connection, nameOf(tableNode).c_str());
        EXPECT_EQ(item.p, table.p) << labelOf(tableNode);
        CComPtr<IQEConnection> ofNode;
        EXPECT_EQ(S_OK, tableNode->get_Connection(&ofNode));
        EXPECT_EQ(connection.p, ofNode.p);
        // A Table node ends its branch: asking for its children succeeds and gives none.
        EXPECT_TRUE(childrenOf(tableNode).empty());
    }
    // A Connection node has no table, so get_table must fail and raise the error instead of
    // returning null with success.
    Node noTable = node;
    CComPtr<IQETable> none;
    EXPECT_EQ(E_FAIL, noTable->get_table(&none));
    EXPECT_EQ(E_FAIL, takeRaised().code);

    // Without views, once the list is built again.
    ASSERT_EQ(S_OK, optionsOf(explorer)->put_IncludeViews(VARIANT_FALSE));
    EXPECT_EQ(byHand(""), labelsOf(childrenOf(node))) << "built lists stay";
    ASSERT_EQ(S_OK, node->RefreshChildNodes());
    EXPECT_EQ(byHand("AND type = 'table'"), labelsOf(childrenOf(node)));
}

// The fake does not list qualifiers (13): its tables' qualifier names make the tree.
TEST_F(ExplorerTest, WithoutQualifiersTheTablesQualifierNamesMakeTheTree) {
    // Added before the tables of A, so the order "Q:A", "Q:B" below shows that levels are sorted
    // by name and not taken as they come.
    addQualifiedTable(u"Later", {u"B", u"Y"});
    // Comes before "Shallow", which names level A as well with another description. The first one
    // seen is kept.
    addQualifiedTable(u"Deep", {u"A", u"X"}, {u"catalog A", u"owner X"});
    addFakeTable(u"Plain");
    addQualifiedTable(u"Shallow", {u"A"}, {u"other text"});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEExplorer> explorer = newExplorer();
    Node node = connectionNodeOf(explorer);
    ASSERT_TRUE(node);
    EXPECT_EQ((std::vector<std::string>{"Q:A", "Q:B", "T:Plain"}), childLabels(node));
    Node a = childNamed(node, "Q:A");
    EXPECT_EQ(u"catalog A", textOf<IQEExplorerNode>(a, &IQEExplorerNode::get_Description))
        << "from the first table that names the level";
    // A holds both a level and a table of its own; the level comes first.
    EXPECT_EQ((std::vector<std::string>{"Q:X", "T:Shallow"}), childLabels(a));
    Node x = childNamed(a, "Q:X");
    EXPECT_EQ(u"owner X", textOf<IQEExplorerNode>(x, &IQEExplorerNode::get_Description));
    EXPECT_EQ((std::vector<std::string>{"T:Deep"}), childLabels(x));
    // One question about qualifiers and one full table list are enough for the whole tree.
    // Expanding A and X above added no call.
    EXPECT_EQ(1u, callCount("DbFetchTableQualifiers"));
    EXPECT_EQ(1u, tableListCalls(0)) << "one list of every table";
    EXPECT_EQ(0u, tableListCalls(1));

    // A level that held only a level below it asks for the tables directly in it on first use.
    Node b = childNamed(node, "Q:B");
    // The extra request finds no table directly in B, so the level Y stays its single child.
    EXPECT_EQ((std::vector<std::string>{"Q:Y"}), childLabels(b));
    EXPECT_EQ(1u, tableListCalls(1));
    EXPECT_EQ((std::vector<std::string>{"T:Later"}), childLabels(childNamed(b, "Q:Y")));
    // Y got its table from the first full list, so opening it asks the driver for nothing.
    EXPECT_EQ(1u, tableListCalls(1));
    EXPECT_EQ(1u, callCount("DbFetchTableQualifiers"));
}

// The fake lists scripted qualifier trees: each level asks for the tables directly below it.
TEST_F(ExplorerTest, AListedQualifierTreeIsExpandedLevelByLevel) {
    // The level below Zeta. Its length is passed as the 1 in the next line, so the two must be
    // changed together.
    const ZxFakeQualifier inner[] = {{u"Inner", nullptr, 0, nullptr}};
    ASSERT_TRUE(fake_.addQualifier({u"Zeta", u"last", 1, inner}));
    // Added after Zeta but expected before it, which shows the sorting.
    ASSERT_TRUE(fake_.addQualifier({u"Alpha", u"first", 0, nullptr}));
    addFakeTable(u"Top2");
    addQualifiedTable(u"InZeta", {u"Zeta"});
    // Added after "Top2" and expected after it: unlike the qualifiers, tables are not sorted.
    addFakeTable(u"Top1");
    addQualifiedTable(u"InAlpha", {u"Alpha"});
    // "Deeper" is not in the scripted qualifier tree. The table therefore has no level of its own
    // and must turn up directly under Alpha.
    addQualifiedTable(u"BelowAlpha", {u"Alpha", u"Deeper"});
    addQualifiedTable(u"InInner", {u"Zeta", u"Inner"});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEExplorer> explorer = newExplorer();
    Node node = connectionNodeOf(explorer);
    ASSERT_TRUE(node);

    EXPECT_EQ((std::vector<std::string>{"Q:Alpha", "Q:Zeta", "T:Top2", "T:Top1"}),
              childLabels(node))
        << "qualifiers by name, then the tables at the top in the driver's order";
    EXPECT_EQ(u"first", textOf<IQEExplorerNode>(childNamed(node, "Q:Alpha"),
                                                &IQEExplorerNode::get_Description));
    EXPECT_EQ(1u, callCount("DbFetchTableQualifiers"));
    EXPECT_EQ(1u, tableListCalls(1));

    // A level with a level below it but no tables asks for its own tables on first use, and
    // only for them.
    Node zeta = childNamed(node, "Q:Zeta");
    // Inner is known from the first qualifier list, so opening Zeta costs one more table list and
    // no further qualifier call. "InInner" lies one level deeper and is not shown here.
    EXPECT_EQ((std::vector<std::string>{"Q:Inner", "T:InZeta"}), childLabels(zeta));
    EXPECT_EQ(1u, callCount("DbFetchTableQualifiers"));
    EXPECT_EQ(2u, tableListCalls(1));
    // The latest request must carry the direct-only flag, or tables of Inner would be listed in
    // Zeta too.
    const auto lastList = fake_.callsTo("DbFetchTableList").back();
    EXPECT_EQ(1u, lastList.arg1);
    // On a Qualifier node a refresh succeeds but discards nothing, which is why the count of table
    // lists stays at 2.
    ASSERT_EQ(S_OK, zeta->RefreshChildNodes());
    EXPECT_EQ((std::vector<std::string>{"Q:Inner", "T:InZeta"}), childLabels(zeta))
        << "a qualifier keeps its children";
    EXPECT_EQ(2u, tableListCalls(1));

    // A level without levels below asks for qualifiers under it, then for every table below.
    EXPECT_EQ((std::vector<std::string>{"T:InAlpha", "T:BelowAlpha"}),
              childLabels(childNamed(node, "Q:Alpha")));
    EXPECT_EQ((std::vector<std::string>{"T:InInner"}), childLabels(childNamed(zeta, "Q:Inner")));
    // One call for the top, one for Alpha and one for Inner. Zeta needed none, as its level below
    // was already known.
    EXPECT_EQ(3u, callCount("DbFetchTableQualifiers"));
    // Alpha and Inner turned out to have no levels below, so each asked once for all the tables
    // under it.
    EXPECT_EQ(2u, tableListCalls(0));
    // The fake keeps account of what it handed out. Nothing may be outstanding, so each qualifier
    // list and table list was given back.
    const ZxFakeStats stats = fake_.stats();
    EXPECT_EQ(0u, stats.violations) << testing::PrintToString(fake_.violations());
    EXPECT_EQ(0u, stats.outstandingByKind[ZxFakeKind_TableQualifiers]);
    EXPECT_EQ(0u, stats.outstandingByKind[ZxFakeKind_TableList]);
}

TEST_F(ExplorerTest, ADriverErrorLeavesTheNodeWithoutChildrenUntilTheNextTry) {
    addFakeTable(u"Orders");
    CComPtr<IQEConnection> connection = openFake();
    // The entry point's next call fails with a driver error.
    static const ZxFakeError chain[] = {{917, u"list failed", 42}};
    // Scripts one failing call: with times set to 1, the call after it is answered normally again.
    // The error count must match the length of the chain.
    const auto failOnce = [&](const char* entryPoint) {
        ZxFakeRule failing = FakeDriver::rule(entryPoint);
        failing.times = 1;
        failing.actions = ZxFake_Result;
        failing.result = 917;
        failing.nErrors = 1;
        failing.errors = chain;
        return fake_.addRule(failing);
    };
    ASSERT_TRUE(failOnce("DbFetchTableList"));
    CComPtr<IQEExplorer> explorer = newExplorer();
    Node node = connectionNodeOf(explorer);
    ASSERT_TRUE(node);
    // The node is asked directly here, because childrenOf would record the expected failure as a
    // failed test.
    CComPtr<IQEExplorerNodes> nodes;
    EXPECT_TRUE(FAILED(node->get_ChildNodes(VARIANT_TRUE, &nodes)));
    EXPECT_EQ(nullptr, nodes.p);
    EXPECT_EQ(u"list failed", takeRaised().message);
    // No refresh is needed in between: a failed build is not kept, so the next request starts
    // again and succeeds.
    EXPECT_EQ((std::vector<std::string>{"T:Orders"}), childLabels(node));
    EXPECT_EQ(2u, callCount("DbFetchTableList"));
    EXPECT_EQ(2u, callCount("DbFetchTableQualifiers")) << "the whole build runs again";

    // A failing qualifier list is raised the same way.
    fake_.reset();
    addFakeTable(u"Orders");
    ASSERT_TRUE(failOnce("DbFetchTableQualifiers"));
    // The children have been built by now, so they must be dropped first; otherwise the scripted
    // failure would not be reached.
    ASSERT_EQ(S_OK, node->RefreshChildNodes());
    EXPECT_TRUE(FAILED(node->get_ChildNodes(VARIANT_TRUE, &nodes)));
    EXPECT_EQ(u"list failed", takeRaised().message);
    // The qualifiers are asked for before the tables, so a failure there ends the build before any
    // table list is requested.
    EXPECT_EQ(0u, callCount("DbFetchTableList"));
    EXPECT_EQ((std::vector<std::string>{"T:Orders"}), childLabels(node));
}

TEST_F(ExplorerTest, FindNodeLooksBelowTheCurrentConnections) {
    addFakeTable(u"Orders");
    // Opened first, so its node comes first and the SQLite connection's node is at index 1. A
    // search for a table also meets this connection before the right one.
    CComPtr<IQEConnection> fakeConnection = openFake();
    CComPtr<IQEConnection> connection = openSqlite();
    // A second connection to the same sample database. Its tables have the same names but are
    // other objects.
    CComPtr<IQEConnection> hidden = openSqlite();
    ASSERT_EQ(S_OK, hidden->put_Hidden(VARIANT_TRUE));
    CComPtr<IQEExplorer> explorer = newExplorer();

    Node found;
    ASSERT_EQ(S_OK, explorer->FindNode(CComVariant(connection.p), &found));
    EXPECT_EQ(childrenOf(currentOf(explorer))[1].p, found.p);
    EXPECT_EQ(0u, callCount("DbFetchTableList")) << "connections are found without expanding";

    // Taken from the connection itself, so the node that is found must carry this very object.
    CComPtr<IQETable> orders = tableOf(connection, u"orders");
    found = nullptr;
    ASSERT_EQ(S_OK, explorer->FindNode(CComVariant(orders.p), &found))
        << utf8Of(takeRaised().message);
    EXPECT_EQ("T:orders", labelOf(found));
    CComPtr<IQETable> ofNode;
    ASSERT_EQ(S_OK, found->get_table(&ofNode));
    EXPECT_EQ(orders.p, ofNode.p);

    // A table of a connection that is not listed is not found, after every connection was
    // expanded.
    found = nullptr;
    // The listed connection has a table called "orders" too. Failing here shows that the search
    // compares objects and not names.
    EXPECT_EQ(E_FAIL, explorer->FindNode(CComVariant(tableOf(hidden, u"orders").p), &found));
    EXPECT_EQ(nullptr, found.p);
    EXPECT_EQ(E_FAIL, takeRaised().code);
    // The fake's node was expanded once for both searches; the second one used the children
    // already built.
    EXPECT_EQ(1u, callCount("DbFetchTableList"));

    struct Case {
        const char* what;
        CComVariant value;
        HRESULT expected;
    };
    // Filled in by hand to get a variant that has an object type but a null pointer. It is
    // answered with E_POINTER, apart from values of a wrong type, which give E_FAIL.
    CComVariant nullObject;
    nullObject.vt = VT_UNKNOWN;
    nullObject.punkVal = nullptr;
    const Case cases[] = {{"a number", CComVariant(int32_t(3)), E_FAIL},
                          {"nothing", CComVariant(), E_FAIL},
                          {"a null object", nullObject, E_POINTER},
                          {"another object", CComVariant(session_.p), E_FAIL}};
    for (const Case& c : cases) {
        found = nullptr;
        EXPECT_EQ(c.expected, explorer->FindNode(c.value, &found)) << c.what;
        EXPECT_EQ(c.expected, takeRaised().code) << c.what;
    }
    // The connection could be found, so the null out pointer is the cause of the error.
    EXPECT_EQ(E_POINTER, explorer->FindNode(CComVariant(connection.p), nullptr));
    takeRaised();
}

TEST_F(ExplorerTest, NodesAnswerWhatTheyHaveNot) {
    CComPtr<IQEExplorer> explorer = newExplorer();
    Node root = rootOf(explorer);
    CComPtr<IQEConnection> connection;
    // Asking a node for a connection it does not have is an error, whereas a missing module name,
    // just below, is a success with a null text.
    EXPECT_EQ(E_FAIL, root->get_Connection(&connection));
    EXPECT_EQ(E_FAIL, takeRaised().code);
    // An address that is not a text, so the check that follows proves the getter writes null
    // instead of leaving the variable alone.
    BSTR module = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, root->get_DatabaseDLL(&module));
    EXPECT_EQ(nullptr, module);
    EXPECT_EQ(S_OK, root->RefreshChildNodes()) << "nothing built yet";
    EXPECT_EQ(E_POINTER, root->get_ChildNodes(VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, root->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, explorer->get_RootNode(nullptr));
    EXPECT_EQ(E_POINTER, explorer->get_CurrentConnections(nullptr));
    takeRaised();
    // With no connection open the node still gives a collection, an empty one.
    EXPECT_TRUE(childrenOf(currentOf(explorer)).empty());
}

// A Root refresh deletes the DatabaseType nodes; each gives back the registrations it took on
// the shared Connection nodes, so a connection the client closes and releases goes.
TEST_F(ExplorerTest, ARootRefreshLeavesNoConnectionAlive) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEExplorer> explorer = newExplorer();
    {
        // The node pointers live in this inner block, so afterwards nothing in the test keeps a
        // node alive.
        Node root = rootOf(explorer);
        Node sqlite = childNamed(root, "SQLite");
        ASSERT_TRUE(sqlite);
        // Expanding the node is what makes it take the shared Connection node; without this step
        // the refresh would have nothing to give back.
        ASSERT_EQ(1u, childrenOf(sqlite).size());
        // Released before the refresh, as a node held by a client stays usable and would not be
        // deleted.
        sqlite = nullptr;
        ASSERT_EQ(S_OK, root->RefreshChildNodes());
    }
    // The connection is still open and held by the client, so it must have survived the refresh.
    ASSERT_EQ(1u, owner()->getConnections().size());
    ASSERT_EQ(S_OK, connection->Close());
    // This was the client's last reference. The session's list becomes empty only if no node still
    // holds the connection.
    connection = nullptr;
    EXPECT_TRUE(owner()->getConnections().empty()) << "the connection is gone";
    // The explorer is alive all the while, so the connection did not go merely because the tree
    // was destroyed.
    EXPECT_EQ(1u, owner()->getExplorers().size());
    EXPECT_TRUE(childrenOf(currentOf(explorer)).empty());
}

// A Connection node that a rebuilt list deletes gives back its Table nodes, which hold the
// connection's tables: a connection the client closes and releases goes.
TEST_F(ExplorerTest, AClosedConnectionsExpandedNodeLeavesNothingBehind) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEExplorer> explorer = newExplorer();
    // Expands the Connection node so that it has Table nodes. The returned pointers are temporary
    // and gone after this statement, leaving the nodes to the tree.
    ASSERT_FALSE(childrenOf(connectionNodeOf(explorer)).empty());
    // Closing makes the explorer rebuild its list, and that drops the expanded node.
    ASSERT_EQ(S_OK, connection->Close());
    connection = nullptr;
    EXPECT_TRUE(owner()->getConnections().empty()) << "the connection is gone";
}

// A client that keeps a node of an explorer it released keeps the tree usable; a connection
// the tree holds goes with it.
TEST_F(ExplorerTest, ANodeKeepsItsExplorer) {
    CComPtr<IQEConnection> connection = openSqlite();
    Node table;
    {
        CComPtr<IQEExplorer> explorer = newExplorer();
        // Copies one Table node out of the tree; at() throws on an empty list instead of reading
        // past its end. When the block ends, this node is the client's one link to the explorer.
        table = childrenOf(connectionNodeOf(explorer)).at(0);
    }
    EXPECT_EQ(1u, owner()->getExplorers().size());
    EXPECT_EQ(QEExplorerNode_Table, typeOf(table));
    // The client gives up the connection without closing it, so the tree is now what keeps it
    // alive.
    connection = nullptr;
    EXPECT_EQ(1u, owner()->getConnections().size()) << "held by the tree";
    // The last outside reference into the tree. Releasing it must take down the explorer first
    // and, with its nodes, the connection as well.
    table = nullptr;
    EXPECT_TRUE(owner()->getExplorers().empty());
    EXPECT_TRUE(owner()->getConnections().empty());
}

} // namespace
