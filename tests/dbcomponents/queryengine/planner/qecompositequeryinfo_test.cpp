// The planner: queries built through IQESession and IQEQueryInfo as a client builds them, over
// SQLite tables of one database file (one connection) and of two files (two connections), and
// the plans it makes of them: the nodes and their tables, what each node is given of the query,
// what the client's query keeps, and the lookups from fields and selections to nodes.
#include "dbrefptr.h"
#include "qecompositequeryinfo.h"
#include "qeconnection.h"
#include "qelogging.h"
#include "qeproperties.h"
#include "qequerynode.h"
#include "queryinfotesting.h"
#include "twoconnectiontesting.h"

#include "configkeys.h"
#include "recordinglogger.h"
#include "registryvalues.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "iqeexpressionfield.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqequeryoptions.h"
#include "iqetables.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;
using zxtest::utf8Of;

// The planner's failure for a query with group fields over several nodes. Tests look for it in
// three places: the result of build, the raised error, and the result of get_PropertiesForQuery,
// which passes it on unchanged.
constexpr HRESULT kGroupingNotPushed = HRESULT(0x80049013u);

// Adds planner helpers to the two-connection fixture. The tests read sample_ as the connection of
// customers, orders and products, and other_ as the connection of regions. They take a new planner
// for each plan, because the records of a planner can be filled once only.
class CompositeQueryInfoTest : public zxtest::TwoConnectionQueryTest {
protected:
    // The asynchronous flag is the one constructor argument the tests vary. The returned pointer
    // holds the reference, so a planner written as *newPlanner(true) inside a call lives until
    // that full expression ends, which is long enough for build.
    static DbRefPtr<CQECompositeQueryInfo> newPlanner(bool asynchronous = false) {
        return DbRefPtr<CQECompositeQueryInfo>(
            new CQECompositeQueryInfo(false, false, false, asynchronous));
    }
    // A linkPushDown of 0 leaves the links between nodes without condition texts. The tests of
    // pushed links pass 1, which turns each such link into texts and selections on the nodes.
    HRESULT build(CQECompositeQueryInfo& planner, IQEQueryInfo* query, int16_t linkPushDown = 0) {
        return planner.build(owner(), query, 0, linkPushDown);
    }

    // The names come back in collection order, so comparing the vectors also tests the order in
    // which the planner gives fields to a node. EXPECT is used because the ASSERT macros return
    // without a value and so cannot stand in a function that returns one.
    static std::vector<std::u16string> requiredNames(const CQEQueryNode& node) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, node.getQueryInfo()->get_RequiredFields(&fields));
        return zxtest::fieldNames(fields);
    }
    // The getter is a member of IQEField, so a parameter can be passed too: its pointer converts
    // to the base interface.
    static std::u16string text(IQEField* field,
                               HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*)) {
        return zxtest::textOf<IQEField>(field, getter);
    }
};

// ---- Nodes of a plan -------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, OneTableGivesOneRootThatKeepsTheAsynchronousFlag) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // The node must give these two fields back in the order in which they are added here.
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name"), sampleField(u"customers", u"city")});
    auto planner = newPlanner(true);
    ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_FALSE(planner->hasMultipleRowsets());
    // The flag survives because the plan has a single rowset. With two nodes the same planner
    // setting ends as 0 on both of them.
    EXPECT_EQ(1, root->getQueryInfo()->getDbQueryOptions(false).asynchronous);
    EXPECT_EQ((std::vector<std::u16string>{u"name", u"city"}), requiredNames(*root));
    ASSERT_EQ(1u, root->getTables().size());
    // This compares identity, not names: the node holds the very table object that sampleTable
    // hands out.
    EXPECT_EQ(sampleTable(u"customers").p, root->getTables()[0]);
    EXPECT_EQ(root, planner->findNodeForTable(sampleTable(u"customers")));
    // The lookup by connection answers from the nodes of the plan, so an open connection the query
    // does not use, such as other_, gives null.
    EXPECT_EQ(root, planner->findNodeForConnection(sample_));
    EXPECT_EQ(nullptr, planner->findNodeForConnection(other_));
}

TEST_F(CompositeQueryInfoTest, NoTablesPlanToNoRootAndNullArgumentsAreRefused) {
    auto planner = newPlanner();
    // A query without tables is a valid input: build succeeds and leaves no root. The lookups
    // after it must then cope with a null root and answer null.
    EXPECT_EQ(S_OK, build(*planner, newQuery()));
    EXPECT_EQ(nullptr, planner->getRoot());
    EXPECT_FALSE(planner->hasMultipleRowsets());
    EXPECT_EQ(nullptr, planner->findNodeForTable(sampleTable(u"customers")));
    EXPECT_EQ(nullptr, planner->findNodeForConnection(sample_));
    // Each null is passed beside a valid second argument, so each refusal can come only from the
    // null one.
    EXPECT_EQ(E_POINTER, planner->build(nullptr, newQuery(), 0, 0));
    EXPECT_EQ(E_POINTER, planner->build(owner(), nullptr, 0, 0));
}

TEST_F(CompositeQueryInfoTest, TwoConnectionsGiveARootWithOneSynchronousChild) {
    // The helper's query reads customers.name from sample_ and regions.name from other_, joined by
    // a link from customers.id to regions.customer_id. Two connections cannot share a driver
    // query, so this gives two nodes.
    CComPtr<IQEQueryInfo> query = twoConnectionQuery();
    auto planner = newPlanner(true);
    ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getChildren().size());
    EXPECT_TRUE(planner->hasMultipleRowsets());
    CQEQueryNode* child = root->getChildren()[0].get();
    EXPECT_EQ(root, planner->findNodeForTable(sampleTable(u"customers")));
    EXPECT_EQ(child, planner->findNodeForTable(regions()));
    EXPECT_EQ(root, planner->findNodeForConnection(sample_));
    EXPECT_EQ(child, planner->findNodeForConnection(other_));
    // The optional second argument is the node where the search starts. From the child it finds
    // the child itself, but it does not climb to the parent, so the root's connection gives null
    // there.
    EXPECT_EQ(child, planner->findNodeForConnection(other_, child));
    EXPECT_EQ(nullptr, planner->findNodeForConnection(sample_, child));
    // The planner was made asynchronous, yet both nodes are set to 0, as a plan with several
    // rowsets runs synchronously.
    EXPECT_EQ(0, root->getQueryInfo()->getDbQueryOptions(false).asynchronous);
    EXPECT_EQ(0, child->getQueryInfo()->getDbQueryOptions(false).asynchronous);
    // Each node reads its own field and the field of the link on its side.
    EXPECT_EQ((std::vector<std::u16string>{u"name", u"id"}), requiredNames(*root));
    // The link's field follows the field the query asked for. The client never asked for
    // customer_id, but the join of the two rowsets needs its value from both sides.
    EXPECT_EQ((std::vector<std::u16string>{u"name", u"customer_id"}), requiredNames(*child));
    EXPECT_TRUE(root->getLinkConditions().empty()) << "no texts without link push-down";
}

TEST_F(CompositeQueryInfoTest, ASeveralNodePlanLogsThatItRunsSynchronously) {
    zxtest::RecordingLogger recorder;
    // This is an ASSERT because nothing has been changed yet; leaving the test here needs no
    // clean-up.
    ASSERT_TRUE(recorder.loaded());
    // The value has to be in place before LoadLogger runs, and any logger already loaded has to go
    // first, so that the load finds the recorder's folder.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue,
                            zxtest::utf16Of(zxtest::RecordingLogger::folder()));
    UnloadLogger();
    LoadLogger(20, 0);
    recorder.setLevel(20);
    // Drops what loading and setting the level may have recorded, so the first planning starts
    // from an empty list.
    recorder.take();
    // Takes the records made since the last call and keeps the planner's own lines at level 20.
    // Lines of other sources may come in between and must not disturb the comparison.
    const auto linesOfPlanning = [&] {
        std::vector<std::string> lines;
        for (const auto& record : recorder.take())
            if (record.sourceFile == "QECompositeQueryInfo" && record.level == 20)
                lines.push_back(record.text);
        return lines;
    };

    CComPtr<IQEQueryInfo> single = newQuery();
    addAll(collection(single, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name")});
    // Asking for asynchronous running is not enough to cause the line: one node can honour the
    // flag, so nothing is logged.
    EXPECT_EQ(S_OK, build(*newPlanner(true), single));
    EXPECT_TRUE(linesOfPlanning().empty());

    EXPECT_EQ(S_OK, build(*newPlanner(true), twoConnectionQuery()));
    // The whole vector is compared, so the line must appear exactly once for the plan, not once
    // for each node, and its wording must stay as it is.
    EXPECT_EQ((std::vector<std::string>{"the report do has multiple rowset,so far we do not "
                                        "support executing the report in async execution mode"}),
              linesOfPlanning());
    // The checks after LoadLogger are EXPECTs, so this line is reached even when one of them fails
    // and the recording logger does not stay loaded for later tests.
    UnloadLogger();
}

TEST_F(CompositeQueryInfoTest, GroupingOverTwoConnectionsCannotBePushedDown) {
    CComPtr<IQEQueryInfo> query = twoConnectionQuery();
    // The group field lies in the root alone and the plan still fails. The groups would have to be
    // made over the joined rows, and no single driver sees those.
    addAll(collection(query, &IQEQueryInfo::get_GroupFields), {sampleField(u"customers", u"city")});
    auto planner = newPlanner();
    EXPECT_EQ(kGroupingNotPushed, build(*planner, query));
    // The raised error is taken once and held, since both the code and the message are read from
    // it.
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(kGroupingNotPushed, raised.code);
    EXPECT_NE(std::u16string::npos,
              raised.message.find(u"Grouping/summaries can not be pushed down if can not push "
                                  u"down all joins or if there are unlinked tables."))
        << utf8Of(raised.message);

    // On one connection the same grouping goes to the driver.
    CComPtr<IQEQueryInfo> local = newQuery();
    // name is read while city is grouped, so the check below can tell the group fields from the
    // required fields.
    addAll(collection(local, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name")});
    addAll(collection(local, &IQEQueryInfo::get_GroupFields), {sampleField(u"customers", u"city")});
    auto one = newPlanner();
    ASSERT_EQ(S_OK, build(*one, local)) << utf8Of(takeRaised().message);
    CComPtr<IQEFields> groups;
    ASSERT_EQ(S_OK, one->getRoot()->getQueryInfo()->get_GroupFields(&groups));
    EXPECT_EQ(std::vector<std::u16string>{u"city"}, zxtest::fieldNames(groups));
}

TEST_F(CompositeQueryInfoTest, ALinkedGroupAndAnUnlinkedTableArePlannedBoth) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // All three tables are on one connection, so what parts them here is the missing link and not
    // the connection.
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name"), sampleField(u"orders", u"amount"),
            sampleField(u"products", u"name")});
    // This link puts customers and orders into one group. products has no link to either and gets
    // a child node of its own, which makes three tables on two nodes.
    addLink(query, sampleField(u"customers", u"id"), sampleField(u"orders", u"customer_id"));
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(2u, root->getTables().size()) << "customers and orders join in one driver query";
    ASSERT_EQ(1u, root->getChildren().size());
    EXPECT_EQ(root->getChildren()[0].get(), planner->findNodeForTable(sampleTable(u"products")));
    EXPECT_EQ(root, planner->findNodeForTable(sampleTable(u"orders")));
    // Records count tables, not nodes: 3 records although the plan has 2 nodes.
    EXPECT_EQ(3u, planner->getTableRecords().size());
}

TEST_F(CompositeQueryInfoTest, ALinkedTableNothingReadsJoinsOnlyWhenItsJoinIsEnforced) {
    // The second member is the number of tables the root should have: 1 when orders is left out, 2
    // when it is joined. Enforcing the from side changes nothing, since customers is read anyway;
    // enforcing the to side brings in orders.
    struct Case {
        QETableJoinEnforcedEnum enforce;
        size_t tables;
    };
    // The join runs from customers, which the query reads, to orders.
    for (const Case& c : {Case{QETableJoinEnforcedNotEnforced, 1}, Case{QETableJoinEnforcedFrom, 1},
                          Case{QETableJoinEnforcedTo, 2}, Case{QETableJoinEnforcedBoth, 2}}) {
        SCOPED_TRACE(std::to_string(c.enforce));
        CComPtr<IQEQueryInfo> query = newQuery();
        addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
               {sampleField(u"customers", u"name")});
        CComPtr<IQELink> link = addLink(query, sampleField(u"customers", u"id"),
                                        sampleField(u"orders", u"customer_id"));
        // The link is already in the query at this point. Setting the property still counts,
        // because addLink returns the object that the collection holds.
        ASSERT_EQ(S_OK, link->put_EnforceJoin(c.enforce));
        auto planner = newPlanner();
        ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
        CQEQueryNode* root = planner->getRoot();
        ASSERT_NE(nullptr, root);
        EXPECT_TRUE(root->getChildren().empty());
        EXPECT_EQ(c.tables, root->getTables().size());
        // Both arguments are truth values. With 2 tables both are true, as orders belongs to the
        // root; with 1 both are false, as orders has no node in the plan.
        EXPECT_EQ(c.tables == 2, planner->findNodeForTable(sampleTable(u"orders")) == root);
    }
}

// ---- What the client's query keeps ------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, TheClientsQueryIsTheSameAfterPlanningAndNodesReadEveryRecord) {
    // The failing pass matters as much as the other one: a planning that stops half-way must not
    // leave changes behind in the client's objects.
    for (const bool grouping : {false, true}) {
        SCOPED_TRACE(grouping ? "a planning that fails" : "a planning that succeeds");
        CComPtr<IQEQueryInfo> query = twoConnectionQuery();
        CComPtr<IQEField> city = sampleField(u"customers", u"city");
        if (grouping)
            addAll(collection(query, &IQEQueryInfo::get_GroupFields), {city});
        // The selection's pointer is kept so that it can be compared with what the query returns
        // after planning.
        CComPtr<IQERangeInfoNode> selection = rangeNode(city, CComVariant(u"Bergen"));
        ASSERT_EQ(S_OK, query->put_RangeInfo(selection));
        CComPtr<IQEQueryOptions> options;
        ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
        ASSERT_EQ(S_OK, options->put_MaxRecordsToRead(10));
        CComPtr<IQELinks> links;
        ASSERT_EQ(S_OK, query->get_Links(&links));
        CComPtr<IQELink> link;
        // The link object is held from before the planning. Comparing pointers afterwards shows a
        // replaced link, which comparing the count alone would miss.
        ASSERT_EQ(S_OK, links->get_Item(0, &link));

        auto planner = newPlanner();
        const HRESULT hr = build(*planner, query);
        EXPECT_EQ(grouping ? kGroupingNotPushed : S_OK, hr);
        // Clears the error of the pass that is meant to fail, so that it is not taken for one of
        // the calls below.
        takeRaised();

        LONG count = 0;
        ASSERT_EQ(S_OK, links->get_Count(&count));
        EXPECT_EQ(1, count);
        CComPtr<IQELink> after;
        ASSERT_EQ(S_OK, links->get_Item(0, &after));
        EXPECT_EQ(link.p, after.p);
        CComPtr<IQEField> from;
        ASSERT_EQ(S_OK, after->get_FromField(&from));
        // The link still starts at customers.id, so the planner has not turned the client's link
        // round to suit its own order of nodes.
        EXPECT_EQ(u"id", text(from, &IQEField::get_Name));
        CComPtr<IQERangeInfoNode> tree;
        ASSERT_EQ(S_OK, query->get_RangeInfo(&tree));
        EXPECT_EQ(selection.p, tree.p);
        CComPtr<IQERangeInfoNodes> children;
        // A field range has no child nodes, so the call must fail. Success would mean that the
        // planner had made the client's node into a parent node in place.
        EXPECT_NE(S_OK, selection->get_ChildNodes(&children)) << "still a field range";
        CComPtr<IQEJoinNode> join;
        // The getter fails as long as no join tree has been set. A planner that stored its joins
        // in the client's query would make it succeed.
        EXPECT_EQ(E_FAIL, query->get_JoinInfo(&join)) << "no join tree is set on the client";
        takeRaised();
        ULONG limit = 0;
        ASSERT_EQ(S_OK, options->get_MaxRecordsToRead(&limit));
        EXPECT_EQ(10u, limit);
        // A failed planning has no finished nodes to look at, so the rest is for the successful
        // pass.
        if (grouping)
            continue;
        CQEQueryNode* root = planner->getRoot();
        ASSERT_EQ(1u, root->getChildren().size());
        // A limit of 10 on one rowset could drop rows the join needs: if the first 10 customers
        // had no region, an inner join would give nothing though later customers match. The nodes
        // therefore get 0 instead of the client's 10.
        for (CQEQueryNode* node : {root, root->getChildren()[0].get()})
            EXPECT_EQ(0u, node->getQueryInfo()->getDbQueryOptions(false).maxRecordsToRead);
        // The root has a selection of its own here, so later changes to the plan's tree cannot
        // reach the client's.
        EXPECT_NE(selection.p, root->getRangeInfo().p) << "the node has a copy";
    }
}

TEST_F(CompositeQueryInfoTest, OneNodeKeepsTheClientsRecordLimit) {
    CComPtr<IQEQueryInfo> query = newQuery();
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name")});
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
    ASSERT_EQ(S_OK, options->put_MaxRecordsToRead(10));
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query));
    // With one node the rowset is the result itself, so the limit can go to the driver unchanged.
    EXPECT_EQ(10u, planner->getRoot()->getQueryInfo()->getDbQueryOptions(false).maxRecordsToRead);
}

// ---- Selections --------------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, AnAndSelectionIsSplitOverTheNodesAndAnOrGoesToNone) {
    // Each part of an And can be tested alone, because a row that fails one part is lost anyway.
    // An Or cannot be split: a customer in Bergen with region South passes it, but a test for
    // North in the child would drop that row.
    for (const QERangeNodeTypeEnum type : {QERange_AndNode, QERange_OrNode}) {
        SCOPED_TRACE(type == QERange_AndNode ? "And" : "Or");
        CComPtr<IQEQueryInfo> query = twoConnectionQuery();
        CComPtr<IQEField> city = sampleField(u"customers", u"city");
        CComPtr<IQEField> region = regionField(u"name");
        // One criterion belongs to each node, so the expected split is exact: city to the root and
        // the region's name to the child.
        ASSERT_EQ(S_OK, query->put_RangeInfo(
                            parentNode(type, {rangeNode(city, CComVariant(u"Bergen")),
                                              rangeNode(region, CComVariant(u"North"))})));
        auto planner = newPlanner();
        ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
        CQEQueryNode* root = planner->getRoot();
        ASSERT_EQ(1u, root->getChildren().size());
        CQEQueryNode* child = root->getChildren()[0].get();
        if (type == QERange_OrNode) {
            // An Or over two nodes is no error: build has succeeded, and neither node is given a
            // part of the selection.
            EXPECT_EQ(nullptr, root->getRangeInfo().p);
            EXPECT_EQ(nullptr, child->getRangeInfo().p);
            continue;
        }
        // Each node has one criterion, and it arrives as a plain field range, not as an And with a
        // single child. The raw pointers in the pairs are held by root, child, city and region for
        // the whole loop.
        for (auto [node, field] : {std::pair<CQEQueryNode*, IQEField*>(root, city),
                                   std::pair<CQEQueryNode*, IQEField*>(child, region)}) {
            CComPtr<IQERangeInfoNode> given = node->getRangeInfo();
            ASSERT_NE(nullptr, given.p);
            QERangeNodeTypeEnum givenType = QERange_UnspecifiedNode;
            ASSERT_EQ(S_OK, given->get_NodeType(&givenType));
            EXPECT_EQ(QERange_FieldRangeNode, givenType);
            CComPtr<IQEField> tested;
            ASSERT_EQ(S_OK, given->get_Field(&tested));
            // The field object is shared with the client's query and not copied, so pointers can
            // be compared.
            EXPECT_EQ(field, tested.p);
        }
    }
}

TEST_F(CompositeQueryInfoTest, AGroupSelectionGoesToItsNodeOrFailsWithoutOne) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> city = sampleField(u"customers", u"city");
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields), {city});
    addAll(collection(query, &IQEQueryInfo::get_GroupFields), {city});
    // The selection is on a group field of the same single node, which is the plain case: it
    // should arrive in the node's own query.
    ASSERT_EQ(S_OK, query->put_GroupRangeInfo(rangeNode(city, CComVariant(u"Bergen"))));
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
    CComPtr<IQERangeInfoNode> given;
    ASSERT_EQ(S_OK, planner->getRoot()->getQueryInfo()->get_GroupRangeInfo(&given));
    CComPtr<IQEField> tested;
    ASSERT_EQ(S_OK, given->get_Field(&tested));
    EXPECT_EQ(city.p, tested.p);

    // A group selection on an expression of a connection the query does not read has no node.
    CComPtr<IQEExpressionField> elsewhere;
    // The expression names no table, so its connection is the only way to a node. This query has
    // no node on other_, and the lookup finds none.
    ASSERT_EQ(S_OK, other_->CreateExpressionField(CComBSTR(u"1"), CComBSTR(u"e"), QEInt32sValue, 4,
                                                  0, 0, &elsewhere));
    // Replaces the group selection that was just planned. The query is otherwise the same, so the
    // failure comes from this selection alone.
    ASSERT_EQ(S_OK, query->put_GroupRangeInfo(rangeNode(elsewhere, CComVariant(int32_t(1)))));
    auto failing = newPlanner();
    // Unlike an Or over two nodes, which is simply given to no node, a group selection without a
    // node stops the planning.
    EXPECT_EQ(E_FAIL, build(*failing, query));
    EXPECT_EQ(E_FAIL, takeRaised().code);
}

// ---- Links between nodes
// -------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, ALinkPushedDownBecomesATextAndASelectionOnAParameter) {
    // The link says customers.id < regions.customer_id. For a customer with id 3 the child has to
    // read the regions whose customer_id is greater than 3, so the operator turns round when it is
    // seen from the child.
    CComPtr<IQEQueryInfo> query = twoConnectionQuery(QELessThanLink);
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query, 1)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_EQ(1u, root->getChildren().size());
    CQEQueryNode* child = root->getChildren()[0].get();
    CComPtr<IQEField> parentField = sampleField(u"customers", u"id");
    CComPtr<IQEField> childField = regionField(u"customer_id");
    // The names are asked of the fields and not written out, so the expected texts follow the form
    // the connection gives them.
    const std::u16string parentName = text(parentField, &IQEField::get_FullName);
    const std::u16string childName = text(childField, &IQEField::get_FullName);
    // With an empty name or server the comparisons below would still match, yet show nothing about
    // that part of the text.
    ASSERT_FALSE(parentName.empty());
    ASSERT_FALSE(serverOf(other_).empty());

    ASSERT_EQ(1u, root->getLinkConditions().size());
    // The parent's text keeps the link's own operator, and the child's field stands in it as a
    // parameter, written as the server, a colon and the full name in {? }.
    EXPECT_EQ(parentName + u"<{?" + serverOf(other_) + u": " + childName + u"}",
              root->getLinkConditions()[0].str());
    // The child needs no text, since its selection below already carries the link.
    EXPECT_TRUE(child->getLinkConditions().empty());

    CComPtr<IQERangeInfoNode> selection = child->getRangeInfo();
    ASSERT_NE(nullptr, selection.p);
    CComPtr<IQEField> tested;
    ASSERT_EQ(S_OK, selection->get_Field(&tested));
    EXPECT_EQ(childField.p, tested.p);
    // Starts at a value other than the expected one, so a getter that leaves it untouched cannot
    // pass.
    QERangeOperatorEnum rangeOperator = QESelectIfEqual;
    ASSERT_EQ(S_OK, selection->get_Operator(&rangeOperator));
    EXPECT_EQ(QESelectIfGreaterThan, rangeOperator);
    CComVariant value;
    ASSERT_EQ(S_OK, selection->get_Value(&value));
    // The value compared with is a parameter object and not a constant: the parent's id differs
    // from row to row.
    ASSERT_EQ(VT_UNKNOWN, value.vt);
    // Asks the object for the parameter interface; the pointer stays null if it is something else.
    CComQIPtr<IQEParameter> parameter(value.punkVal);
    ASSERT_NE(nullptr, parameter.p);
    // The parameter is named after the parent's field in the same form, the server and then the
    // full name, that the texts use inside {? }.
    EXPECT_EQ(serverOf(sample_) + u": " + parentName, text(parameter.p, &IQEField::get_Name));
    CComPtr<IQETable> parameterTable;
    ASSERT_EQ(S_OK, parameter->get_table(&parameterTable));
    // The table ties the parameter to the parent's side, where its values come from.
    EXPECT_EQ(sampleTable(u"customers").p, parameterTable.p);
    // The link restricts the child only, and the client gave no selection, so the root has none.
    EXPECT_EQ(nullptr, root->getRangeInfo().p);
}

TEST_F(CompositeQueryInfoTest, ALinkFromTheChildIsReadFromTheParentsSide) {
    CComPtr<IQEQueryInfo> query = newQuery();
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name"), regionField(u"name")});
    // The first link runs from parent to child and puts the two tables on two nodes, with
    // customers as the root.
    addLink(query, sampleField(u"customers", u"id"), regionField(u"customer_id"), QEEqualLink,
            QEInnerJoin);
    // The second link is written from the child: regions.id < customers.id. Read from the parent
    // it is customers.id > regions.id; for ids 2 and 5, 2 < 5 becomes 5 > 2.
    addLink(query, regionField(u"id"), sampleField(u"customers", u"id"), QELessThanLink,
            QEInnerJoin);
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query, 1)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_EQ(1u, root->getChildren().size());
    // The expected texts hold for customers as the parent, so this is checked before they are
    // compared.
    ASSERT_EQ(root, planner->findNodeForTable(sampleTable(u"customers")));
    const std::u16string parentName =
        text(sampleField(u"customers", u"id"), &IQEField::get_FullName);
    const std::u16string childName = text(regionField(u"id"), &IQEField::get_FullName);
    // The texts follow the order of the links, so index 1 is the link written from the child.
    ASSERT_EQ(2u, root->getLinkConditions().size());
    EXPECT_EQ(parentName + u">{?" + serverOf(other_) + u": " + childName + u"}",
              root->getLinkConditions()[1].str());
    // The child's selection: both links, in link order, each on the child's own field.
    CComPtr<IQERangeInfoNode> selection = root->getChildren()[0]->getRangeInfo();
    ASSERT_NE(nullptr, selection.p);
    CComPtr<IQERangeInfoNodes> criteria;
    ASSERT_EQ(S_OK, selection->get_ChildNodes(&criteria));
    LONG count = 0;
    ASSERT_EQ(S_OK, criteria->get_Count(&count));
    ASSERT_EQ(2, count);
    // Seen from the child, equality stays as it is. The second link already starts at the child's
    // field, so its less-than is kept here and mirrored only in the parent's text.
    const QERangeOperatorEnum expected[] = {QESelectIfEqual, QESelectIfLessThan};
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQERangeInfoNode> criterion;
        ASSERT_EQ(S_OK, criteria->get_Item(i, &criterion));
        // Starts at an operator that is not among the expected ones.
        QERangeOperatorEnum rangeOperator = QESelectIfIsNull;
        ASSERT_EQ(S_OK, criterion->get_Operator(&rangeOperator));
        EXPECT_EQ(expected[i], rangeOperator);
    }
}

TEST_F(CompositeQueryInfoTest, AChildThatCannotSelectShowsTheMirroredCondition) {
    // Gives the sign each side should show for one link operator. The four orderings swap
    // direction and keep their equals sign, so >= becomes <=; = and != read the same from both
    // sides.
    struct Case {
        QELinkOperatorEnum linkOperator;
        const char16_t* parentText;
        const char16_t* childText;
    };
    const Case cases[] = {
        {QELessThanLink, u"<", u">"},
        {QEGreaterThanOrEqualLink, u">=", u"<="},
        {QEEqualLink, u"=", u"="},
        {QENotEqualLink, u"!=", u"!="},
        {QELessThanOrEqualLink, u"<=", u">="},
        {QEGreaterThanLink, u">", u"<"},
    };
    // Done once and before the first planning, so each case is planned against the changed
    // connection.
    narrow(other_, 136, 157);
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8Of(c.parentText));
        CComPtr<IQEQueryInfo> query = twoConnectionQuery(c.linkOperator);
        // A selection of the client's own on the child shows below that the link adds nothing to
        // it.
        CComPtr<IQERangeInfoNode> own = rangeNode(regionField(u"name"), CComVariant(u"North"));
        ASSERT_EQ(S_OK, query->put_RangeInfo(own));
        auto planner = newPlanner();
        ASSERT_EQ(S_OK, build(*planner, query, 1)) << utf8Of(takeRaised().message);
        CQEQueryNode* root = planner->getRoot();
        ASSERT_EQ(1u, root->getChildren().size());
        CQEQueryNode* child = root->getChildren()[0].get();
        const std::u16string parentName =
            text(sampleField(u"customers", u"id"), &IQEField::get_FullName);
        const std::u16string childName = text(regionField(u"customer_id"), &IQEField::get_FullName);
        ASSERT_EQ(1u, root->getLinkConditions().size());
        // The parent's text is the same as for a child that can select; what changes is on the
        // child's side.
        EXPECT_EQ(parentName + c.parentText + u"{?" + serverOf(other_) + u": " + childName + u"}",
                  root->getLinkConditions()[0].str());
        // Here the child does get a text. For the less-than link the parent shows
        // id<{?...customer_id} and the child shows customer_id>{?...id}, in place of the selection
        // on a parameter.
        ASSERT_EQ(1u, child->getLinkConditions().size());
        EXPECT_EQ(childName + c.childText + u"{?" + serverOf(sample_) + u": " + parentName + u"}",
                  child->getLinkConditions()[0].str());
        // The child keeps the client's selection only, as a copy, and tests it itself.
        CComPtr<IQERangeInfoNode> kept = child->getRangeInfo();
        ASSERT_NE(nullptr, kept.p);
        QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
        // A criterion made from the link would have been joined to the client's one under a parent
        // node. A plain field range shows that there is none.
        ASSERT_EQ(S_OK, kept->get_NodeType(&type));
        EXPECT_EQ(QERange_FieldRangeNode, type);
        EXPECT_NE(own.p, kept.p);
        EXPECT_TRUE(child->getQueryInfo()->getEvaluateSelectionLocally());
    }
}

// ---- Parameter values --------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, ParameterValuesGoToTheNodeOfTheirTableOrToTheRoot) {
    CComPtr<IQEQueryInfo> query = twoConnectionQuery();
    CComPtr<IQEParameterValues> values;
    // The collection belongs to the query, so the values added to it here are what the planner
    // reads.
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
    ASSERT_EQ(S_OK, values->Add(newParameter(u"ofRegions", regions()), CComVariant(int32_t(1))));
    // orders is on the root's connection, but the query does not read it, so no node has this
    // table.
    ASSERT_EQ(S_OK, values->Add(newParameter(u"ofOrders", sampleTable(u"orders")),
                                CComVariant(int32_t(2))));
    ASSERT_EQ(S_OK, values->Add(newParameter(u"ofNone"), CComVariant(int32_t(3))));
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_EQ(1u, root->getChildren().size());
    // Lists the parameter names in a node's query in collection order.
    const auto names = [](CQEQueryNode& node) {
        CComPtr<IQEParameterValues> given;
        EXPECT_EQ(S_OK, node.getQueryInfo()->get_ParameterInputValues(&given));
        std::vector<std::u16string> all;
        LONG count = 0;
        EXPECT_EQ(S_OK, given->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEParameter> item;
            EXPECT_EQ(S_OK, given->GetNthParameter(i, &item));
            // A missing parameter gives an empty name and is not skipped, so it shows up as a
            // difference in the comparison.
            all.push_back(item ? zxtest::textOf<IQEField>(item, &IQEField::get_Name) : u"");
        }
        return all;
    };
    // A table outside the plan gives its value to the root; a parameter without a table has none.
    EXPECT_EQ(std::vector<std::u16string>{u"ofOrders"}, names(*root));
    // Both lists are compared whole. That also shows that ofNone is in neither of them and that no
    // value is given to two nodes.
    EXPECT_EQ(std::vector<std::u16string>{u"ofRegions"}, names(*root->getChildren()[0]));
}

// ---- TopN --------------------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, TopNGoesToTheRootOnlyAndStopsAtTheFirstElsewhere) {
    // On the root's city, by a summary of the region's name when summaryOnChild is set.
    const auto onRoot = [&](bool summaryOnChild) {
        CComPtr<IQETopNInfo> info;
        EXPECT_EQ(S_OK, session_->CreateTopNInfo(&info));
        EXPECT_EQ(S_OK, info->put_GroupField(sampleField(u"customers", u"city")));
        if (summaryOnChild) {
            // The summary comes back as a plain field and has to be asked for its summary
            // interface. The smart pointer keeps its own reference after the temporary is gone.
            CComQIPtr<IQESummaryField> summary(summaryField(regionField(u"name")).p);
            EXPECT_EQ(S_OK, info->put_SummaryField(summary));
        }
        return info;
    };
    const auto onChild = [&] {
        CComPtr<IQETopNInfo> info;
        EXPECT_EQ(S_OK, session_->CreateTopNInfo(&info));
        EXPECT_EQ(S_OK, info->put_GroupField(regionField(u"name")));
        return info;
    };
    // The last member is the number of infos the root's query should hold.
    struct Case {
        const char* description;
        std::vector<CComPtr<IQETopNInfo>> infos;
        LONG given;
    };
    // The infos are taken in order up to the first one that does not belong wholly to the root. In
    // the second case the root's own info comes after the child's and is therefore not given. In
    // the third the group field is on the root, but the summary is read in the child, and that
    // stops it as well.
    const Case cases[] = {
        {"root, root, child", {onRoot(false), onRoot(false), onChild()}, 2},
        {"child, root", {onChild(), onRoot(false)}, 0},
        {"a summary in the child", {onRoot(true), onRoot(false)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CComPtr<IQEQueryInfo> query = twoConnectionQuery();
        CComPtr<IQETopNInfos> infos;
        ASSERT_EQ(S_OK, query->get_TopNInfos(&infos));
        for (const auto& info : c.infos)
            ASSERT_EQ(S_OK, infos->Add(info));
        auto planner = newPlanner();
        ASSERT_EQ(S_OK, build(*planner, query)) << utf8Of(takeRaised().message);
        CComPtr<IQETopNInfos> given;
        ASSERT_EQ(S_OK, planner->getRoot()->getQueryInfo()->get_TopNInfos(&given));
        // Starts at -1, so an output that was never written cannot pass for the expected 0.
        LONG count = -1;
        ASSERT_EQ(S_OK, given->get_Count(&count));
        EXPECT_EQ(c.given, count);
        CComPtr<IQETopNInfo> first;
        // The first info is compared only where one is expected. Its pointer shows that the node
        // is given the client's own object.
        if (c.given > 0 && SUCCEEDED(given->get_Item(0, &first))) {
            EXPECT_EQ(c.infos[0].p, first.p) << "in collection order";
        }
    }
}

// ---- Lookups -----------------------------------------------------------------------------------

TEST_F(CompositeQueryInfoTest, FieldsAndSelectionsFindTheirNodesByKind) {
    // One plan serves the whole test: the root has customers, the child has regions, and orders is
    // in neither.
    auto planner = newPlanner();
    ASSERT_EQ(S_OK, build(*planner, twoConnectionQuery())) << utf8Of(takeRaised().message);
    CQEQueryNode* root = planner->getRoot();
    ASSERT_EQ(1u, root->getChildren().size());
    CQEQueryNode* child = root->getChildren()[0].get();

    CComPtr<IQEExpressionField> onRegions;
    // Made on sample_, the root's connection, but with regions as its table, so the two ways to a
    // node disagree. Expecting the child shows that the table is asked before the connection.
    ASSERT_EQ(S_OK, sample_->CreateExpressionField(CComBSTR(u"1"), CComBSTR(u"e"), QEInt32sValue, 4,
                                                   0, 0, &onRegions));
    CComPtr<IQETables> used;
    ASSERT_EQ(S_OK, onRegions->get_Tables(&used));
    // Adding to the collection the field returned changes the field itself.
    ASSERT_EQ(S_OK, used->Add(regions()));
    CComPtr<IQEExpressionField> onConnection;
    ASSERT_EQ(S_OK, other_->CreateExpressionField(CComBSTR(u"2"), CComBSTR(u"f"), QEInt32sValue, 4,
                                                  0, 0, &onConnection));
    CComPtr<IQEField> city = sampleField(u"customers", u"city");
    CComPtr<IQEField> region = regionField(u"name");
    // orders is on the root's connection and still finds no node: a database field is looked up by
    // its table, without falling back to the connection.
    CComPtr<IQEField> unplanned = sampleField(u"orders", u"amount");
    struct Case {
        const char* what;
        CComPtr<IQEField> field;
        CQEQueryNode* node;
    };
    // A summary is followed down to the field it sums, through more than one level. With no field
    // at the end, or no field at all, the answer is null and the lookup does not fail.
    const Case cases[] = {
        {"a database field", city, root},
        {"a database field of a child", region, child},
        {"a table outside the plan", unplanned, nullptr},
        {"an expression by its first table", CComPtr<IQEField>(onRegions.p), child},
        {"an expression without tables by its connection", CComPtr<IQEField>(onConnection.p),
         child},
        {"a summary of a summary", summaryField(summaryField(region)), child},
        {"a summary without a field", summaryField(), nullptr},
        {"no field", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.node, planner->findNodeForField(c.field));
    }
    // Lookups that find nothing may raise an error; it is dropped here so that it does not reach
    // what follows.
    takeRaised();

    // The value stays empty because only the field decides which node is found.
    const auto on = [&](IQEField* field) { return rangeNode(field, CComVariant()); };
    struct TreeCase {
        const char* what;
        CComPtr<IQERangeInfoNode> tree;
        CQEQueryNode* node;
    };
    // Order matters for a field without a node. In front it leaves the result open, and city then
    // sets the root. After city its null differs from the root already found, and the whole tree
    // gets null. Whether the parent is an And or an Or makes no difference.
    const TreeCase trees[] = {
        {"one field", on(region), child},
        {"fields of one node", parentNode(QERange_OrNode, {on(city), on(city)}), root},
        {"fields of two nodes", parentNode(QERange_AndNode, {on(city), on(region)}), nullptr},
        {"a field without a node first", parentNode(QERange_AndNode, {on(unplanned), on(city)}),
         root},
        {"a field without a node later", parentNode(QERange_AndNode, {on(city), on(unplanned)}),
         nullptr},
        {"no tree", nullptr, nullptr},
    };
    for (const TreeCase& c : trees) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.node, planner->findNodeForRangeInfo(c.tree));
    }
}

TEST_F(CompositeQueryInfoTest, TheTableRecordsAreMadeOncePerTableOfTheQueryAndItsLinks) {
    // build is not called: fillTableMaps is tested alone, on a planner with nothing in it.
    auto planner = newPlanner();
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQELinks> links;
    ASSERT_EQ(S_OK, query->get_Links(&links));
    // The refusal leaves the planner unfilled, so the same planner can be filled further down.
    EXPECT_EQ(E_UNEXPECTED, planner->fillTableMaps({}, links)) << "no tables";
    // links was fetched before this link is added. It is the query's live collection, so the link
    // is seen all the same.
    addLink(query, sampleField(u"orders", u"customer_id"), regionField(u"customer_id"));
    // customers stands here twice and gives one record. The link adds orders and regions, which
    // are not in the list, so the total is 3.
    const QETableList tables{sampleTable(u"customers"), sampleTable(u"customers")};
    ASSERT_EQ(S_OK, planner->fillTableMaps(tables, links));
    const QETableRecords& records = planner->getTableRecords();
    EXPECT_EQ(3u, records.size());
    for (IQETable* table : {sampleTable(u"customers").p, sampleTable(u"orders").p, regions().p}) {
        const auto record = records.find(table);
        ASSERT_TRUE(record.has_value());
        // The way back from record to table must give the same object, which shows that the two
        // directions agree.
        EXPECT_EQ(table, records.tableOf(*record));
    }
    EXPECT_EQ(E_UNEXPECTED, planner->fillTableMaps(tables, links)) << "filled already";

    // The link has a from field only, so its second table cannot be found.
    CComPtr<IQELink> half;
    ASSERT_EQ(S_OK, session_->CreateLink(&half));
    ASSERT_EQ(S_OK, half->put_FromField(sampleField(u"orders", u"id")));
    ASSERT_EQ(S_OK, links->Add(half));
    // A new planner is used because the first is filled and would refuse for that reason, hiding
    // the one tested here.
    EXPECT_EQ(E_UNEXPECTED, newPlanner()->fillTableMaps(tables, links))
        << "a link without a to field";
}

// ---- The connection's capabilities for a query -------------------------------------------------

TEST_F(CompositeQueryInfoTest, ASeveralRowsetPlanCannotSortInTheDriver) {
    // Reads one capability by name. A property that is missing or not a boolean counts as false. A
    // true VARIANT_BOOL is -1 and not 1, so the value is compared with VARIANT_FALSE.
    const auto sorting = [&](IQEProperties* properties) {
        CComPtr<IQEProperty> property;
        EXPECT_EQ(S_OK, properties->get_Item(CComVariant(u"Can Push Down Sorting"), &property));
        CComVariant value;
        if (property) {
            EXPECT_EQ(S_OK, property->get_Value(&value));
        }
        return value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
    };
    CComPtr<IQEProperties> capabilities;
    ASSERT_EQ(S_OK, sample_->get_Properties(&capabilities));
    // The premise of the test: if the driver could not sort at all, the false expected for two
    // connections would show nothing.
    ASSERT_TRUE(sorting(capabilities)) << "the driver sorts";

    CComPtr<IQEQueryInfo> single = newQuery();
    addAll(collection(single, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"name")});
    CComPtr<IQEProperties> forOne;
    ASSERT_EQ(S_OK, sample_->get_PropertiesForQuery(single, &forOne))
        << utf8Of(takeRaised().message);
    EXPECT_TRUE(sorting(forOne));

    CComPtr<IQEProperties> forTwo;
    ASSERT_EQ(S_OK, sample_->get_PropertiesForQuery(twoConnectionQuery(), &forTwo))
        << utf8Of(takeRaised().message);
    // Each driver could sort its own rowset only, and that does not give the order of the joined
    // rows.
    EXPECT_FALSE(sorting(forTwo));
    // The answer for a query is a separate set of properties, so turning sorting off there leaves
    // this one as it was.
    EXPECT_TRUE(sorting(capabilities)) << "the connection keeps its own";

    // A query that cannot be planned gives the planner's failure.
    CComPtr<IQEQueryInfo> grouping = twoConnectionQuery();
    addAll(collection(grouping, &IQEQueryInfo::get_GroupFields),
           {sampleField(u"customers", u"city")});
    CComPtr<IQEProperties> none;
    EXPECT_EQ(kGroupingNotPushed, sample_->get_PropertiesForQuery(grouping, &none));
    // On failure the output stays null, so the caller has nothing to release.
    EXPECT_EQ(nullptr, none.p);
}

} // namespace
