// The composite rowset over trees of in-memory rowsets whose rows depend on their parent's
// current row: how the children of a row combine under each lookup order, inner and outer, with
// unlinked children changing fastest; the order of the columns, the merged output parameter
// values, the binding infos handed to the children, the events, and the refusals.
#include "compositetesting.h"
#include "driverrowsettesting.h"
#include "qeparametervalues.h"
#include "qerowsetcolumns.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "iqeparameter.h"
#include "iqeparameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;

// Returned by the next move after one that ran off the last row; the move that reaches the end
// itself returns S_FALSE.
constexpr HRESULT kPastEnd = HRESULT(0x80049011u);
constexpr HRESULT kCannotMoveBackward = HRESULT(0x80049019u);
const std::u16string kBackwardText =
    u"This rowset does not support moving to the previous or last row.";

// A rowset of a tree whose number of rows depends on its parent's current row: rowsFor[n - 1]
// rows under the parent's row n (the root takes rowsFor[0]); -1 stands for a parent row whose
// link value is null. Its one column gives the number of the current row times 10. A linked
// rowset answers a link tree to its parent without holding one, so that its moves look up
// nothing. It records the binding infos it receives.
class TreeRowset : public TestRowset {
public:
    using Ptr = CComPtr<CComObject<TreeRowset>>;

    static Ptr make(CQESession* session, const char16_t* name, std::vector<int> rowsFor,
                    bool linked) {
        CComObject<TreeRowset>* created = nullptr;
        EXPECT_EQ(S_OK, CComObject<TreeRowset>::CreateInstance(&created));
        // CreateInstance hands out an object without a reference, so the Ptr has to take the first
        // one before anything else uses the object.
        Ptr rowset(created);
        created->setQESession(session, true);
        created->name = name;
        created->rowsFor = std::move(rowsFor);
        created->linked = linked;
        created->field = makeField(name, name);
        created->column = makeColumn(session, created, created->field);
        return rowset;
    }

    // Chooses the row count anew on each open, from the parent's current position, then lets
    // TestRowset do the reading. With rowsFor {2, 0} a child has 2 rows under parent row 1, none
    // under row 2, and none under a row 3 beyond the list.
    HRESULT readFirstRecord() override {
        forgetValue();
        int rows = rowsFor.empty() ? 0 : rowsFor[0];
        // A root has no parent, so the cast gives null and rowsFor[0] stands.
        if (auto* parent = dynamic_cast<CQERowsetBase*>(parentRowset)) {
            const int32_t parentRow = parent->getPosition();
            rows =
                parentRow >= 1 && size_t(parentRow) <= rowsFor.size() ? rowsFor[parentRow - 1] : 0;
        }
        // The -1 entry ends in an error, not in an empty result. The composite still counts the
        // child as having no rows: an outer-joined child with rowsFor {-1, 1} gives the rows "1 -"
        // and "2 1".
        if (rows < 0) {
            lookupFoundNoRows = true;
            position = ROW_POS_PAST_END;
            return SetQEError("TreeRowset", 0, kLinkValueNull, 128, getQESession());
        }
        records = rows;
        return TestRowset::readFirstRecord();
    }
    HRESULT readNextRecord(bool moveForward) override {
        forgetValue();
        return TestRowset::readNextRecord(moveForward);
    }
    HRESULT STDMETHODCALLTYPE Invalidate() override {
        forgetValue();
        return CQERowsetBase::Invalidate();
    }
    // Only records the value and does not pass it to the base class. A binding info of another
    // type is recorded too, as -1, so the length of the list is the number of calls.
    HRESULT setClientBindingInfo(const VARIANT& bindingInfo) override {
        bindings.push_back(bindingInfo.vt == VT_I4 ? bindingInfo.lVal : -1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ParentRowsetLinks(IQELinkNode** ppLinkNode) override {
        // An unlinked rowset leaves the answer to the base class, which was given a null link tree
        // when build attached the rowset.
        if (!linked)
            return CQERowsetBase::get_ParentRowsetLinks(ppLinkNode);
        *ppLinkNode = new LinkNodeFake;
        (*ppLinkNode)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) override {
        CQERowsetColumn* columns[] = {column.p};
        CQERowsetColumns* made = nullptr;
        const HRESULT hr =
            CQERowsetColumns::CreateInstance(&made, getQESession(), columns, rowsetFace());
        *ppColumns = made;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE
    get_ParameterOutputValues(IQEParameterValues** ppParameterValues) override {
        // The failure is looked at first, so a test can make a rowset fail and recover later
        // without touching its values.
        if (FAILED(outputFailure))
            return outputFailure;
        if (!outputs)
            return CQERowsetBase::get_ParameterOutputValues(ppParameterValues);
        return outputs.CopyTo(ppParameterValues);
    }

    // The column keeps the value it last gave, so reads and Invalidate must drop it, or the number
    // of the row before would be shown again. The test for null covers calls made before make has
    // set the column.
    void forgetValue() {
        if (column)
            column->clearCachedValue();
    }

    std::vector<int> rowsFor;
    bool linked = false;
    CComPtr<MockField> field;
    ColumnPtr column;
    // The VT_I4 value of each binding info received, -1 for any other.
    std::vector<int32_t> bindings;
    CComPtr<IQEParameterValues> outputs;
    HRESULT outputFailure = S_OK;
};

// A rowset of a tree as a case gives it: its rows under each parent row, whether it is linked
// to its parent and outer-joined, its own lookup order and its children in attaching order.
struct Node {
    const char16_t* name;
    std::vector<int> rowsFor;
    bool linked = true;
    bool outer = true;
    // A plain int, so that a case can give a value outside the enum, such as 7; build casts it
    // when it sets it.
    int order = QEChildLookup_AllCombinations;
    std::vector<Node> children;
};

// The order filled in here concerns the child's own children, not how the child is combined with
// its siblings; that is up to its parent's order.
Node linkedChild(const char16_t* name, std::vector<int> rowsFor, bool outer,
                 std::vector<Node> children = {}) {
    return {
        name, std::move(rowsFor), true, outer, QEChildLookup_AllCombinations, std::move(children)};
}
// Differs from linkedChild only in the linked flag: its rows still depend on the parent's row
// through rowsFor. Being unlinked changes how fast the child moves among its siblings, not what it
// contains.
Node unlinkedChild(const char16_t* name, std::vector<int> rowsFor, bool outer,
                   std::vector<Node> children = {}) {
    return {
        name, std::move(rowsFor), false, outer, QEChildLookup_AllCombinations, std::move(children)};
}
// The single count is enough because a root has no parent row to depend on. The name R is what
// rowsetNamed is asked for when a test needs the root.
Node root(int rows, int order, std::vector<Node> children) {
    return {u"R", {rows}, false, true, order, std::move(children)};
}

using Rows = std::vector<std::string>;

class CompositeRowsetTest : public DriverRowsetTest {
protected:
    void TearDown() override {
        tree_.clear();
        DriverRowsetTest::TearDown();
    }

    // The rowsets of the tree, made and attached depth first; the first is the root.
    TreeRowset::Ptr build(const Node& node) {
        TreeRowset::Ptr rowset = TreeRowset::make(owner(), node.name, node.rowsFor, node.linked);
        rowset->put_ChildLookupOrder(QEChildLookupOrderEnum(node.order));
        rowset->put_DoOuterJoinWithParent(node.outer ? VARIANT_TRUE : VARIANT_FALSE);
        tree_.push_back(rowset);
        for (const Node& child : node.children) {
            TreeRowset::Ptr made = build(child);
            // The link tree is null for linked children too. What makes one linked is the answer
            // of TreeRowset::get_ParentRowsetLinks, so a change there affects each tree with
            // linked children.
            EXPECT_EQ(S_OK, rowset->AttachChildRowset(made, nullptr));
        }
        return rowset;
    }
    CComPtr<IQERowset> composite(IQERowset* rootRowset) {
        return makeComposite(owner(), rootRowset);
    }
    CComPtr<IQERowset> compositeOf(const Node& tree) { return composite(build(tree)); }
    // Finds the first rowset of that name in building order, so with several trees in one test R
    // means the root of the first. Gives null when there is none; the pointer is not counted and
    // is only good while tree_ holds the rowset.
    TreeRowset* rowsetNamed(const char16_t* name) {
        for (TreeRowset::Ptr& rowset : tree_)
            if (rowset->name == name)
                return rowset;
        return nullptr;
    }

    // Each row as the numbers of the current rows of the rowsets in column order, "-" for a
    // null record.
    static std::string rowOf(IQERowset* rowset) {
        std::string row;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComVariant value;
            EXPECT_EQ(S_OK, column->get_Value(&value)) << utf8Of(takeRaised().message);
            if (!row.empty())
                row += ' ';
            // A value is the row number times 10, so 20 prints as 2; an empty variant is the null
            // record of a child without a current row. With R on row 1, x on row 2 and y null the
            // result is "1 2 -".
            row += value.vt == VT_EMPTY ? std::string("-") : std::to_string(value.lVal / 10);
        }
        return row;
    }
    static Rows rowsOf(IQERowset* rowset) { return readForward(rowset, rowOf); }
    // Checks the code twice, as returned and as raised, and takes the raised error away before the
    // next call is checked.
    static void expectRaised(HRESULT expected, HRESULT actual, const std::u16string& message) {
        EXPECT_EQ(expected, actual);
        const Raised raised = takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(expected, raised.code);
        EXPECT_EQ(message, raised.message);
    }

    std::vector<TreeRowset::Ptr> tree_;
};

// ---- The combinations -------------------------------------------------------------------------

struct CombinationCase {
    const char* name;
    Node tree;
    Rows expected;
};

void PrintTo(const CombinationCase& combination, std::ostream* out) {
    *out << combination.name;
}

class CompositeCombinationTest : public CompositeRowsetTest,
                                 public ::testing::WithParamInterface<CombinationCase> {};

TEST_P(CompositeCombinationTest, RowsAreTheCombinationsOfTheTree) {
    CComPtr<IQERowset> rowset = compositeOf(GetParam().tree);
    ASSERT_TRUE(rowset);
    EXPECT_EQ(GetParam().expected, rowsOf(rowset));
    // Again from the first row: the tree starts over.
    EXPECT_EQ(GetParam().expected, rowsOf(rowset));
}

// With linked children x of 2 rows and y of 3, every pairing is shown, 2 * 3 = 6 rows, with x
// changing fastest.
constexpr int kAll = QEChildLookup_AllCombinations;
// The children advance side by side, so the longer one sets the number of rows, 3 for the same x
// and y; the shorter one is null once it has run out, which makes the last row "1 - 3".
constexpr int kAtOnce = QEChildLookup_AllAtOnce;
// One child is read through while the other is null, then the next: 2 + 3 = 5 rows, none of which
// shows both.
constexpr int kOneAtATime = QEChildLookup_OneAtATime;
// Like kAtOnce, except that a child with a single row repeats it: 1 row beside 3 gives "1 1 1", "1
// 1 2", "1 1 3". A child of 2 rows is not repeated but turns null.
constexpr int kAtOnceCompatible = QEChildLookup_AllAtOnce_BackwardCompatible;

// Each number in rowsFor belongs to a row of the direct parent. In Grandchildren, x has 2 rows
// under root row 1; the first has one g row, the second none, and g is inner-joined, so only "1 1
// 1 1" remains. In AtOnceInnerEmpty root row 1 stays because x has rows, though y is inner-joined
// and empty; root row 2, where both are empty, is dropped. AtOnceOuterEmpty keeps its root rows
// although both children are empty, since x is outer-joined. In TwoUnlinked u runs through its
// rows for each row of v.
INSTANTIATE_TEST_SUITE_P(
    Trees, CompositeCombinationTest,
    ::testing::Values(
        // One linked child with rows under the first parent row only.
        CombinationCase{
            "OneChildInner", root(2, kAll, {linkedChild(u"x", {2, 0}, false)}), {"1 1", "1 2"}},
        CombinationCase{"OneChildOuter",
                        root(2, kAll, {linkedChild(u"x", {2, 0}, true)}),
                        {"1 1", "1 2", "2 -"}},
        // A single linked child is combined the same way under every order.
        CombinationCase{"OneChildOneAtATime",
                        root(2, kOneAtATime, {linkedChild(u"x", {2, 0}, true)}),
                        {"1 1", "1 2", "2 -"}},
        CombinationCase{
            "OneChildAtOnceInner", root(2, kAtOnce, {linkedChild(u"x", {0, 1}, false)}), {"2 1"}},
        // Two linked children with 2 and 3 rows.
        CombinationCase{"AllCombinations",
                        root(1, kAll, {linkedChild(u"x", {2}, true), linkedChild(u"y", {3}, true)}),
                        {"1 1 1", "1 2 1", "1 1 2", "1 2 2", "1 1 3", "1 2 3"}},
        CombinationCase{
            "AllAtOnce",
            root(1, kAtOnce, {linkedChild(u"x", {2}, true), linkedChild(u"y", {3}, true)}),
            {"1 1 1", "1 2 2", "1 - 3"}},
        CombinationCase{
            "OneAtATime",
            root(1, kOneAtATime, {linkedChild(u"x", {2}, true), linkedChild(u"y", {3}, true)}),
            {"1 1 -", "1 2 -", "1 - 1", "1 - 2", "1 - 3"}},
        CombinationCase{"AllAtOnceCompatible",
                        root(1, kAtOnceCompatible,
                             {linkedChild(u"x", {2}, true), linkedChild(u"y", {3}, true)}),
                        {"1 1 1", "1 2 2", "1 - 3"}},
        // A child with one row repeats it under the backward-compatible order, and is null
        // after the first row under the other.
        CombinationCase{"SingleRowRepeatsUnderCompatible",
                        root(1, kAtOnceCompatible,
                             {linkedChild(u"x", {1}, true), linkedChild(u"y", {3}, true)}),
                        {"1 1 1", "1 1 2", "1 1 3"}},
        CombinationCase{
            "SingleRowIsNullAfterTheFirstUnderAtOnce",
            root(1, kAtOnce, {linkedChild(u"x", {1}, true), linkedChild(u"y", {3}, true)}),
            {"1 1 1", "1 - 2", "1 - 3"}},
        // Empty children: an inner-joined one rejects the row under every order but those
        // that let a row through when any child has rows.
        CombinationCase{
            "AllCombinationsInnerEmpty",
            root(2, kAll, {linkedChild(u"x", {2, 1}, true), linkedChild(u"y", {0, 1}, false)}),
            {"2 1 1"}},
        CombinationCase{
            "AllCombinationsOuterEmpty",
            root(2, kAll, {linkedChild(u"x", {2, 1}, true), linkedChild(u"y", {0, 1}, true)}),
            {"1 1 -", "1 2 -", "2 1 1"}},
        CombinationCase{
            "AtOnceInnerEmpty",
            root(3, kAtOnce,
                 {linkedChild(u"x", {2, 0, 1}, false), linkedChild(u"y", {0, 0, 1}, false)}),
            {"1 1 -", "1 2 -", "3 1 1"}},
        CombinationCase{
            "AtOnceOuterEmpty",
            root(2, kAtOnce, {linkedChild(u"x", {0, 0}, true), linkedChild(u"y", {0, 0}, false)}),
            {"1 - -", "2 - -"}},
        CombinationCase{"CompatibleInnerEmpty",
                        root(2, kAtOnceCompatible,
                             {linkedChild(u"x", {1, 0}, false), linkedChild(u"y", {2, 0}, false)}),
                        {"1 1 1", "1 1 2"}},
        CombinationCase{"OneAtATimeFirstEmpty",
                        root(2, kOneAtATime,
                             {linkedChild(u"x", {0, 0}, false), linkedChild(u"y", {2, 0}, false)}),
                        {"1 - 1", "1 - 2"}},
        CombinationCase{
            "OneAtATimeAllEmptyOuter",
            root(1, kOneAtATime, {linkedChild(u"x", {0}, true), linkedChild(u"y", {0}, false)}),
            {"1 - -"}},
        // A null link value of the parent counts as a child without rows.
        CombinationCase{
            "NullLinkValueInner", root(2, kAll, {linkedChild(u"x", {-1, 1}, false)}), {"2 1"}},
        CombinationCase{"NullLinkValueOuter",
                        root(2, kAll, {linkedChild(u"x", {-1, 1}, true)}),
                        {"1 -", "2 1"}},
        // Unlinked children are the fastest digits, over every combination of the linked
        // ones, the first attached fastest.
        CombinationCase{
            "UnlinkedFastest",
            root(1, kAll, {linkedChild(u"x", {2}, true), unlinkedChild(u"u", {2}, true)}),
            {"1 1 1", "1 1 2", "1 2 1", "1 2 2"}},
        CombinationCase{
            "TwoUnlinked",
            root(2, kAll, {unlinkedChild(u"u", {2, 2}, true), unlinkedChild(u"v", {1, 2}, true)}),
            {"1 1 1", "1 2 1", "2 1 1", "2 2 1", "2 1 2", "2 2 2"}},
        CombinationCase{"UnlinkedWithAtOnce",
                        root(1, kAtOnce,
                             {linkedChild(u"x", {2}, true), linkedChild(u"y", {1}, true),
                              unlinkedChild(u"u", {2}, true)}),
                        {"1 1 1 1", "1 1 1 2", "1 2 - 1", "1 2 - 2"}},
        CombinationCase{"UnlinkedWithOneAtATime",
                        root(1, kOneAtATime,
                             {linkedChild(u"x", {1}, true), linkedChild(u"y", {1}, true),
                              unlinkedChild(u"u", {2}, true)}),
                        {"1 1 - 1", "1 1 - 2", "1 - 1 1", "1 - 1 2"}},
        CombinationCase{
            "UnlinkedInnerEmpty", root(2, kAll, {unlinkedChild(u"u", {0, 0}, false)}), {}},
        CombinationCase{
            "UnlinkedOuterEmpty",
            root(2, kAll, {unlinkedChild(u"u", {0, 0}, true), unlinkedChild(u"v", {2, 2}, true)}),
            {"1 - 1", "1 - 2", "2 - 1", "2 - 2"}},
        // Grandchildren: a row of a child that its own inner-joined child rejects is passed
        // over; the columns follow the tree depth first.
        CombinationCase{"Grandchildren",
                        root(2, kAll,
                             {linkedChild(u"x", {2, 1}, true, {linkedChild(u"g", {1, 0}, false)}),
                              unlinkedChild(u"u", {1, 1}, true)}),
                        {"1 1 1 1", "2 1 1 1"}},
        CombinationCase{
            "OuterGrandchildren",
            root(2, kAll, {linkedChild(u"x", {0, 2}, true, {linkedChild(u"g", {2, 0}, true)})}),
            {"1 - -", "2 1 1", "2 1 2", "2 2 -"}},
        CombinationCase{"EmptyRoot", root(0, kAll, {linkedChild(u"x", {1}, true)}), {}},
        CombinationCase{"RootWithoutChildren", root(3, kAll, {}), {"1", "2", "3"}}),
    [](const ::testing::TestParamInfo<CombinationCase>& param) {
        // GoogleTest appends this to the test's name, so it must be unique and made of letters and
        // digits.
        return std::string(param.param.name);
    });

TEST_F(CompositeRowsetTest, UnlinkedChildrenCombineAlikeUnderEveryOrder) {
    for (int order : {kAll, kAtOnce, kOneAtATime, kAtOnceCompatible}) {
        SCOPED_TRACE(order);
        // The order governs linked children only. Under root row 1, u gives 2 rows beside a null
        // v; under root row 2, the one row of u is paired with each of the 2 of v. The same 4 rows
        // must come back whichever order is set.
        CComPtr<IQERowset> rowset = compositeOf(
            root(2, order, {unlinkedChild(u"u", {2, 1}, true), unlinkedChild(u"v", {0, 2}, true)}));
        EXPECT_EQ((Rows{"1 1 -", "1 2 -", "2 1 1", "2 1 2"}), rowsOf(rowset));
    }
}

TEST_F(CompositeRowsetTest, AnOrderOutsideTheKnownOnesFailsOnTheNextMove) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        // With one child there is nothing to combine for the first row, so the value 7 goes
        // unnoticed until a move has to decide how to advance. Linked and unlinked children fail
        // alike there.
        Node tree = root(
            2, 7, {linked ? linkedChild(u"x", {1, 1}, true) : unlinkedChild(u"x", {1, 1}, true)});
        CComPtr<IQERowset> rowset = compositeOf(tree);
        ASSERT_EQ(S_OK, rowset->MoveFirst()) << "the first row goes through";
        EXPECT_EQ("1 1", rowOf(rowset));
        const HRESULT hr = rowset->MoveNext();
        EXPECT_EQ(E_UNEXPECTED, hr);
        const Raised raised = takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(E_UNEXPECTED, raised.code);
    }
    // Two linked children are combined by the order at once.
    CComPtr<IQERowset> rowset =
        compositeOf(root(1, 0, {linkedChild(u"x", {1}, true), linkedChild(u"y", {1}, true)}));
    // The order 0 is refused as well. With two linked children the first row already depends on
    // the order, so the failure comes from MoveFirst.
    EXPECT_EQ(E_UNEXPECTED, rowset->MoveFirst());
    takeRaised();
}

// ---- The rowset's own members -----------------------------------------------------------------

TEST_F(CompositeRowsetTest, ColumnsFollowTheTreeDepthFirst) {
    CComPtr<IQERowset> rowset =
        compositeOf(root(1, kAll,
                         {linkedChild(u"x", {1}, true, {linkedChild(u"g", {1}, true)}),
                          unlinkedChild(u"u", {1}, true, {unlinkedChild(u"h", {1}, true)})}));
    EXPECT_EQ((std::vector<std::u16string>{u"R", u"x", u"g", u"u", u"h"}), columnNames(rowset));
    // A new collection on every call, which keeps the tree alive.
    CComPtr<IQERowsetColumns> first = columnsOf(rowset);
    CComPtr<IQERowsetColumns> second = columnsOf(rowset);
    EXPECT_NE(first.p, second.p);
    // The tree has to be on a row before its references are dropped, so that the column read at
    // the end has a value.
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    tree_.clear();
    rowset = nullptr;
    LONG count = 0;
    EXPECT_EQ(S_OK, first->get_Count(&count));
    EXPECT_EQ(5, count);
    CComPtr<IQERowsetColumn> column;
    // Index 2 of R, x, g, u, h is g, whose first row reads 1 * 10 = 10.
    ASSERT_EQ(S_OK, first->get_Item(CComVariant(int32_t(2)), &column));
    CComVariant value;
    EXPECT_EQ(S_OK, column->get_Value(&value)) << utf8Of(takeRaised().message);
    EXPECT_EQ(10, value.lVal) << "the grandchild's first row";
}

TEST_F(CompositeRowsetTest, OutputParameterValuesAreMergedInTreeOrder) {
    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, session_->CreateParameters(&parameters));
    std::vector<CComPtr<IQEParameter>> made;
    // One parameter for each case of the merge: first is set by R only, shared by both R and y,
    // last by y only.
    for (const char16_t* name : {u"first", u"shared", u"last"}) {
        CComPtr<IQEParameter> parameter;
        ASSERT_EQ(S_OK, parameters->MakeParameterWithId(
                            nullptr, CComBSTR(name), CComBSTR(name), CComBSTR(u""),
                            QEOutputParameter, QEInt32sValue, 4, 0, VARIANT_TRUE, VARIANT_FALSE,
                            VARIANT_FALSE, CComVariant(), &parameter));
        made.push_back(parameter);
    }
    auto valuesOf = [&](std::vector<std::pair<IQEParameter*, int32_t>> items) {
        CQEParameterValues* values = nullptr;
        EXPECT_EQ(S_OK, CQEParameterValues::CreateInstance(&values, owner()));
        CComPtr<IQEParameterValues> held;
        // Attach takes over the reference that CreateInstance returned; assigning the raw pointer
        // would add a second one and leak the collection.
        held.Attach(values);
        for (auto& [parameter, value] : items)
            EXPECT_EQ(S_OK, held->Add(parameter, CComVariant(value)));
        return held;
    };
    CComPtr<IQERowset> rowset =
        compositeOf(root(1, kAll, {linkedChild(u"x", {1}, true), linkedChild(u"y", {1}, true)}));
    rowsetNamed(u"R")->outputs = valuesOf({{made[0], 1}, {made[1], 2}});
    rowsetNamed(u"y")->outputs = valuesOf({{made[1], 20}, {made[2], 3}});

    // A rowset that fails leaves nothing behind: the next call merges afresh.
    rowsetNamed(u"x")->outputFailure = E_ACCESSDENIED;
    CComPtr<IQEParameterValues> merged;
    EXPECT_EQ(E_ACCESSDENIED, rowset->get_ParameterOutputValues(&merged));
    EXPECT_FALSE(merged);
    rowsetNamed(u"x")->outputFailure = S_OK;

    ASSERT_EQ(S_OK, rowset->get_ParameterOutputValues(&merged));
    LONG count = 0;
    EXPECT_EQ(S_OK, merged->get_Count(&count));
    ASSERT_EQ(3, count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEParameter> parameter;
        EXPECT_EQ(S_OK, merged->GetNthParameter(i, &parameter));
        // A parameter stays where it was first met: shared keeps the second place that R gave it,
        // though its value 20 comes from y.
        EXPECT_EQ(made[size_t(i)].p, parameter.p) << i;
        CComVariant value;
        EXPECT_EQ(S_OK, merged->get_Value(CComVariant(int32_t(i)), &value));
        EXPECT_EQ((std::vector<int32_t>{1, 20, 3})[size_t(i)], value.lVal)
            << "a later rowset's value replaces an earlier one";
    }
    CComPtr<IQEParameterValues> again;
    ASSERT_EQ(S_OK, rowset->get_ParameterOutputValues(&again));
    EXPECT_EQ(merged.p, again.p) << "made on the first request, then kept";
}

TEST_F(CompositeRowsetTest, BindingInfosGoToTheRootAndChildrenBeforeTheyRead) {
    CComPtr<IQERowset> rowset = compositeOf(
        root(2, kAll, {linkedChild(u"x", {1, 2}, true), unlinkedChild(u"u", {1, 1}, true)}));
    // Given before the first move, because the rowsets receive it as they are opened.
    ASSERT_EQ(S_OK, rowset->SetupClientBindingInfo(CComVariant(int32_t(7))));
    EXPECT_EQ((Rows{"1 1 1", "2 1 1", "2 2 1"}), rowsOf(rowset));
    // Rowsets of other classes than the driver's are given them before every open.
    EXPECT_EQ((std::vector<int32_t>{7}), rowsetNamed(u"R")->bindings);
    EXPECT_EQ((std::vector<int32_t>{7, 7}), rowsetNamed(u"x")->bindings);
    // The 2 root rows open u twice, and it runs out after each of the 3 combinations of R and x
    // ("1 1", "2 1", "2 2"), which opens it again: 2 + 3 = 5, even where no further row of x
    // follows.
    EXPECT_EQ((std::vector<int32_t>{7, 7, 7, 7, 7}), rowsetNamed(u"u")->bindings)
        << "opened for each parent row and again each time it runs out";
}

TEST_F(CompositeRowsetTest, AChildFoundEmptyBeforeAnyRowIsPositionedStopsTheBindings) {
    // Under root row 1, x is opened first and turns out empty while no row has been positioned
    // yet; from then on the children are handed something other than the 7, recorded as -1.
    CComPtr<IQERowset> rowset = compositeOf(
        root(2, kAll, {linkedChild(u"x", {0, 1}, true), linkedChild(u"y", {1, 1}, true)}));
    ASSERT_EQ(S_OK, rowset->SetupClientBindingInfo(CComVariant(int32_t(7))));
    EXPECT_EQ((Rows{"1 - 1", "2 1 1"}), rowsOf(rowset));
    EXPECT_EQ(7, rowsetNamed(u"R")->bindings.front()) << "the root always receives them";
    EXPECT_EQ((std::vector<int32_t>{7, -1}), rowsetNamed(u"x")->bindings);
    // y comes after x, so not even its first opening brings the 7.
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), rowsetNamed(u"y")->bindings);

    // A null link value: the child is told to forget the binding infos it never used.
    CComPtr<IQERowset> nullLink = compositeOf(root(2, kAll, {linkedChild(u"n", {-1, 1}, true)}));
    ASSERT_EQ(S_OK, nullLink->SetupClientBindingInfo(CComVariant(int32_t(7))));
    EXPECT_EQ((Rows{"1 -", "2 1"}), rowsOf(nullLink));
    // Two calls belong to the one failed opening, the 7 and then the one that clears it, and the
    // third to the opening for root row 2.
    EXPECT_EQ((std::vector<int32_t>{7, -1, -1}), rowsetNamed(u"n")->bindings);

    // Found empty after a row was positioned: the bindings still go.
    CComPtr<IQERowset> later = compositeOf(
        root(2, kAll, {linkedChild(u"a", {1, 0}, true), linkedChild(u"b", {1, 1}, true)}));
    ASSERT_EQ(S_OK, later->SetupClientBindingInfo(CComVariant(int32_t(7))));
    EXPECT_EQ((Rows{"1 1 1", "2 - 1"}), rowsOf(later));
    // a has a row under root row 1, so a row was already positioned by the time a is found empty
    // under root row 2, and b gets the 7 both times.
    EXPECT_EQ((std::vector<int32_t>{7, 7}), rowsetNamed(u"b")->bindings);
}

TEST_F(CompositeRowsetTest, MovesFireTheCompositesOwnEvents) {
    CComPtr<IQERowset> rowset = compositeOf(root(1, kAll, {linkedChild(u"x", {1}, true)}));
    // The recorder listens to the composite alone, so the list of exactly four events shows that
    // the moves of the root and the child inside it are not passed on.
    CComPtr<RowsetEventRecorder> recorder = RowsetEventRecorder::adviseOn(rowset);
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    // Reaching the end is not a failure: MoveNext gives S_FALSE and the status in the event stays
    // Ok. Only the move after that is refused with kPastEnd.
    EXPECT_EQ(S_FALSE, rowset->MoveNext());
    EXPECT_EQ((std::vector<RowsetEvent>{{"WillMove", QEMoveFirst},
                                        {"MoveComplete", QEEventStatus_Ok},
                                        {"WillMove", QEMoveNext},
                                        {"MoveComplete", QEEventStatus_Ok}}),
              recorder->take());
    VARIANT_BOOL eof = VARIANT_FALSE;
    EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
    EXPECT_EQ(VARIANT_TRUE, eof) << "the root is past its end";
    EXPECT_EQ(kPastEnd, rowset->MoveNext());
    takeRaised();
}

TEST_F(CompositeRowsetTest, RefusesWhatAForwardOnlyRowsetCannotDo) {
    CComPtr<IQERowset> rowset = compositeOf(root(2, kAll, {linkedChild(u"x", {1, 1}, true)}));
    // A row is made current first, so that the refusals can be seen to leave it alone: it still
    // reads "1 1" after all of them.
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    expectRaised(kCannotMoveBackward, rowset->MovePrevious(), kBackwardText);
    expectRaised(kCannotMoveBackward, rowset->MoveLast(), kBackwardText);
    CComVariant bookmark;
    EXPECT_EQ(E_NOTIMPL, rowset->get_Bookmark(&bookmark));
    EXPECT_EQ(E_NOTIMPL, rowset->put_Bookmark(CComVariant(int32_t(1))));
    expectRaised(E_NOTIMPL, rowset->put_Name(CComBSTR(u"other")), u"");
    EXPECT_EQ(S_OK, rowset->Cancel());
    EXPECT_EQ("1 1", rowOf(rowset)) << "Cancel does nothing";

    CComBSTR name;
    EXPECT_EQ(S_OK, rowset->get_Name(&name));
    EXPECT_EQ(std::u16string(u"R"), std::u16string(name.m_str, name.Length())) << "the root's";
    EXPECT_EQ(E_POINTER, rowset->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, rowset->get_State(nullptr));
    EXPECT_EQ(E_POINTER, rowset->get_Columns(nullptr));
    EXPECT_EQ(E_POINTER, rowset->get_ParameterOutputValues(nullptr));
    EXPECT_EQ(E_POINTER, rowset->BuildTableForRowset(nullptr));
    takeRaised();

    EXPECT_EQ(QERowsetOpen, stateOf(rowset));
    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ(QERowsetClosed, stateOf(rowset)) << "the root's state";
    EXPECT_EQ(QERowsetClosed, rowsetNamed(u"x")->state) << "the root closes its children";
}

TEST_F(CompositeRowsetTest, WithoutARootItIsClosedAndReadsNothing) {
    // Making a composite without a root succeeds. What only describes it, such as its state, name
    // and columns, gets an empty or closed answer, while a move fails.
    CComPtr<IQERowset> rowset = composite(nullptr);
    ASSERT_TRUE(rowset);
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    CComBSTR name;
    EXPECT_EQ(S_OK, rowset->get_Name(&name));
    EXPECT_EQ(0u, name.Length());
    EXPECT_EQ(E_FAIL, rowset->MoveFirst());
    takeRaised();
    EXPECT_EQ((std::vector<std::u16string>{}), columnNames(rowset));
    CComPtr<IQERowsetHierarchy> hierarchy;
    // The hierarchy interface is offered even when there is no root behind the composite.
    EXPECT_EQ(S_OK,
              rowset->QueryInterface(IID_IQERowsetHierarchy, reinterpret_cast<void**>(&hierarchy)));
}

} // namespace
