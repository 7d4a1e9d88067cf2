// The field and table collectors of a query, and the query info's list of required fields, over
// the fields and tables of the SQLite sample database: each field and table listed once, in the
// order first met, across every part of the query that names fields.
#include "mockcatalog.h"
#include "qequerycollectors.h"
#include "qetreedepth.h"
#include "queryinfotesting.h"

#include "atl/combstr.h"
#include "iqeexpressionfield.h"
#include "iqejoinnode.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqerangevalue.h"
#include "iqesortfields.h"
#include "iqetables.h"
#include "win/safearray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Builds the parts of a query (parameters, value lists, ranges, join trees) and turns what the
// collectors return into strings, so that a test compares a whole result, order and duplicates
// included, with a plain vector of names. The table prefix in a field's string is itself found
// with CollectFieldTables, so the field tests lean on that collector as well.
class CollectorsTest : public QueryInfoTest {
protected:
    // "table.field" of each field (its table's name and its own name); "?name" for a field
    // without a table.
    std::vector<std::string> namesOf(const QEFieldList& list) {
        // A prefix needs exactly one table. A failed lookup, no table and several tables all give
        // "?", so a parameter p without a table reads "?p", while the amount field of orders reads
        // "orders.amount".
        std::vector<std::string> names;
        for (const CComPtr<IQEField>& field : list) {
            std::string table = "?";
            QETableList tables;
            if (SUCCEEDED(CollectFieldTables(field, tables)) && tables.size() == 1)
                table = utf8Of(textOf<IQETable>(tables[0], &IQETable::get_Name)) + ".";
            names.push_back(table + utf8Of(textOf<IQEField>(field, &IQEField::get_Name)));
        }
        return names;
    }
    static std::vector<std::string> tableNames(const QETableList& tables) {
        std::vector<std::string> names;
        for (const CComPtr<IQETable>& table : tables)
            names.push_back(utf8Of(textOf<IQETable>(table, &IQETable::get_Name)));
        return names;
    }
    // The raw pointer is wrapped in a CComPtr of the field interface, which takes its own
    // reference before the temporary from newParameter lets go of its one.
    CComPtr<IQEField> parameter(const char16_t* name, IQETable* table = nullptr) {
        return CComPtr<IQEField>(newParameter(name, table).p);
    }
    // The variant is filled in by hand, so the reference it will release when cleared has to be
    // added by hand too. The object must not be null, since AddRef is called on it.
    static CComVariant objectValue(IUnknown* object) {
        CComVariant value;
        value.vt = VT_UNKNOWN;
        value.punkVal = object;
        object->AddRef();
        return value;
    }
    // Packs the elements into a zero-based one-dimensional array of variants. The returned variant
    // owns the array and destroys it when cleared.
    static CComVariant listOf(std::initializer_list<CComVariant> elements) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
        LONG index = 0;
        for (const CComVariant& element : elements) {
            // SafeArrayPutElement copies the variant into the array, so an object in it gets a
            // reference of its own and the caller's element stays as it was. The cast is there
            // because the function takes a pointer to non-const.
            EXPECT_EQ(S_OK, SafeArrayPutElement(array, &index, const_cast<CComVariant*>(&element)));
            ++index;
        }
        CComVariant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return value;
    }
    // Each bound may be a plain value or an object made by objectValue, which is how a field gets
    // inside a range.
    CComVariant between(const CComVariant& start, const CComVariant& end) {
        CComPtr<IQERangeValue> range;
        EXPECT_EQ(S_OK, session_->CreateRangeValue(&range));
        EXPECT_EQ(S_OK, range->put_StartValue(start));
        EXPECT_EQ(S_OK, range->put_EndValue(end));
        return objectValue(range);
    }
    // A join of two sides, each a table or a subtree.
    CComPtr<IQEJoinNode> join(IQETable* from, IQETable* to, IQEJoinNode* fromTree = nullptr,
                              IQEJoinNode* toTree = nullptr) {
        CComPtr<IQEJoinNode> node;
        EXPECT_EQ(S_OK, session_->CreateJoinNode(&node));
        // A null argument skips its setter, so that side stays as CreateJoinNode left it. A table
        // and a subtree may be given for different sides of one node.
        if (from) {
            EXPECT_EQ(S_OK, node->put_FromTable(from));
        }
        if (to) {
            EXPECT_EQ(S_OK, node->put_ToTable(to));
        }
        if (fromTree) {
            EXPECT_EQ(S_OK, node->put_FromSubTree(fromTree));
        }
        if (toTree) {
            EXPECT_EQ(S_OK, node->put_ToSubTree(toTree));
        }
        return node;
    }
    // Empties a node's children, which breaks the reference cycle of a node that was added to its
    // own child collection.
    static void clearChildren(IQERangeInfoNode* node) {
        CComPtr<IQERangeInfoNodes> children;
        ASSERT_EQ(S_OK, node->get_ChildNodes(&children));
        LONG count = 0;
        children->get_Count(&count);
        // The first child is removed as many times as there were children, because those behind it
        // move down to index 0. Counting an index upwards would skip every second one.
        while (count-- > 0)
            children->Remove(CComVariant(int32_t(0)));
    }
};

// With the flag set, memo and blob fields go to the end of the list. Both halves keep their own
// order, and duplicates stay, unlike in the collectors tested below.
TEST_F(CollectorsTest, RequiredFieldListMovesMemoAndBlobFieldsLast) {
    CComPtr<IQEQueryInfo> query = newQuery();
    QEFieldList list;
    // Never made: nothing.
    EXPECT_EQ(S_OK, objectOf(query)->getRequiredFieldList(list, true));
    EXPECT_TRUE(list.empty());

    CComPtr<IQEField> notes = sampleField(u"customers", u"notes");
    CComPtr<IQEField> logo = sampleField(u"customers", u"logo");
    // The sample catalog has to report these two types, or the reordering below would have nothing
    // to move.
    QEValueTypeEnum type{};
    ASSERT_EQ(S_OK, notes->get_DataType(&type));
    ASSERT_EQ(QEMemoValue, type);
    ASSERT_EQ(S_OK, logo->get_DataType(&type));
    ASSERT_EQ(QEBlobValue, type);
    // A field whose type cannot be read counts as an unknown type: it stays in place.
    auto* unreadable = new NiceMock<MockField>;
    // The smart pointer holds the mock, and the raw pointer is kept for setting up its calls.
    CComPtr<IQEField> heldUnreadable(unreadable);
    ON_CALL(*unreadable, get_DataType(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*unreadable, get_Name(_)).WillByDefault(textOf(u"unreadable"));
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"customers", u"id"), notes, sampleField(u"customers", u"name"),
            heldUnreadable, logo, sampleField(u"customers", u"city"), notes});

    // Notes, logo and notes stood at places 2, 5 and 7 and now follow the other four. Memo and
    // blob share one tail in the order met, so logo stays between the two notes.
    EXPECT_EQ(S_OK, objectOf(query)->getRequiredFieldList(list, true));
    EXPECT_EQ((std::vector<std::string>{"customers.id", "customers.name", "?unreadable",
                                        "customers.city", "customers.notes", "customers.logo",
                                        "customers.notes"}),
              namesOf(list));
    list.clear();
    // Without the flag the list is the query's own order, with nothing moved.
    EXPECT_EQ(S_OK, objectOf(query)->getRequiredFieldList(list, false));
    EXPECT_EQ((std::vector<std::string>{"customers.id", "customers.notes", "customers.name",
                                        "?unreadable", "customers.logo", "customers.city",
                                        "customers.notes"}),
              namesOf(list));
}

// The parts are read in this order: required fields, sort fields, group fields, record selection,
// group selection, then detail fields and parameter values when asked for. Names are repeated
// within a part and across parts to show that the first place met is the one kept.
TEST_F(CollectorsTest, QueryFieldsAreListedOnceInTheOrderOfTheQuerysParts) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEField> name = sampleField(u"customers", u"name");
    CComPtr<IQEField> id = sampleField(u"customers", u"id");
    CComPtr<IQEField> amount = sampleField(u"orders", u"amount");
    CComPtr<IQEField> p = parameter(u"p");
    CComPtr<IQEField> q = parameter(u"q");
    CComPtr<IQEField> r = parameter(u"r");
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields), {name, id, name});
    CComPtr<IQESortFields> sort;
    ASSERT_EQ(S_OK, query->get_SortFields(&sort));
    // Name is already known from the required fields, so of the two sort fields just amount adds
    // an entry.
    EXPECT_EQ(S_OK, sort->Add(name, VARIANT_TRUE));
    EXPECT_EQ(S_OK, sort->Add(amount, VARIANT_FALSE));
    addAll(collection(query, &IQEQueryInfo::get_GroupFields), {sampleField(u"customers", u"city")});
    // The record selection: fields inside a list and the bounds of a range value; parameters.
    EXPECT_EQ(S_OK,
              query->put_RangeInfo(parentNode(
                  QERange_AndNode,
                  {rangeNode(sampleField(u"customers", u"country"), CComVariant(u"NO")),
                   rangeNode(id, listOf({objectValue(sampleField(u"customers", u"credit_limit")),
                                         CComVariant(int32_t(3)), objectValue(r)})),
                   parentNode(QERange_OrNode,
                              {rangeNode(sampleField(u"customers", u"joined"),
                                         between(objectValue(sampleField(u"orders", u"order_date")),
                                                 objectValue(sampleField(u"orders", u"ship_time")))),
                               rangeNode(p, CComVariant(int32_t(1)))})})));
    EXPECT_EQ(S_OK, query->put_GroupRangeInfo(
                        rangeNode(sampleField(u"customers", u"is_active"), CComVariant(true))));
    // Status is met nowhere else, so it shows whether the detail fields were read. The repeated id
    // must not move.
    addAll(collection(query, &IQEQueryInfo::get_DetailFields), {sampleField(u"orders", u"status"), id});
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
    // The collection takes parameters, so the field pointers are queried for that interface. Q is
    // new here, while p was already met in the selection and keeps its earlier place.
    EXPECT_EQ(S_OK, values->Add(CComQIPtr<IQEParameter>(q), CComVariant(int32_t(2))));
    EXPECT_EQ(S_OK, values->Add(CComQIPtr<IQEParameter>(p), CComVariant(int32_t(2))));

    const std::vector<std::string> common{
        "customers.name",     "customers.id",       "orders.amount",   "customers.city",
        "customers.country",  "customers.credit_limit", "customers.joined", "orders.order_date",
        "orders.ship_time"};
    QEFieldList list;
    // With both flags off, r and p are left out even though they stand in the record selection,
    // and status and q are missing because their parts are not read.
    ASSERT_EQ(S_OK, CollectQueryFields(query, list, false, false));
    std::vector<std::string> expected = common;
    expected.push_back("customers.is_active");
    EXPECT_EQ(expected, namesOf(list));

    list.clear();
    // With both flags on, the parameters appear where they are met rather than at the end: r
    // between credit_limit and joined, p after ship_time.
    ASSERT_EQ(S_OK, CollectQueryFields(query, list, true, true));
    expected = {"customers.name",   "customers.id",      "orders.amount",
                "customers.city",   "customers.country", "customers.credit_limit",
                "?r",               "customers.joined",  "orders.order_date",
                "orders.ship_time", "?p",                "customers.is_active",
                "orders.status",    "?q"};
    EXPECT_EQ(expected, namesOf(list));

    // Failures: a null query, a node of no known type in either tree.
    EXPECT_EQ(E_POINTER, CollectQueryFields(nullptr, list, true, true));
    for (int badType : {int(QERange_UnspecifiedNode), 4}) {
        CComPtr<IQERangeInfoNode> bad = rangeNode(name, CComVariant(int32_t(1)));
        // The node starts as a valid condition and just its type is overwritten, so the type alone
        // causes the failure. The cast through int allows a value that the enumeration does not
        // name.
        ASSERT_EQ(S_OK, bad->put_NodeType(QERangeNodeTypeEnum(badType)));
        CComPtr<IQEQueryInfo> other = newQuery();
        ASSERT_EQ(S_OK, other->put_GroupRangeInfo(parentNode(QERange_OrNode, {bad})));
        list.clear();
        // The bad node lies one level down in the group selection, and its error still comes out
        // of the whole call. The next check passes the same node as the root.
        EXPECT_EQ(E_INVALIDARG, CollectQueryFields(other, list, false, false)) << badType;
        EXPECT_EQ(E_INVALIDARG, CollectRangeInfoFields(bad, list, true)) << badType;
    }
    // A null tree adds nothing.
    list.clear();
    // An absent tree is a normal state of a query and succeeds, whereas a null query is an error.
    EXPECT_EQ(S_OK, CollectRangeInfoFields(nullptr, list, true));
    EXPECT_TRUE(list.empty());
}

// Each value is collected twice, without and with parameters. Lists and ranges are opened up, also
// when nested, and an object that is neither a field nor a range is ignored without an error.
TEST_F(CollectorsTest, ValueFieldsOfEachKindOfValue) {
    CComPtr<IQEField> name = sampleField(u"customers", u"name");
    CComPtr<IQEField> p = parameter(u"p");
    struct Case {
        const char* what;
        CComVariant value;
        std::vector<std::string> withoutParameters;
        std::vector<std::string> withParameters;
    };
    // In the list case p, name, name gives just name without parameters, and p, name with them:
    // the second name is dropped and the order of the elements is kept.
    const Case cases[] = {
        {"a plain value", CComVariant(int32_t(4)), {}, {}},
        {"a field", objectValue(name), {"customers.name"}, {"customers.name"}},
        {"a parameter", objectValue(p), {}, {"?p"}},
        {"a list", listOf({objectValue(p), objectValue(name), objectValue(name)}),
         {"customers.name"}, {"?p", "customers.name"}},
        {"a range", between(objectValue(name), objectValue(p)), {"customers.name"},
         {"customers.name", "?p"}},
        {"a list of ranges", listOf({between(objectValue(p), CComVariant(int32_t(1))),
                                     between(CComVariant(int32_t(1)), objectValue(name))}),
         {"customers.name"}, {"?p", "customers.name"}},
        {"an object of another kind", objectValue(sampleTable(u"orders")), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QEFieldList list;
        EXPECT_EQ(S_OK, CollectValueFields(c.value, list, false));
        EXPECT_EQ(c.withoutParameters, namesOf(list));
        // Emptied so that the order seen next comes from the second call alone; a name left over
        // from the first would stand ahead of p.
        list.clear();
        EXPECT_EQ(S_OK, CollectValueFields(c.value, list, true));
        EXPECT_EQ(c.withParameters, namesOf(list));
    }
}

// How the tables are found depends on the kind of field: a database field has one, an expression
// field a collection, a summary field those of the field it summarizes, and a parameter the one it
// was given.
TEST_F(CollectorsTest, FieldTablesOfEachKindOfField) {
    CComPtr<IQETable> customers = sampleTable(u"customers");
    CComPtr<IQETable> orders = sampleTable(u"orders");
    CComPtr<IQEExpressionField> expression;
    // The expression is a bare constant that names no field, so its tables are just those added to
    // its collection below.
    ASSERT_EQ(S_OK, sample_->CreateExpressionField(CComBSTR(u"1"), CComBSTR(u"e"), QEInt32sValue,
                                                   4, 0, 0, &expression))
        << utf8Of(takeRaised().message);
    CComPtr<IQETables> used;
    ASSERT_EQ(S_OK, expression->get_Tables(&used));
    // The collection belongs to the field, so adding to it changes what the collector reads.
    // Orders goes first to show that the collection's order is kept, not an alphabetical one.
    EXPECT_EQ(S_OK, used->Add(orders));
    EXPECT_EQ(S_OK, used->Add(customers));
    CComPtr<IQEField> amount = sampleField(u"orders", u"amount");
    struct Case {
        const char* what;
        CComPtr<IQEField> field;
        std::vector<std::string> tables;
        HRESULT result = S_OK;
    };
    // The nested summary is followed down through both levels to amount, which gives orders. The
    // two failing rows expect an empty list as well as the error.
    const Case cases[] = {
        {"a database field", amount, {"orders"}},
        {"an expression field", CComPtr<IQEField>(expression.p), {"orders", "customers"}},
        {"a summary of a summary", summaryField(summaryField(amount)), {"orders"}},
        {"a parameter of a table", parameter(u"p", customers), {"customers"}},
        // Unset objects read as E_FAIL: the tables cannot be read.
        {"a summary without a field", summaryField(), {}, E_FAIL},
        {"a parameter without a table", parameter(u"q"), {}, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QETableList tables;
        // The second call below gets the same list without clearing it, so a table added twice
        // would show up as a longer result.
        EXPECT_EQ(c.result, CollectFieldTables(c.field, tables));
        EXPECT_EQ(c.tables, tableNames(tables));
        // A table is added only once.
        EXPECT_EQ(c.result, CollectFieldTables(c.field, tables));
        EXPECT_EQ(c.tables, tableNames(tables));
        takeRaised();
    }
    // A field of another kind adds nothing.
    auto* other = new NiceMock<MockField>;
    CComPtr<IQEField> heldOther(other);
    // The mock has to write the kind and also return success; otherwise the collector would see a
    // failed read instead of an unknown kind.
    ON_CALL(*other, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Unknown), Return(S_OK)));
    QETableList tables;
    EXPECT_EQ(S_OK, CollectFieldTables(heldOther, tables));
    EXPECT_TRUE(tables.empty());
}

// Tables come from the fields of the query, detail fields included, and on request from the join
// tree. A field that fails is skipped, but a broken selection tree ends the call with an error.
TEST_F(CollectorsTest, QueryTablesAreListedOnce) {
    CComPtr<IQEQueryInfo> query = newQuery();
    QETableList tables;
    EXPECT_EQ(E_POINTER, CollectQueryTables(nullptr, tables, true));
    // Fields of two tables named again and again, in the detail fields and the selection; a
    // parameter's table only through its parameter value, which the tables do not take.
    CComPtr<IQEField> name = sampleField(u"customers", u"name");
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {sampleField(u"orders", u"amount"), name, sampleField(u"orders", u"id")});
    addAll(collection(query, &IQEQueryInfo::get_DetailFields),
           {sampleField(u"products", u"name"), name});
    EXPECT_EQ(S_OK, query->put_RangeInfo(rangeNode(sampleField(u"order_lines", u"quantity"),
                                                   CComVariant(int32_t(2)))));
    // No other part names customer_totals, so its absence from the expected list shows that
    // parameter values are not searched for tables.
    CComPtr<IQEField> p = parameter(u"p", sampleTable(u"customer_totals"));
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
    EXPECT_EQ(S_OK, values->Add(CComQIPtr<IQEParameter>(p), CComVariant(int32_t(2))));
    // A field whose tables cannot be read is passed over.
    auto* broken = new NiceMock<MockExpressionField>;
    CComPtr<IQEField> heldBroken(static_cast<IQEField*>(broken));
    // The kind has to read as an expression, or the collector would never ask for the tables and
    // meet the refusal set up next.
    ON_CALL(*broken, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Expression), Return(S_OK)));
    ON_CALL(*broken, get_Tables(_)).WillByDefault(Return(E_ACCESSDENIED));
    addAll(collection(query, &IQEQueryInfo::get_GroupFields), {heldBroken});

    // Orders and customers come from the required fields, order_lines from the selection and
    // products from the detail fields. The broken group field leaves no trace, and the call still
    // succeeds.
    const std::vector<std::string> expected{"orders", "customers", "order_lines", "products"};
    EXPECT_EQ(S_OK, CollectQueryTables(query, tables, false));
    EXPECT_EQ(expected, tableNames(tables));
    tables.clear();
    // Asking for the join tables of a query that has no join tree yet changes nothing and is no
    // error.
    EXPECT_EQ(S_OK, CollectQueryTables(query, tables, true));
    EXPECT_EQ(expected, tableNames(tables));

    // The join tree adds its tables not listed yet, in tree order (from side first, depth
    // first); only when they are asked for.
    ASSERT_EQ(S_OK, query->put_JoinInfo(join(
                        nullptr, nullptr, join(sampleTable(u"customer_totals"), sampleTable(u"orders")),
                        join(sampleTable(u"odd \"names\""), sampleTable(u"customers")))));
    tables.clear();
    EXPECT_EQ(S_OK, CollectQueryTables(query, tables, false));
    EXPECT_EQ(expected, tableNames(tables));
    tables.clear();
    EXPECT_EQ(S_OK, CollectQueryTables(query, tables, true));
    EXPECT_EQ((std::vector<std::string>{"orders", "customers", "order_lines", "products",
                                        "customer_totals", "odd \"names\""}),
              tableNames(tables));
    // A tree of no known type fails the collection.
    CComPtr<IQERangeInfoNode> bad = rangeNode(name, CComVariant(int32_t(1)));
    ASSERT_EQ(S_OK, bad->put_NodeType(QERange_UnspecifiedNode));
    ASSERT_EQ(S_OK, query->put_RangeInfo(bad));
    // Just the result is checked here, since the list still holds the tables of the previous call.
    EXPECT_EQ(E_INVALIDARG, CollectQueryTables(query, tables, true));
}

// A tree that leads back to itself would be walked forever, so the walk stops at a depth bound and
// reports E_UNEXPECTED. Both the selection tree and the join tree are covered.
TEST_F(CollectorsTest, SelectionTreesThatContainThemselvesEndTheCollection) {
    CComPtr<IQEField> name = sampleField(u"customers", u"name");
    CComPtr<IQERangeInfoNode> self =
        parentNode(QERange_OrNode, {rangeNode(name, CComVariant(int32_t(1)))});
    CComPtr<IQERangeInfoNodes> children;
    ASSERT_EQ(S_OK, self->get_ChildNodes(&children));
    // The node now holds a reference to itself through its children, so it has to be emptied
    // before the test ends.
    ASSERT_EQ(S_OK, children->Add(self));
    QEFieldList list;
    EXPECT_EQ(E_UNEXPECTED, CollectRangeInfoFields(self, list, true));
    CComPtr<IQEQueryInfo> query = newQuery();
    ASSERT_EQ(S_OK, query->put_RangeInfo(self));
    QETableList tables;
    // The same failure passes through the table collector, which reads the selection on its way to
    // the tables.
    EXPECT_EQ(E_UNEXPECTED, CollectQueryTables(query, tables, true));
    clearChildren(self);

    // A join tree that holds itself, directly or through a descendant.
    ASSERT_EQ(S_OK, query->put_RangeInfo(nullptr));
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields), {name});
    // Loop is its own from side. Outer and inner hold each other, so that cycle is closed one
    // level further down.
    CComPtr<IQEJoinNode> loop = join(nullptr, sampleTable(u"orders"));
    ASSERT_EQ(S_OK, loop->put_FromSubTree(loop));
    CComPtr<IQEJoinNode> outer = join(sampleTable(u"customers"), nullptr);
    CComPtr<IQEJoinNode> inner = join(nullptr, sampleTable(u"orders"), outer);
    ASSERT_EQ(S_OK, outer->put_ToSubTree(inner));
    for (IQEJoinNode* tree : {loop.p, outer.p}) {
        ASSERT_EQ(S_OK, query->put_JoinInfo(tree));
        tables.clear();
        EXPECT_EQ(E_UNEXPECTED, CollectQueryTables(query, tables, true));
        tables.clear();
        // Without the join tables the tree is not walked, so its cycle does no harm and the table
        // of the required field is returned.
        EXPECT_EQ(S_OK, CollectQueryTables(query, tables, false));
        EXPECT_EQ(std::vector<std::string>{"customers"}, tableNames(tables));
    }
    takeRaised();
    // Broken again, or their references would keep them alive.
    ASSERT_EQ(S_OK, loop->put_FromSubTree(nullptr));
    // Cutting the link from outer to inner is enough; inner may keep its reference to outer once
    // nothing leads back.
    ASSERT_EQ(S_OK, outer->put_ToSubTree(nullptr));

    // A chain as deep as the bound is walked; one level more is not.
    CComPtr<IQERangeInfoNode> chain = rangeNode(name, CComVariant(int32_t(2)));
    // The condition itself is the first level, so one parent fewer than the bound is added. With a
    // bound of 3, two parents over the condition would make three levels.
    for (int level = 1; level < kRangeInfoTreeMaxDepth; ++level)
        chain = parentNode(QERange_AndNode, {chain});
    list.clear();
    EXPECT_EQ(S_OK, CollectRangeInfoFields(chain, list, true));
    // The one field sits at the very bottom, so finding it shows that the walk reached the deepest
    // level.
    EXPECT_EQ(1u, list.size());
    // One more parent puts the condition a level beyond the bound. This tree has no cycle, so
    // depth alone decides the failure.
    EXPECT_EQ(E_UNEXPECTED,
              CollectRangeInfoFields(parentNode(QERange_AndNode, {chain}), list, true));
}

} // namespace
