// Child lookups of driver rowsets in hierarchies built by hand: the selection a child makes of
// its link to the parent, the batch agreement, batch lookups of several sizes against lookups
// one parent record at a time and against the rows expected, and the lookup cache.
#include "driverrowsettesting.h"

#include "comidentity.h"
#include "configkeys.h"
#include "registryvalues.h"

#include "iqerowsethierarchy.h"
#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

// MoveFirst on a child returns one of these two codes when the parent's current record has no
// child records. readLevel takes both as an ordinary end of that branch, not as a failure.
constexpr HRESULT kRowsetEmpty = ZX_HR(0x80049010u);
constexpr HRESULT kLinkValueNull = ZX_HR(0x80049015u);

// Common ground for the lookup tests: registry settings, building a parent and child pair, and
// reading a chain of rowsets into plain rows that can be compared with a join. A child is looked
// up by its own MoveFirst, against whatever record its parent is on at that moment, so the parent
// has to be positioned first.
class LookupTest : public DriverRowsetTest {
protected:
    // The settings live in the user's registry and outlast the test, so they are deleted here to
    // keep them from changing the batch size or cache limit of later tests.
    void TearDown() override {
        for (const char16_t* name :
             {u"NumberRowsetRecordsToCache", u"BatchLookupEnabledDrvNames",
              u"BatchLookupCacheSizeList"})
            deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey, name);
        DriverRowsetTest::TearDown();
    }
    // The batch settings must be written before the connection is opened. A connection keeps the
    // size it found then: one opened with 5 still reports 5 after the enabling value is deleted.
    static void setDatabaseValue(const char16_t* name, const std::u16string& text) {
        setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, name, text);
    }

    // Gives E_NOINTERFACE for a null parent as well, because the query for the hierarchy interface
    // then yields null too.
    static HRESULT attach(IQERowset* parent, IQERowset* child, IQELinkNode* linkNode) {
        CComQIPtr<IQERowsetHierarchy> hierarchy(parent);
        return hierarchy ? hierarchy->AttachChildRowset(child, linkNode) : E_NOINTERFACE;
    }
    // A parent over its query and a child over its own, both executed, the child attached with
    // the link and the parent made the root of a batch hierarchy.
    struct Hierarchy {
        CComPtr<IQERowset> parent;
        CComPtr<IQERowset> child;
    };
    Hierarchy hierarchy(IQEConnection* parentConnection, IQEQueryInfo* parentQuery,
                        IQEConnection* childConnection, IQEQueryInfo* childQuery,
                        IQELinkNode* linkNode) {
        Hierarchy made{openRowset(parentConnection, parentQuery),
                       openRowset(childConnection, childQuery)};
        // If either rowset failed to open, the pair is returned unattached, so callers check both
        // pointers before using them.
        if (made.parent && made.child) {
            EXPECT_EQ(S_OK, attach(made.parent, made.child, linkNode));
            // Agrees the batch size for the pair. A child attached further down later still
            // changes the sizes above it, as the test with a grandchild on a plain connection
            // shows.
            EXPECT_EQ(S_OK, objectOf(made.parent)->initRootBatchLookup());
        }
        return made;
    }

    // The hierarchy read as a client reads it: for each parent record the child's records,
    // each row the parent's values and then the child's.
    static Rows hierarchyRows(IQERowset* parent, IQERowset* child) {
        return chainRows({parent, child});
    }
    // A chain of rowsets, each the child of the one before, read the same way: one row per
    // record of the last rowset, with the values of its ancestors' current records first.
    static Rows chainRows(const std::vector<IQERowset*>& chain) {
        Rows rows;
        readLevel(chain, 0, {}, rows);
        return rows;
    }
    // Reads depth first: for each record at this level it either emits a row or descends, and the
    // MoveFirst one level down looks up the children of the record just reached. A parent without
    // children adds no row, so the result has the shape of an inner join.
    static void readLevel(const std::vector<IQERowset*>& chain, size_t level,
                          const std::vector<std::string>& above, Rows& rows) {
        IQERowset* rowset = chain[level];
        HRESULT hr = rowset->MoveFirst();
        // Both codes mean no records here. The raised error is taken so that it isn't mistaken for
        // one from a later step, and the position is checked: EOF in both cases, BOF as well after
        // a null link value.
        if (hr == kRowsetEmpty || hr == kLinkValueNull) {
            takeRaised();
            VARIANT_BOOL bof = VARIANT_FALSE;
            VARIANT_BOOL eof = VARIANT_FALSE;
            EXPECT_EQ(S_OK, rowset->get_BOF(&bof));
            EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
            EXPECT_TRUE(eof) << "an empty rowset";
            if (hr == kLinkValueNull) {
                EXPECT_TRUE(bof) << "a null link value leaves the child before and past it";
            }
            return;
        }
        EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        while (hr == S_OK) {
            // Starts from a copy of the ancestors' values, so that records on the same level don't
            // pile up in one row.
            std::vector<std::string> row = above;
            for (std::string& value : currentRow(rowset))
                row.push_back(std::move(value));
            if (level + 1 == chain.size())
                rows.push_back(std::move(row));
            else
                readLevel(chain, level + 1, row, rows);
            // Running off the end gives S_FALSE. Any other code that stops the loop is a real
            // failure, which the check below reports with its message.
            hr = rowset->MoveNext();
        }
        EXPECT_EQ(S_FALSE, hr) << utf8Of(takeRaised().message);
    }
    // For comparisons where order is no part of the claim, such as those against SQL without an
    // ORDER BY.
    static Rows sorted(Rows rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// ---- The selection a link makes, on the sample database --------------------------------------

class SampleLookupTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        // This connection supplies the fields for all queries and links here, even when the
        // rowsets themselves run over a second connection opened with other batch settings.
        sample_ = openSqlite();
    }
    void TearDown() override {
        sample_ = nullptr;
        LookupTest::TearDown();
    }
    CComPtr<IQEField> field(const char16_t* table, const char16_t* name) {
        return fieldOf(sample_, table, name);
    }
    CComPtr<IQEQueryInfo> customers() {
        return tablesQuery({field(u"customers", u"id"), field(u"customers", u"name")});
    }
    // The order of the fields is the order of values in a row, so it has to match the SELECT lists
    // of the hand-written joins: id, customer_id, status.
    CComPtr<IQEQueryInfo> orders() {
        return tablesQuery({field(u"orders", u"id"), field(u"orders", u"customer_id"),
                            field(u"orders", u"status")});
    }
    // Customers and their orders by the link given, over a connection whose batch lookup size
    // is `batch` (0: off).
    Rows customerOrders(uint32_t batch, IQELinkNode* linkNode) {
        // A batch of 0 writes nothing and doesn't remove earlier settings, so within one test a
        // call with 0 has to come before the calls with a size.
        if (batch > 0) {
            setDatabaseValue(u"BatchLookupEnabledDrvNames", u"zxdb_sqlite.dll");
            setDatabaseValue(u"BatchLookupCacheSizeList", utf16Of(std::to_string(batch)));
        }
        // Opened after the settings are written, because the batch size is fixed at that point.
        CComPtr<IQEConnection> connection = openSqlite();
        EXPECT_EQ(batch, objectOf(connection)->getBatchLookupSize());
        Hierarchy tree = hierarchy(connection, customers(), connection, orders(), linkNode);
        if (!tree.parent || !tree.child)
            return {};
        // Checked again on the child, since attaching may turn batches off; without this the rows
        // could match while batches were no longer in use.
        EXPECT_EQ(batch, objectOf(tree.child)->getBatchLookupSize()) << "batch lookups kept";
        return hierarchyRows(tree.parent, tree.child);
    }

    CComPtr<IQEConnection> sample_;
};

// The range is stated from the child's side, so a link that names the parent first is mirrored.
// Parent < child becomes child greater than the parent's value; child < parent stays less than.
// Likewise parent <= child and child >= parent both become "not less than".
TEST_F(SampleLookupTest, AComparisonBecomesARangeOnTheChildsFieldWrittenEitherWay) {
    const struct {
        const char* name;
        bool parentFirst;
        QELinkOperatorEnum op;
        QERangeOperatorEnum expected;
    } cases[] = {
        {"LessThan", true, QELessThanLink, QESelectIfGreaterThan},
        {"LessThanReversed", false, QELessThanLink, QESelectIfLessThan},
        {"LessOrEqual", true, QELessThanOrEqualLink, QESelectIfNotLessThan},
        {"GreaterOrEqualReversed", false, QEGreaterThanOrEqualLink, QESelectIfNotLessThan},
        {"Equal", true, QEEqualLink, QESelectIfEqual},
        {"NotEqualReversed", false, QENotEqualLink, QESelectIfNotEqual},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CComPtr<IQEField> parentField = field(u"customers", u"id");
        CComPtr<IQEField> childField = field(u"orders", u"customer_id");
        Hierarchy tree = hierarchy(
            sample_, customers(), sample_, orders(),
            test.parentFirst ? link(parentField, test.op, childField)
                             : link(childField, test.op, parentField));
        ASSERT_TRUE(tree.parent && tree.child);
        ASSERT_EQ(S_OK, tree.parent->MoveFirst()) << utf8Of(takeRaised().message);
        const HRESULT moved = tree.child->MoveFirst();
        // The child may rightly have no records for the first customer. The range is set up even
        // so, which is why the test goes on to read it.
        if (FAILED(moved)) {
            EXPECT_EQ(kRowsetEmpty, moved) << utf8Of(takeRaised().message);
        }
        IQERangeInfoNode* node = objectOf(tree.child)->getParentLinkRangeInfo();
        ASSERT_NE(nullptr, node);
        // Starts with an operator that no case expects, so a get_Operator that left it untouched
        // would fail the comparison.
        QERangeOperatorEnum op = QESelectIfIsNull;
        EXPECT_EQ(S_OK, node->get_Operator(&op));
        EXPECT_EQ(test.expected, op);
        CComPtr<IQEField> onField;
        EXPECT_EQ(S_OK, node->get_Field(&onField));
        EXPECT_TRUE(IsSameObject(onField, childField));
        CComVariant value;
        EXPECT_EQ(S_OK, node->get_Value(&value));
        // Column 0 of customers() is the id, the parent's side of the link.
        EXPECT_EQ(currentRow(tree.parent)[0], rowText(value)) << "the parent's current id";
    }
}

// Attaching accepts these links and returns S_OK. They are refused when the child is first moved,
// because that is when the link is turned into a selection.
TEST_F(SampleLookupTest, MalformedLinksAreInvalidArguments) {
    CComPtr<IQEField> id = field(u"customers", u"id");
    CComPtr<IQEField> name = field(u"customers", u"name");
    CComPtr<IQEField> customer = field(u"orders", u"customer_id");
    CComPtr<IQELinkNode> andOfFields = link(id, QEAndLink, customer);
    CComPtr<IQELinkNode> literalType = link(id, QEEqualLink, customer);
    // Overwrites the operand type of an otherwise valid equality link, leaving the type as the
    // sole thing wrong with it.
    ASSERT_EQ(S_OK, literalType->put_ToOperandType(QELinkUnknownOperand));
    const struct {
        const char* name;
        CComPtr<IQELinkNode> link;
    } cases[] = {
        {"BothFieldsOnTheParent", link(id, QEEqualLink, name)},
        {"Arithmetic", link(id, QEPlusLink, customer)},
        {"Unknown", link(id, QEUnknownLink, customer)},
        {"AndOverFields", andOfFields},
        {"UnknownOperandType", literalType},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Hierarchy tree = hierarchy(sample_, customers(), sample_, orders(), test.link);
        ASSERT_TRUE(tree.parent && tree.child);
        ASSERT_EQ(S_OK, tree.parent->MoveFirst()) << utf8Of(takeRaised().message);
        EXPECT_EQ(E_INVALIDARG, tree.child->MoveFirst());
        // Clears the error raised by the refusal before the next case builds its rowsets.
        takeRaised();
    }
}

TEST_F(SampleLookupTest, AnAndOfTwoComparisonsSelectsByBoth) {
    CComPtr<IQELinkNode> both;
    ASSERT_EQ(S_OK, session_->CreateLinkNode(&both));
    ASSERT_EQ(S_OK, both->put_LinkOperator(QEAndLink));
    // An And combines two comparisons rather than two fields, so both operands are declared as
    // subtrees before the subtrees are set. The And over plain fields in the test above is
    // refused.
    ASSERT_EQ(S_OK, both->put_FromOperandType(QELinkSubtreeOperand));
    ASSERT_EQ(S_OK, both->put_ToOperandType(QELinkSubtreeOperand));
    ASSERT_EQ(S_OK, both->put_FromSubTree(link(field(u"customers", u"id"), QEEqualLink,
                                               field(u"orders", u"customer_id"))));
    ASSERT_EQ(S_OK, both->put_ToSubTree(link(field(u"customers", u"id"), QELessThanLink,
                                             field(u"orders", u"id"))));
    const Rows expected = handRows("SELECT c.id, c.name, o.id, o.customer_id, o.status FROM "
                                   "customers c JOIN orders o ON o.customer_id = c.id AND "
                                   "c.id < o.id",
                                   ZXSQLITE_SAMPLE_DB);
    EXPECT_EQ(sorted(expected), sorted(customerOrders(0, both)));
}

TEST_F(SampleLookupTest, BatchLookupsOfEverySizeGiveTheRowsOfTheHandWrittenJoin) {
    const Rows expected = sorted(handRows("SELECT c.id, c.name, o.id, o.customer_id, o.status "
                                          "FROM customers c JOIN orders o ON o.customer_id = c.id",
                                          ZXSQLITE_SAMPLE_DB));
    // customerOrders returns no rows when a rowset fails to open, and an empty expectation would
    // let that pass as a match.
    ASSERT_FALSE(expected.empty());
    // 0 stands first because customerOrders doesn't delete the settings that the other sizes
    // write. Size 1 gives each parent its own batch, and 2, 3 and 7 put the batch boundaries in
    // different places.
    for (const uint32_t batch : {0u, 1u, 2u, 3u, 7u, 100u}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(expected, sorted(customerOrders(batch, link(field(u"customers", u"id"),
                                                              QEEqualLink,
                                                              field(u"orders", u"customer_id")))));
    }
}

TEST_F(SampleLookupTest, ABatchChildUnderAParentWithoutBatchesTurnsThemOffEverywhere) {
    setDatabaseValue(u"BatchLookupEnabledDrvNames", u"zxdb_sqlite.dll");
    setDatabaseValue(u"BatchLookupCacheSizeList", u"5");
    CComPtr<IQEConnection> batched = openSqlite();
    // Deleted between the two openings: the first connection keeps its size of 5 and the second
    // one gets 0, so both kinds exist side by side.
    deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupEnabledDrvNames");
    CComPtr<IQEConnection> plain = openSqlite();
    ASSERT_EQ(5u, objectOf(batched)->getBatchLookupSize());
    ASSERT_EQ(0u, objectOf(plain)->getBatchLookupSize());
    CComPtr<IQELinkNode> byCustomer =
        link(field(u"customers", u"id"), QEEqualLink, field(u"orders", u"customer_id"));
    // Batch parent with a batch child, then a child without batches under it.
    Hierarchy tree = hierarchy(batched, customers(), batched, orders(), byCustomer);
    ASSERT_TRUE(tree.parent && tree.child);
    EXPECT_EQ(5u, objectOf(tree.child)->getBatchLookupSize());
    CComPtr<IQERowset> grandchild = openRowset(plain, orders());
    // Attaching alone changes the sizes; no rowset is moved in this test. One member without
    // batches sets the parent and the child above it back to 0.
    ASSERT_EQ(S_OK, attach(tree.child, grandchild, byCustomer));
    EXPECT_EQ(0u, objectOf(tree.parent)->getBatchLookupSize());
    EXPECT_EQ(0u, objectOf(tree.child)->getBatchLookupSize());
    // A link other than equality turns them off too.
    Hierarchy unequal = hierarchy(batched, customers(), batched, orders(),
                                  link(field(u"customers", u"id"), QELessThanLink,
                                       field(u"orders", u"customer_id")));
    ASSERT_TRUE(unequal.parent && unequal.child);
    EXPECT_EQ(0u, objectOf(unequal.parent)->getBatchLookupSize());
    EXPECT_EQ(0u, objectOf(unequal.child)->getBatchLookupSize());
}

// ---- Batch lookups and the lookup cache on the fake ---------------------------------------------

// Parents P (Id, Link) and children C (Id, PLink): every third parent's link is null, links
// repeat in pairs; the value v has v % 3 children, and some children have no link.
class FakeLookupTest : public LookupTest {
protected:
    // Tables for the fake together with the rows that reading them must give. expected is worked
    // out by makeData, so a test that replaces the rows afterwards has to state its own
    // expectation.
    struct Data {
        FakeData parents;
        FakeData children;
        Rows expected;
    };
    static std::u16string text(int64_t value) { return utf16Of(std::to_string(value)); }
    // 0, 1, B - 1, B, B + 1 and 2B + 1 parents, each count once.
    static std::vector<int> parentCounts(uint32_t batch) {
        const int b = int(batch);
        // The counts sit around the batch boundaries. For a batch of 3 they are 0, 1, 2, 3, 4 and
        // 7, and 7 parents need two full batches and one more record.
        std::vector<int> counts = {0, 1, b - 1, b, b + 1, 2 * b + 1};
        // Sorted first because unique drops only equal neighbours. For a batch of 1 the list 0, 1,
        // 0, 1, 2, 3 becomes 0, 1, 2, 3. The -1 removed below arises only from a batch of 0.
        std::sort(counts.begin(), counts.end());
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
        counts.erase(std::remove(counts.begin(), counts.end(), -1), counts.end());
        return counts;
    }
    static Data makeData(int nParents) {
        Data data;
        data.parents.columns = {{u"Id", QEInt32sValue, 4}, {u"Link", QEInt32sValue, 4}};
        data.children.columns = {{u"Id", QEInt32sValue, 4}, {u"PLink", QEInt32sValue, 4}};
        std::vector<std::optional<int>> links;
        for (int i = 0; i < nParents; ++i) {
            // Nine parents get the links 0, 0, null, 1, 2, null, 3, 3, null. An empty text stands
            // for null in the rows.
            links.push_back(i % 3 == 2 ? std::nullopt : std::optional<int>(i / 2));
            data.parents.rows.push_back({text(i + 1), links.back() ? text(*links.back()) : u""});
        }
        std::vector<std::optional<int>> childLinks;
        int childId = 100;
        // Values run downwards, against the order of the parents' links, so a child can't match
        // merely by its place in the table. The first value, nParents / 2 + 1, is above any
        // parent's link, so its children, if it has some, belong to nobody. For nine parents the
        // linked children are 101 and 102 for 5, 103 for 4, 104 and 106 for 2, and 107 for 1.
        for (int v = nParents / 2 + 1; v >= 0; --v)
            for (int k = 0; k < v % 3; ++k) {
                childLinks.push_back(v);
                data.children.rows.push_back({text(++childId), text(v)});
                // Puts an unlinked child after each id divisible by 4, so 105 follows 104.
                // childLinks and the child rows must grow together, because the loop below uses
                // one index for both.
                if (childId % 4 == 0) {
                    childLinks.push_back(std::nullopt);
                    data.children.rows.push_back({text(++childId), u""});
                }
            }
        // A nested-loop join that fixes the order too: parents in table order, then children in
        // table order. The test for links[i] matters because two empty optionals compare equal,
        // and null links would otherwise match unlinked children.
        for (int i = 0; i < nParents; ++i)
            for (size_t j = 0; j < childLinks.size(); ++j)
                if (links[i] && childLinks[j] == links[i])
                    data.expected.push_back({utf8Of(data.parents.rows[i][0]),
                                             utf8Of(data.parents.rows[i][1]),
                                             utf8Of(data.children.rows[j][0]),
                                             utf8Of(data.children.rows[j][1])});
        return data;
    }
    // The fake with the data, the batch size given (0: off) and the link pushed down to the
    // driver or not, and the hierarchy of P and C over it.
    Hierarchy fakeHierarchy(const Data& data, uint32_t batch, bool pushDown = true) {
        // Drops the data and recorded calls of an earlier run, so childQueries counts just the
        // latest hierarchy. The settings and rows then go in before the connection is opened.
        fake_.reset();
        fake_.setInfo(DbInfo_CanPushDownSelection, 1);
        fake_.setInfo(DbInfo_AddLinkPushDownToFilter, pushDown ? 1 : 0);
        fake_.setInfo(DbInfo_BatchLookupSizeForCacheJoin, batch);
        addFakeRows(fake_, u"P", data.parents);
        addFakeRows(fake_, u"C", data.children);
        CComPtr<IQEConnection> connection = openFake();
        CComPtr<IQEField> childLink = fieldOf(connection, u"C", u"PLink");
        CComPtr<IQEField> parentLink = fieldOf(connection, u"P", u"Link");
        Hierarchy tree = hierarchy(
            connection, tablesQuery({fieldOf(connection, u"P", u"Id"), parentLink}), connection,
            tablesQuery({fieldOf(connection, u"C", u"Id"), childLink}),
            link(parentLink, QEEqualLink, childLink));
        if (tree.child) {
            EXPECT_EQ(batch, objectOf(tree.child)->getBatchLookupSize());
        }
        return tree;
    }
    // The rows of that hierarchy.
    Rows rowsOf(const Data& data, uint32_t batch, bool pushDown = true) {
        Hierarchy tree = fakeHierarchy(data, batch, pushDown);
        if (!tree.parent || !tree.child)
            return {};
        return hierarchyRows(tree.parent, tree.child);
    }
    // The query definitions the child's executions gave the driver, in order.
    std::vector<std::u16string> childQueries() const {
        // The first entry comes from opening the child, before it has a parent, and so carries no
        // WHERE. The tests count it along with the lookups.
        std::vector<std::u16string> found;
        for (FakeDriver::Call& call : fake_.callsTo("DbExecuteQueryEx"))
            if (call.text.starts_with(u"TABLES[C]"))
                found.push_back(std::move(call.text));
        return found;
    }
};

// Rows are compared unsorted, so a batch lookup must also hand out children in the order of single
// lookups. The largest case is 201 parents in batches of 100, which takes three batches.
TEST_F(FakeLookupTest, BatchLookupsGiveTheRowsOfSingleLookupsForEveryBatchAndParentCount) {
    for (const uint32_t batch : {1u, 2u, 3u, 7u, 100u}) {
        for (const int parents : parentCounts(batch)) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", parents " +
                         std::to_string(parents));
            const Data data = makeData(parents);
            EXPECT_EQ(data.expected, rowsOf(data, 0));
            EXPECT_EQ(data.expected, rowsOf(data, batch));
        }
    }
}

TEST_F(FakeLookupTest, EachDistinctValueIsSentOncePerPass) {
    const Data data = makeData(9);
    // A value shared by two parents of one batch, like 0 or 3, is sent once, and it is sent even
    // if it turns out to have no children. The last batch holds just a null link and causes no
    // query.
    ASSERT_EQ(data.expected, rowsOf(data, 4));
    // Parents 1-4 link 0, 0, null, 1; 5-8 link 2, null, 3, 3; 9 links null: nothing to send.
    EXPECT_EQ((std::vector<std::u16string>{u"TABLES[C]; FIELDS[C.Id:4, C.PLink:4]",
                                           u"TABLES[C]; FIELDS[C.Id:4, C.PLink:4]; "
                                           u"WHERE(C.PLink = (0, 1))",
                                           u"TABLES[C]; FIELDS[C.Id:4, C.PLink:4]; "
                                           u"WHERE(C.PLink = (2, 3))"}),
              childQueries());
}

// The child table has 21 linked records against a limit of two. All 40 parents fit in one batch of
// 100, while size 7 spreads them over six, so the limit is met both within one batch and across
// several.
TEST_F(FakeLookupTest, ABatchLargerThanTheCacheLimitLosesNoRow) {
    setDatabaseValue(u"NumberRowsetRecordsToCache", u"2");
    const Data data = makeData(40);
    EXPECT_EQ(data.expected, rowsOf(data, 100));
    EXPECT_EQ(data.expected, rowsOf(data, 7));
}

TEST_F(FakeLookupTest, TheLookupCacheServesLaterParentsWithoutTheDriver) {
    const Data data = makeData(12);
    // Batches are off and the link is not pushed down, so the child query stays the same for every
    // parent and one reading of it can serve them all.
    EXPECT_EQ(data.expected, rowsOf(data, 0, false));
    // Executed when made and again for the first parent; later parents read the cache.
    EXPECT_EQ(2u, childQueries().size());
    // The link value isn't passed to the driver as a changed filter either.
    EXPECT_TRUE(fake_.callsTo("DbUpdateFilter").empty());

    // A cache of two records is given up: each parent with a link value reads the driver
    // again, and the rows stay the same.
    setDatabaseValue(u"NumberRowsetRecordsToCache", u"2");
    EXPECT_EQ(data.expected, rowsOf(data, 0, false));
    EXPECT_EQ(1u + 8u, childQueries().size());
}

TEST_F(FakeLookupTest, ACachedValueIsNullOnlyWhenItWasNull) {
    // Batches of one parent: the second batch is cached after the first one's records ended.
    Data data = makeData(0);
    data.parents.rows = {{u"1", u"1"}, {u"2", u"2"}};
    data.children.rows = {{u"101", u"1"}, {u"102", u"2"}};
    Hierarchy tree = fakeHierarchy(data, 1);
    ASSERT_TRUE(tree.parent && tree.child);
    ASSERT_EQ(S_OK, tree.parent->MoveFirst());
    // Reads the first batch to its end, which sets up the case: the second batch is then cached
    // while the child stands past its last record.
    EXPECT_EQ((Rows{{"101", "1"}}), allRows(tree.child));
    ASSERT_EQ(S_OK, tree.parent->MoveNext());
    ASSERT_EQ(S_OK, tree.child->MoveFirst()) << utf8Of(takeRaised().message);
    for (IQERowsetColumn* column : columnList(tree.child)) {
        // Starts as true so that a call that left the flag untouched would fail.
        VARIANT_BOOL isNull = VARIANT_TRUE;
        EXPECT_EQ(S_OK, column->get_IsCurrentValueNull(&isNull));
        EXPECT_FALSE(isNull);
    }
}

TEST_F(FakeLookupTest, ABatchOfNullOrSentValuesOnlyIsAnEmptyChild) {
    Data data = makeData(0);
    // Both parents fall into one batch that has no value to send. The child with link 1 must not
    // appear, as it would if the lookup ran without a selection.
    data.parents.rows = {{u"1", u""}, {u"2", u""}};
    data.children.rows = {{u"101", u"1"}};
    EXPECT_EQ(Rows{}, rowsOf(data, 2));
}

// ---- The same data in SQLite files ----------------------------------------------------------------

// The fake's data as tables p (id, link), c (id, plink) and g (id, cid) of a SQLite file, the
// link fields indexed; each child has (id % 3) grandchildren, so that a grandchild needs
// several batches for one batch of its parent.
class SqliteLookupTest : public FakeLookupTest {
protected:
    // Ids are 1000 * k plus the child's id, which keeps them distinct as long as child ids stay
    // below 1000. Child 101 gets two grandchildren, 101 and 1101; child 102 gets none and child
    // 103 one.
    static FakeData grandchildrenOf(const Data& data) {
        FakeData grandchildren;
        grandchildren.columns = {{u"id", QEInt32sValue, 4}, {u"cid", QEInt32sValue, 4}};
        for (const std::vector<std::u16string>& child : data.children.rows)
            for (int k = 0; k < std::stoi(utf8Of(child[0])) % 3; ++k)
                grandchildren.rows.push_back(
                    {text(1000 * k + std::stoi(utf8Of(child[0]))), child[0]});
        return grandchildren;
    }
    std::string databaseOf(const Data& data, const std::string& name) {
        std::string sql = "CREATE TABLE p(id INTEGER, link INTEGER);"
                          "CREATE TABLE c(id INTEGER, plink INTEGER);"
                          "CREATE TABLE g(id INTEGER, cid INTEGER);"
                          "CREATE INDEX c_plink ON c(plink); CREATE INDEX g_cid ON g(cid);";
        // Rows are inserted in the order of the data, so the rowid order used by the expected
        // queries is the table order. Values go in unquoted as numbers, and an empty text becomes
        // NULL.
        const auto insert = [&sql](const char* table, const FakeData& rows) {
            for (const std::vector<std::u16string>& row : rows.rows) {
                sql += std::string("INSERT INTO ") + table + " VALUES(";
                for (size_t i = 0; i < row.size(); ++i)
                    sql += (i ? ", " : "") + (row[i].empty() ? std::string("NULL") : utf8Of(row[i]));
                sql += ");";
            }
        };
        insert("p", data.parents);
        insert("c", data.children);
        insert("g", grandchildrenOf(data));
        return sqliteFile(name, sql);
    }
    // A connection to the file with the batch lookup size given (0: off).
    CComPtr<IQEConnection> connectTo(const std::string& file, uint32_t batch) {
        if (batch > 0) {
            setDatabaseValue(u"BatchLookupEnabledDrvNames", u"zxdb_sqlite.dll");
            setDatabaseValue(u"BatchLookupCacheSizeList", utf16Of(std::to_string(batch)));
        } else {
            // Removes the enabling value, so that unlike customerOrders this can be called with 0
            // after a size was used, as the tests below do in turn. The size list may stay, since
            // it has no effect without the driver's name.
            deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupEnabledDrvNames");
        }
        CComPtr<IQEConnection> connection = openSqlite(file);
        EXPECT_EQ(batch, objectOf(connection)->getBatchLookupSize());
        return connection;
    }
    // p, its c and (with grandchildren) their g over the connection, read through the chain.
    Rows chainOf(IQEConnection* connection, bool grandchildren) {
        // The fields come from the connection that runs the queries, and the same field objects
        // serve both the query and the link.
        CComPtr<IQEField> childId = fieldOf(connection, u"c", u"id");
        CComPtr<IQEField> childLink = fieldOf(connection, u"c", u"plink");
        CComPtr<IQEField> parentLink = fieldOf(connection, u"p", u"link");
        CComPtr<IQEField> grandchildLink = fieldOf(connection, u"g", u"cid");
        Hierarchy tree = hierarchy(
            connection, tablesQuery({fieldOf(connection, u"p", u"id"), parentLink}), connection,
            tablesQuery({childId, childLink}), link(parentLink, QEEqualLink, childLink));
        if (!tree.parent || !tree.child)
            return {};
        const uint32_t batch = objectOf(connection)->getBatchLookupSize();
        EXPECT_EQ(batch, objectOf(tree.child)->getBatchLookupSize());
        if (!grandchildren)
            return chainRows({tree.parent, tree.child});
        CComPtr<IQERowset> grandchild =
            openRowset(connection, tablesQuery({fieldOf(connection, u"g", u"id"), grandchildLink}));
        // Attached after p was made the root, so this also checks that a late member with the same
        // batch size leaves batches on.
        EXPECT_EQ(S_OK, attach(tree.child, grandchild, link(childId, QEEqualLink, grandchildLink)));
        EXPECT_EQ(batch, objectOf(grandchild)->getBatchLookupSize());
        return chainRows({tree.parent, tree.child, grandchild});
    }
};

TEST_F(SqliteLookupTest, BatchLookupsGiveTheRowsOfTheHandWrittenJoinForEveryParentCount) {
    for (const uint32_t batch : {1u, 2u, 3u, 7u, 100u}) {
        for (const int parents : parentCounts(batch)) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", parents " +
                         std::to_string(parents));
            // The name holds both the batch and the parent count, so each combination gets a
            // database of its own.
            const std::string file =
                databaseOf(makeData(parents), "lookup" + std::to_string(batch) + "_" +
                                                       std::to_string(parents) + ".sqlite");
            const Rows expected =
                handRows("SELECT p.id, p.link, c.id, c.plink FROM p JOIN c ON c.plink = p.link "
                         "ORDER BY p.rowid, c.rowid",
                         file);
            // Compared unsorted against rowid order, first by single lookups and then by batches.
            // The temporary connection lives until the end of the statement, which covers the
            // whole reading.
            EXPECT_EQ(expected, chainOf(connectTo(file, 0), false));
            EXPECT_EQ(expected, chainOf(connectTo(file, batch), false));
        }
    }
}

// With a batch of 1, parent 5 links to value 2, which has two children, so the grandchild needs a
// second batch while its parent is still in the first. Moving on to that batch must not disturb
// the child's position.
TEST_F(SqliteLookupTest, AGrandchildReadsSeveralBatchesForOneBatchOfItsParent) {
    const std::string file = databaseOf(makeData(23), "grandchildren.sqlite");
    const Rows expected = handRows(
        "SELECT p.id, p.link, c.id, c.plink, g.id, g.cid FROM p JOIN c ON c.plink = p.link "
        "JOIN g ON g.cid = c.id ORDER BY p.rowid, c.rowid, g.rowid",
        file);
    // An empty join would also match a chain that failed to open.
    ASSERT_FALSE(expected.empty());
    for (const uint32_t batch : {0u, 1u, 2u, 3u, 7u, 100u}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(expected, chainOf(connectTo(file, batch), true));
    }
}

} // namespace
