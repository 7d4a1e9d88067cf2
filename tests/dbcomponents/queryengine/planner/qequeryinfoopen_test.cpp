// Opening a query info: OpenRowset and OpenRowsetWithBindingInfo on the SQLite sample database
// (one connection, and two connections to it, which plan to a tree of driver rowsets) and on the
// fake driver for the failures; the rowset tree built from plan nodes made by hand; and the tables
// a plan uses.
#include "openrowsettesting.h"

#include "comidentity.h"
#include "qecompositerowset.h"
#include "qequerynode.h"
#include "qerowset.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeclientbindinginfo.h"
#include "iqelink.h"
#include "iqelinknode.h"
#include "iqelinks.h"
#include "iqerowsethierarchy.h"
#include "iqetables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::Rows;

// Opens query infos and checks what comes out: the class and tree of the rowsets, their rows and
// position, the options on their nodes, and the driver calls made. An open plans the query, builds
// a rowset for each plan node, applies client bindings to the root and then moves it to its first
// record, which is when the driver runs the query. QueryOpenTest compares with rows read by plain
// SQL from the sample database. FakeQueryOpenTest scripts driver results and counts calls, and the
// binding and tree fixtures build on it.
constexpr HRESULT kNothingToOpen = ZX_HR(0x80049002u);

// Holds one open connection to the sample database. A second one, other_, stays null until
// customersWithOrders needs it, so tests on one connection never open it.
class QueryOpenTest : public OpenRowsetTest {
protected:
    void SetUp() override {
        OpenRowsetTest::SetUp();
        sample_ = openSqlite();
    }
    void TearDown() override {
        // Both connections are let go before the base teardown; other_ may still be null, which is
        // harmless for a smart pointer.
        sample_ = nullptr;
        other_ = nullptr;
        OpenRowsetTest::TearDown();
    }

    // A client's query reading the fields.
    CComPtr<IQEQueryInfo> query(const std::vector<IQEField*>& required) {
        // Fields are added in the order given, which is also the column order the row comparisons
        // rely on. An empty list gives a query with nothing to open.
        CComPtr<IQEQueryInfo> made;
        EXPECT_EQ(S_OK, session_->CreateQueryInfo(&made));
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, made->get_RequiredFields(&fields));
        for (IQEField* field : required)
            EXPECT_EQ(S_OK, fields->Add(field)) << utf8Of(takeRaised().message);
        return made;
    }
    // The link is filled in completely before it is added to the query. An ASSERT that fails here
    // leaves this helper but not the test that called it.
    void link(IQEQueryInfo* query, IQEField* from, IQEField* to, QEJoinTypeEnum joinType) {
        CComPtr<IQELink> made;
        ASSERT_EQ(S_OK, session_->CreateLink(&made));
        ASSERT_EQ(S_OK, made->put_FromField(from));
        ASSERT_EQ(S_OK, made->put_ToField(to));
        ASSERT_EQ(S_OK, made->put_LinkOperator(QEEqualLink));
        ASSERT_EQ(S_OK, made->put_JoinType(joinType));
        CComPtr<IQELinks> links;
        ASSERT_EQ(S_OK, query->get_Links(&links));
        ASSERT_EQ(S_OK, links->Add(made));
    }
    // The customers' id and name on the sample connection.
    CComPtr<IQEQueryInfo> customers() {
        return query(
            {fieldOf(sample_, u"customers", u"id"), fieldOf(sample_, u"customers", u"name")});
    }
    // The customers' names on the sample connection with the ids of their orders on a second
    // connection to the same database.
    CComPtr<IQEQueryInfo> customersWithOrders(QEJoinTypeEnum joinType) {
        // The second connection is opened on the first call and kept, so later calls in the same
        // test, and the fields a test adds itself, use the same pair of connections.
        if (!other_)
            other_ = openSqlite();
        CComPtr<IQEQueryInfo> made =
            query({fieldOf(sample_, u"customers", u"name"), fieldOf(other_, u"orders", u"id")});
        // The link's own fields, customers.id and orders.customer_id, are not among the required
        // fields. The plan has to add what it needs to match the rows.
        link(made, fieldOf(sample_, u"customers", u"id"),
             fieldOf(other_, u"orders", u"customer_id"), joinType);
        return made;
    }
    // Expected rows come from SQL run on the sample database file, not from a query info, so the
    // two sides of a comparison do not share the planner.
    static Rows handRows(const char* sql) {
        return sqlitetest::handRows(sql, sqlitetest::samplePath());
    }
    // The copy takes its own reference to the interface, and the local one is released on return,
    // so the caller ends up with exactly one.
    static CComPtr<IQERowsetHierarchy> hierarchyOf(IQERowset* rowset) {
        CComQIPtr<IQERowsetHierarchy> hierarchy(rowset);
        EXPECT_TRUE(hierarchy);
        return CComPtr<IQERowsetHierarchy>(hierarchy.p);
    }

    CComPtr<IQEConnection> sample_;
    CComPtr<IQEConnection> other_;
};

// ---- The tables a plan uses ------------------------------------------------------------------

TEST_F(QueryOpenTest, TheUsedTablesOfAOneTableQueryAreThatTable) {
    CComPtr<IQEQueryInfo> made = customers();
    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, made->CalculateUsedTables(&tables)) << utf8Of(takeRaised().message);
    LONG count = 0;
    ASSERT_EQ(S_OK, tables->get_Count(&count));
    ASSERT_EQ(1, count);
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(0)), &table));
    // The tables are compared by COM identity, not by pointer value, because one object may give
    // out different pointers for different interfaces.
    EXPECT_TRUE(IsSameObject(table, tableOf(sample_, u"customers")));
}

TEST_F(QueryOpenTest, TheUsedTablesOfAPlanOverTwoConnectionsComeRootFirstEachOnce) {
    // Customers is the root of the plan and orders its child, which gives the order checked below.
    CComPtr<IQEQueryInfo> made = customersWithOrders(QEInnerJoin);
    // A second field of each table adds no table.
    CComPtr<IQEFields> fields;
    ASSERT_EQ(S_OK, made->get_RequiredFields(&fields));
    // With these two the query reads four fields from two tables, and the count must still be 2.
    ASSERT_EQ(S_OK, fields->Add(fieldOf(sample_, u"customers", u"city")));
    ASSERT_EQ(S_OK, fields->Add(fieldOf(other_, u"orders", u"amount")));
    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, made->CalculateUsedTables(&tables)) << utf8Of(takeRaised().message);
    LONG count = 0;
    ASSERT_EQ(S_OK, tables->get_Count(&count));
    ASSERT_EQ(2, count);
    CComPtr<IQETable> first, second;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(0)), &first));
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(int32_t(1)), &second));
    EXPECT_TRUE(IsSameObject(first, tableOf(sample_, u"customers")));
    EXPECT_TRUE(IsSameObject(second, tableOf(other_, u"orders")));
    // The query is left as it was: it still opens.
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &rowset))
        << utf8Of(takeRaised().message);
}

// ---- Nothing to open -------------------------------------------------------------------------

TEST_F(QueryOpenTest, AQueryWithoutFieldsTablesOrLinksHasNothingToOpen) {
    CComPtr<IQEQueryInfo> empty = query({});
    // The output starts as a pointer that is not null and is not used as a rowset. The check for
    // null afterwards then proves that the failing call cleared it; a variable starting as null
    // would prove nothing. Other failure tests here do the same.
    IQERowset* rowset = reinterpret_cast<IQERowset*>(empty.p);
    EXPECT_EQ(kNothingToOpen, empty->OpenRowset(QEOpenRowset_Default, &rowset));
    EXPECT_EQ(nullptr, rowset);
    Raised raised = takeRaised();
    EXPECT_EQ(kNothingToOpen, raised.code);
    EXPECT_EQ(u"", raised.message);
    rowset = reinterpret_cast<IQERowset*>(empty.p);
    // The second entry point, with an empty variant for no bindings and a composite asked for,
    // must fail in the same way.
    EXPECT_EQ(kNothingToOpen, empty->OpenRowsetWithBindingInfo(
                                  CComVariant(), QEOpenRowset_CreateComposite, &rowset));
    EXPECT_EQ(nullptr, rowset);
    EXPECT_EQ(kNothingToOpen, takeRaised().code);
    // No plan root: no tables either.
    IQETables* tables = reinterpret_cast<IQETables*>(empty.p);
    // The used tables fail with E_FAIL here, not with the code the open gives.
    EXPECT_EQ(E_FAIL, empty->CalculateUsedTables(&tables));
    EXPECT_EQ(nullptr, tables);
    EXPECT_EQ(E_FAIL, takeRaised().code);
}

// ---- One driver rowset -----------------------------------------------------------------------

TEST_F(QueryOpenTest, AOneTableQueryOpensTheDriverRowsetItselfAlsoWhenACompositeIsAsked) {
    // Both options must give the same result: with one plan node there is nothing to compose, so
    // the driver rowset is returned even when a composite is asked for.
    for (const QEOpenRowsetOptionEnum options :
         {QEOpenRowset_Default, QEOpenRowset_CreateComposite}) {
        SCOPED_TRACE(int(options));
        CComPtr<IQEQueryInfo> made = customers();
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, made->OpenRowset(options, &rowset)) << utf8Of(takeRaised().message);
        ASSERT_TRUE(rowset);
        ASSERT_NE(nullptr, dynamic_cast<CQERowset*>(rowset.p));
        EXPECT_TRUE(childrenOf(rowset).empty());
        // Moved to its first record already.
        EXPECT_EQ(1, dynamic_cast<CQERowset*>(rowset.p)->getPosition());
        const Rows expected = handRows("SELECT id, name FROM customers ORDER BY id");
        // The current row is compared before allRows walks through the rowset and moves it.
        EXPECT_EQ(expected.front(), currentRow(rowset));
        EXPECT_EQ(expected, allRows(rowset));
    }
}

TEST_F(QueryOpenTest, AnEmptyResultOpensAndLeavesTheRowsetWithoutARecord) {
    CComPtr<IQEQueryInfo> made = customers();
    // No customer has an id above this value, so the selection id > 100000 leaves no rows.
    CComVariant none(int32_t(100000));
    ASSERT_EQ(S_OK, made->put_RangeInfo(
                        range(fieldOf(sample_, u"customers", u"id"), QESelectIfGreaterThan, none)));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &rowset))
        << utf8Of(takeRaised().message);
    ASSERT_TRUE(rowset);
    VARIANT_BOOL eof = VARIANT_FALSE;
    // The open's first move finds no record. That is not a failure: the open returns S_OK and the
    // rowset stands at its end.
    EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
    EXPECT_EQ(VARIANT_TRUE, eof);
    EXPECT_TRUE(allRows(rowset).empty());
}

TEST_F(QueryOpenTest, EachOpenPlansAgainAndGivesANewRowset) {
    CComPtr<IQEQueryInfo> made = customers();
    CComPtr<IQERowset> first, second;
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &first));
    // Moves the first rowset on to record 2 before the second open. If the two shared a position,
    // the checks for 2 and 1 below would fail.
    ASSERT_EQ(S_OK, first->MoveNext());
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &second));
    EXPECT_NE(first.p, second.p);
    // Each reads the query info of a plan node of its own.
    EXPECT_NE(nodeQueryOf(first), nodeQueryOf(second));
    // The rowset reads a query info made for its plan node, not the client's own, so planning
    // again does not disturb a rowset that is still open.
    EXPECT_NE(static_cast<CQEQueryInfo*>(made.p), nodeQueryOf(first));
    // Positions are their own.
    EXPECT_EQ(2, dynamic_cast<CQERowset*>(first.p)->getPosition());
    EXPECT_EQ(1, dynamic_cast<CQERowset*>(second.p)->getPosition());
    const Rows expected = handRows("SELECT id, name FROM customers ORDER BY id");
    // The first rowset stands on its second record and still gives the full list, so allRows
    // starts from the first record wherever the rowset is.
    EXPECT_EQ(expected, allRows(first));
    EXPECT_EQ(expected, allRows(second));
}

// The open options reach the query infos of every node; the case flag stays on the client's
// query until the next open.
struct OptionsCase {
    const char* name;
    // The bits passed to OpenRowset. The flags after it are what each node should then show,
    // except asynchronous, which is expected with one connection only.
    uint32_t options;
    bool scrollable;
    bool bookmarks;
    bool caseSensitive;
    bool asynchronous;
};

TEST_F(QueryOpenTest, TheOptionsReachEveryNodeAndTheCaseFlagStaysOnTheQuery) {
    // The last case combines bits: 1 + 64 + 128 + 256 = 449, and it expects the four flags
    // together. The single cases show that a bit sets its own flag and leaves the other three off.
    const OptionsCase cases[] = {
        {"none", 0, false, false, false, false},
        {"asynchronous", QEOpenRowset_Asynchronous, false, false, false, true},
        {"scrollable", QEOpenRowset_ScrollableCursorRequired, true, false, false, false},
        {"bookmarks", QEOpenRowset_BookmarksRequired, false, true, false, false},
        {"case sensitive", QEOpenRowset_CaseSensitiveStringData, false, false, true, false},
        {"all", 1u | 64u | 128u | 256u, true, true, true, true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool twoConnections : {false, true}) {
            SCOPED_TRACE(twoConnections ? "two connections" : "one connection");
            // A new query for each round, because the case flag stays on the query and would
            // otherwise carry over from the round before.
            CComPtr<IQEQueryInfo> made =
                twoConnections ? customersWithOrders(QELeftOuterJoin) : customers();
            CComPtr<IQERowset> rowset;
            ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowsetOptionEnum(c.options), &rowset))
                << utf8Of(takeRaised().message);
            EXPECT_EQ(c.caseSensitive, static_cast<CQEQueryInfo*>(made.p)->isCaseSensitive());
            // The root comes first, then its direct children. One level is enough: two connections
            // give one child, so the list has 2 entries, and 1 for a single connection.
            std::vector<CComPtr<IQERowset>> rowsets{rowset};
            for (IQERowset* child : childrenOf(rowset))
                rowsets.emplace_back(child);
            ASSERT_EQ(twoConnections ? 2u : 1u, rowsets.size());
            for (size_t i = 0; i < rowsets.size(); ++i) {
                CQEQueryInfo* node = nodeQueryOf(rowsets[i]);
                ASSERT_TRUE(node);
                const DbQueryOptions& block = node->getDbQueryOptions(false);
                EXPECT_EQ(c.scrollable ? 1 : 0, block.scrollable) << i;
                EXPECT_EQ(c.bookmarks ? 1 : 0, block.useBookmarks) << i;
                EXPECT_EQ(c.caseSensitive, node->isCaseSensitive()) << i;
                // Only the root of a plan of one node runs asynchronously.
                EXPECT_EQ(c.asynchronous && !twoConnections ? 1 : 0, block.asynchronous) << i;
            }
        }
    }
}

// ---- A tree of driver rowsets ----------------------------------------------------------------

TEST_F(QueryOpenTest, TwoConnectionsOpenTheRootDriverRowsetWithOneAttachedChild) {
    // The join type must not change the shape of the tree. Both rounds expect a root with one
    // child, and only the child's outer join flag differs.
    for (const QEJoinTypeEnum joinType : {QEInnerJoin, QELeftOuterJoin}) {
        SCOPED_TRACE(int(joinType));
        CComPtr<IQEQueryInfo> made = customersWithOrders(joinType);
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &rowset))
            << utf8Of(takeRaised().message);
        ASSERT_NE(nullptr, dynamic_cast<CQERowset*>(rowset.p));
        const std::vector<CComPtr<IQERowset>> children = childrenOf(rowset);
        ASSERT_EQ(1u, children.size());
        ASSERT_NE(nullptr, dynamic_cast<CQERowset*>(children[0].p));
        EXPECT_TRUE(childrenOf(children[0]).empty());
        CComPtr<IQERowset> parent;
        // The tree is checked from both ends: the root lists the child, and the child names the
        // root as its parent.
        ASSERT_EQ(S_OK, children[0]->get_ParentRowset(&parent));
        EXPECT_TRUE(IsSameObject(parent, rowset));
        CComPtr<IQERowsetHierarchy> child = hierarchyOf(children[0]);
        CComPtr<IQELinkNode> links;
        EXPECT_EQ(S_OK, child->get_ParentRowsetLinks(&links));
        EXPECT_TRUE(links);
        // Starts as the opposite of what the inner join expects, so a getter that returned S_OK
        // without writing would be caught in that round. The lookup order below starts from a
        // different value for the same reason.
        VARIANT_BOOL outer = VARIANT_TRUE;
        EXPECT_EQ(S_OK, child->get_DoOuterJoinWithParent(&outer));
        EXPECT_EQ(joinType == QELeftOuterJoin ? VARIANT_TRUE : VARIANT_FALSE, outer);
        QEChildLookupOrderEnum order = QEChildLookup_OneAtATime;
        EXPECT_EQ(S_OK, hierarchyOf(rowset)->get_ChildLookupOrder(&order));
        EXPECT_EQ(QEChildLookup_AllCombinations, order);
        // The root reads the customers with their link field, moved to the first.
        EXPECT_EQ(handRows("SELECT name, id FROM customers ORDER BY id").front(),
                  currentRow(rowset));
    }
}

TEST_F(QueryOpenTest, TwoConnectionsAskedForACompositeOpenACompositeOverTheTree) {
    CComPtr<IQEQueryInfo> made = customersWithOrders(QEInnerJoin);
    // A raw pointer, because it starts with a marker this variable holds no reference to. A smart
    // pointer holding it would release the query once too often.
    IQERowset* rowset = reinterpret_cast<IQERowset*>(made.p);
    const HRESULT hr = made->OpenRowset(QEOpenRowset_CreateComposite, &rowset);
    ASSERT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
    CComPtr<IQERowset> held;
    // Attach takes over the reference the open returned without adding another. It comes after the
    // ASSERT, so the marker is never attached.
    held.Attach(rowset);
    // The same option gave a plain driver rowset for a single table. With two nodes the result is
    // the composite and not the root driver rowset.
    EXPECT_NE(nullptr, dynamic_cast<CQECompositeRowset*>(rowset));
    EXPECT_EQ(nullptr, dynamic_cast<CQERowset*>(rowset));
}

TEST_F(QueryOpenTest, TheClientsQueryKeepsTheLinksOfEveryOpen) {
    CComPtr<IQEQueryInfo> made = customersWithOrders(QEInnerJoin);
    CComPtr<IQELinkNode> firstLink;
    {
        // The inner scope releases the rowset and its child at its end, so that just the link node
        // outlives them.
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &rowset));
        ASSERT_EQ(S_OK, hierarchyOf(childrenOf(rowset).at(0))->get_ParentRowsetLinks(&firstLink));
    }
    // The rowsets and the plan are gone: the query's reference and ours are left.
    IUnknown* raw = firstLink.p;
    // The count is 3 with this AddRef: one for the query, one for firstLink and one for the call
    // itself. The Release brings it back to 2. If the query did not keep the link, the numbers
    // would be 2 and 1.
    EXPECT_EQ(3u, raw->AddRef());
    EXPECT_EQ(2u, raw->Release());
    CComPtr<IQERowset> again;
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &again));
    CComPtr<IQELinkNode> secondLink;
    ASSERT_EQ(S_OK, hierarchyOf(childrenOf(again).at(0))->get_ParentRowsetLinks(&secondLink));
    // The second open plans again and makes a link node of its own instead of using the first one.
    EXPECT_FALSE(IsSameObject(firstLink, secondLink));
    again = nullptr;
    // Still 3 and 2 after the second open, so the query has added the new link node and has not
    // dropped the first.
    EXPECT_EQ(3u, raw->AddRef());
    EXPECT_EQ(2u, raw->Release());
}

// ---- Failures on the fake --------------------------------------------------------------------

class FakeQueryOpenTest : public OpenRowsetTest {
protected:
    void SetUp() override {
        OpenRowsetTest::SetUp();
        // The sample table goes into the fake driver before the connection is opened. Its rows, as
        // the tests below read them, are 1 one, 2 two and 3 NULL.
        addSampleFakeTable(fake_);
        fake = openFake();
    }
    void TearDown() override {
        fake = nullptr;
        OpenRowsetTest::TearDown();
    }
    // The connection is a parameter so that the binding fixture can build the same query on its
    // own driver.
    CComPtr<IQEQueryInfo> sampleQuery(IQEConnection* connection) {
        CComPtr<IQEQueryInfo> made;
        EXPECT_EQ(S_OK, session_->CreateQueryInfo(&made));
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, made->get_RequiredFields(&fields));
        EXPECT_EQ(S_OK, fields->Add(fieldOf(connection, u"T", u"Id")));
        EXPECT_EQ(S_OK, fields->Add(fieldOf(connection, u"T", u"Name")));
        return made;
    }
    CComPtr<IQEConnection> fake;
};

TEST_F(FakeQueryOpenTest, AFailingFirstMoveFailsTheOpenAndReleasesTheRowset) {
    CComPtr<IQEQueryInfo> made = sampleQuery(fake);
    // The driver runs the query but fails when a record is read, so the error comes from the
    // open's first move. The one script serves both rounds of the loop.
    scriptResult("DbReadRecord", 1, 0, 917, {{917, u"disk failed", 0}});
    for (const bool withBindings : {false, true}) {
        SCOPED_TRACE(withBindings ? "with binding information" : "without");
        IQERowset* rowset = reinterpret_cast<IQERowset*>(made.p);
        const HRESULT hr =
            withBindings
                ? made->OpenRowsetWithBindingInfo(CComVariant(), QEOpenRowset_Default, &rowset)
                : made->OpenRowset(QEOpenRowset_Default, &rowset);
        EXPECT_TRUE(FAILED(hr));
        // The driver's own message must reach the client in the raised error, not just a failing
        // result.
        EXPECT_NE(std::u16string::npos, takeRaised().message.find(u"disk failed"));
        EXPECT_EQ(nullptr, rowset);
        // The call counts add up over the loop: 1 after the first round, 2 after the second. Equal
        // numbers of executions and closes show that each failed open closed the rowset it had
        // opened.
        const size_t opens = withBindings ? 2u : 1u;
        EXPECT_EQ(opens, callCount("DbExecuteQueryEx"));
        EXPECT_EQ(opens, callCount("DbCloseRowset"));
        EXPECT_EQ(0u, fake_.stats().openRowsets);
    }
}

// A plan of one node opened asynchronously: a driver still running the query when it is asked
// is finished by the open's first move.
TEST_F(FakeQueryOpenTest, AnAsynchronousOpenIsFinishedByItsFirstMove) {
    // The first call answers that the query is still running and the next one succeeds. This makes
    // the two calls counted below: one starts the query, the other finishes it.
    scriptResult("DbExecuteQueryEx", 1, 1, DbErr_StillRunning);
    CComPtr<IQEQueryInfo> made = sampleQuery(fake);
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Asynchronous, &rowset))
        << utf8Of(takeRaised().message);
    EXPECT_EQ(2u, callCount("DbExecuteQueryEx"));
    // The client gets a finished rowset already on its first record, although it asked for an
    // asynchronous open, so it has no waiting to do.
    EXPECT_EQ(QERowsetOpen, stateOf(rowset));
    EXPECT_EQ((std::vector<std::string>{"1", "one"}), currentRow(rowset));
    EXPECT_EQ((Rows{{"1", "one"}, {"2", "two"}, {"3", "NULL"}}), allRows(rowset));
}

TEST_F(FakeQueryOpenTest, AnEmptyTableOpens) {
    // One column and no rows. The table is added before the test opens a connection of its own
    // below.
    addFakeRows(fake_, u"E", {{{u"Id", QEInt32sValue, 4}}, {}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEQueryInfo> made;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&made));
    CComPtr<IQEFields> fields;
    ASSERT_EQ(S_OK, made->get_RequiredFields(&fields));
    ASSERT_EQ(S_OK, fields->Add(fieldOf(connection, u"E", u"Id")));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &rowset))
        << utf8Of(takeRaised().message);
    EXPECT_TRUE(allRows(rowset).empty());
    // The driver rowset stays open while the client holds it: having no records does not close it
    // early.
    EXPECT_EQ(1u, fake_.stats().openRowsets);
}

// The binding information reaches the root before its first move: on a driver that takes client
// buffers the bound column is read into the client's buffer, and an element that is not the
// engine's fails the open.
class BindingQueryOpenTest : public FakeQueryOpenTest {
protected:
    void SetUp() override {
        FakeQueryOpenTest::SetUp();
        // The search path is set before connect, so that the driver's name is looked up in the
        // folder with the special drivers.
        ASSERT_EQ(S_OK, setSessionProperty(session_, u"DLL Search Path",
                                           CComVariant(testDriverFolder() + u"/specialdrivers")));
        // The driver is reset before the table is added, so that the table and the call counts
        // start from a cleared state.
        buffered.reset();
        addSampleFakeTable(buffered);
        connection = connect(u"zxdb_qryfile.dll");
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    }
    void TearDown() override {
        connection = nullptr;
        FakeQueryOpenTest::TearDown();
    }

    // A second fake driver next to fake_, with its own tables and statistics. The tests of this
    // fixture must read the calls and open rowsets from here, since fake_ does not see them.
    FakeDriver buffered = fakeDriver("specialdrivers/zxdb_qryfile.so");
    CComPtr<IQEConnection> connection;
};

TEST_F(BindingQueryOpenTest, TheBindingsReachTheRootBeforeItsFirstMove) {
    CComPtr<IQEQueryInfo> made = sampleQuery(connection);
    // The driver writes into this array through a raw pointer, so it must outlive the rowset.
    // Being declared before it, the array is destroyed after it.
    BYTE nameBuffer[80] = {};
    CComPtr<IQEClientBindingInfo> name;
    // The binding finds its column by name. Name is the second field of the query, hence
    // columns[1] below; Id is left unbound.
    ASSERT_EQ(S_OK, session_->CreateClientBindingInfo(nameBuffer, sizeof nameBuffer,
                                                      CComBSTR(u"Name"), &name));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, made->OpenRowsetWithBindingInfo(arrayOf({name}), QEOpenRowset_Default, &rowset))
        << utf8Of(takeRaised().message);
    const std::vector<CComPtr<IQERowsetColumn>> columns = columnList(rowset);
    ASSERT_EQ(2u, columns.size());
    VARIANT_BOOL usesBuffer = VARIANT_FALSE;
    EXPECT_EQ(S_OK, columns[1]->get_UsingClientBindingInfo(&usesBuffer));
    EXPECT_EQ(VARIANT_TRUE, usesBuffer);
    // Reading through the client's buffer gives the same values as reading without one, the NULL
    // in row 3 included.
    EXPECT_EQ((Rows{{"1", "one"}, {"2", "two"}, {"3", "NULL"}}), allRows(rowset));

    // Opened without them, no column uses a buffer.
    CComPtr<IQERowset> plain;
    // The same query is opened again while the bound rowset is still alive. The bindings belong to
    // one open and are not kept on the query. usesBuffer is still VARIANT_TRUE at this point, so
    // the getter has to write the VARIANT_FALSE.
    ASSERT_EQ(S_OK, made->OpenRowset(QEOpenRowset_Default, &plain));
    EXPECT_EQ(S_OK, columnList(plain)[1]->get_UsingClientBindingInfo(&usesBuffer));
    EXPECT_EQ(VARIANT_FALSE, usesBuffer);
}

TEST_F(BindingQueryOpenTest, AFailureOfTheBindingsFailsTheOpen) {
    CComPtr<IQEQueryInfo> made = sampleQuery(connection);
    CComPtr<IQEQueryInfo> stranger;
    // A valid COM object of the wrong kind: it fits into the array but is no binding information.
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&stranger));
    IQERowset* rowset = reinterpret_cast<IQERowset*>(made.p);
    EXPECT_EQ(E_UNEXPECTED,
              made->OpenRowsetWithBindingInfo(arrayOf({stranger}), QEOpenRowset_Default, &rowset));
    takeRaised();
    EXPECT_EQ(nullptr, rowset);
    // The bindings are applied before the first move, so the driver is never asked to run the
    // query, and no rowset is left open in it.
    EXPECT_EQ(0u, buffered.callsTo("DbExecuteQueryEx").size());
    EXPECT_EQ(0u, buffered.stats().openRowsets);
}

// ---- The rowset tree of plan nodes made by hand --------------------------------------------

class RowsetTreeTest : public FakeQueryOpenTest {
protected:
    // Makes a plan node that reads T.Id, as the planner would hand it over. With the default join
    // type of -1 the join with the parent is left unset, which suits a root. With a null
    // connection the node gets neither table nor field, which ABadNodeFailsTheWholeTree uses.
    std::unique_ptr<CQEQueryNode> node(IQEConnection* connection, int32_t joinType = -1) {
        auto made = std::make_unique<CQEQueryNode>();
        EXPECT_EQ(S_OK, made->init(owner()));
        made->setConnection(connection);
        if (connection) {
            CComPtr<IQETable> table = tableOf(connection, u"T");
            EXPECT_EQ(S_OK, made->addTable(table));
            // The query type is derived from the node's tables, so the table has to be added
            // first.
            made->setQueryTypeFromTables();
            EXPECT_EQ(S_OK, made->addFields(fieldOf(connection, u"T", u"Id")));
        }
        if (joinType >= 0)
            made->setJoinTypeWithParent(joinType);
        // Each node gets a link node of its own, so a child rowset that received another child's
        // link would be noticed.
        CComPtr<IQELinkNode> link;
        EXPECT_EQ(S_OK, session_->CreateLinkNode(&link));
        made->setParentLink(link);
        return made;
    }
    // Calls buildRowsetTree on the client query and passes that same query as its last argument,
    // with an empty variant for no bindings. A test that needs a null last argument must call
    // buildRowsetTree itself.
    HRESULT build(CQEQueryNode* root, IQERowset** rowset, IQEQueryInfo* client) {
        return static_cast<CQEQueryInfo*>(client)->buildRowsetTree(
            root, rowset, owner(), CComVariant(),
            client ? static_cast<CQEQueryInfo*>(client) : nullptr);
    }
};

TEST_F(RowsetTreeTest, EveryChildNodeIsAttachedInOrderWithItsLinkAndJoin) {
    auto root = node(fake);
    // The plan's series join should come out as the lookup order OneAtATime. The tree over two
    // connections above gives AllCombinations.
    root->setChildLookupOrder(QESeriesJoin);
    // release() gives up the smart pointer because addChildNode passes the node to the root. The
    // raw pointers stay good for the comparisons below as long as root lives.
    CQEQueryNode* inner = node(fake, QEInnerJoin).release();
    CQEQueryNode* outer = node(fake, QELeftOuterJoin).release();
    ASSERT_EQ(S_OK, root->addChildNode(inner));
    ASSERT_EQ(S_OK, root->addChildNode(outer));
    CComPtr<IQEQueryInfo> client;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&client));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, build(root.get(), &rowset, client)) << utf8Of(takeRaised().message);
    EXPECT_EQ(root->getQueryInfo(), nodeQueryOf(rowset));
    // Starts as the other lookup order, so the check fails if the getter writes nothing.
    QEChildLookupOrderEnum order = QEChildLookup_AllCombinations;
    EXPECT_EQ(S_OK, CComQIPtr<IQERowsetHierarchy>(rowset)->get_ChildLookupOrder(&order));
    EXPECT_EQ(QEChildLookup_OneAtATime, order);
    const std::vector<CComPtr<IQERowset>> children = childrenOf(rowset);
    ASSERT_EQ(2u, children.size());
    // The nodes in the order they were added. Comparing by index proves that the children of the
    // rowset keep that order.
    const CQEQueryNode* nodes[] = {inner, outer};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->getQueryInfo(), nodeQueryOf(children[i]));
        CComQIPtr<IQERowsetHierarchy> child(children[i]);
        CComPtr<IQELinkNode> link;
        EXPECT_EQ(S_OK, child->get_ParentRowsetLinks(&link));
        // The rowset must hold the node's own link object, not a copy with the same content.
        EXPECT_TRUE(IsSameObject(link, nodes[i]->getParentLink()));
        VARIANT_BOOL outerJoin = VARIANT_FALSE;
        EXPECT_EQ(S_OK, child->get_DoOuterJoinWithParent(&outerJoin));
        // Index 1 is the node made with QELeftOuterJoin, index 0 the one with QEInnerJoin.
        EXPECT_EQ(i == 1 ? VARIANT_TRUE : VARIANT_FALSE, outerJoin);
    }
    // Nothing is executed yet.
    EXPECT_EQ(0u, callCount("DbExecuteQueryEx"));
}

TEST_F(RowsetTreeTest, ABadNodeFailsTheWholeTree) {
    CComPtr<IQEQueryInfo> client;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&client));
    CComPtr<IQERowset> rowset;
    // The first of three required pointers, each left out in turn: here the root node, then the
    // client query, then the output.
    EXPECT_EQ(E_POINTER, build(nullptr, &rowset, client));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    auto root = node(fake);
    // Called directly because build would pass the client along. The root is good here, so the
    // null client is the one reason to fail.
    EXPECT_EQ(E_POINTER, static_cast<CQEQueryInfo*>(client.p)->buildRowsetTree(
                             root.get(), &rowset, owner(), CComVariant(), nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    EXPECT_EQ(E_POINTER, build(root.get(), nullptr, client));
    takeRaised();

    // A node without a connection, after a good child: nothing is handed out.
    ASSERT_EQ(S_OK, root->addChildNode(node(fake, QEInnerJoin).release()));
    // By the time this child fails, the root and the first child are good. The build must still
    // return null and not a tree that is partly filled.
    ASSERT_EQ(S_OK, root->addChildNode(node(nullptr, QEInnerJoin).release()));
    IQERowset* out = reinterpret_cast<IQERowset*>(client.p);
    EXPECT_EQ(E_UNEXPECTED, build(root.get(), &out, client));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);
    EXPECT_EQ(nullptr, out);

    // A rowset table whose rowset cannot be opened: its failure is returned.
    auto rowsetNode = std::make_unique<CQEQueryNode>();
    ASSERT_EQ(S_OK, rowsetNode->init(owner()));
    // The table is declared as a rowset table before a new connection is opened, and the node
    // takes its table from that connection.
    addFakeTable(u"R", {{u"Id", QEInt32sValue}}, {}, QETableType_RowsetTable);
    CComPtr<IQEConnection> withRowsetTable = openFake();
    rowsetNode->setConnection(withRowsetTable);
    ASSERT_EQ(S_OK, rowsetNode->addTable(tableOf(withRowsetTable, u"R")));
    // Makes sure the node really counts as using a rowset table; otherwise the E_FAIL below could
    // come from somewhere else.
    ASSERT_TRUE(rowsetNode->usingRowsetTable());
    out = reinterpret_cast<IQERowset*>(client.p);
    EXPECT_EQ(E_FAIL, build(rowsetNode.get(), &out, client));
    takeRaised();
    EXPECT_EQ(nullptr, out);
}

} // namespace
