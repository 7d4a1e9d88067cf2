// The walks of selection trees: the push-down scan, the conversion into driver range records
// (which children drop out and which fail it), the deep copy with and without a mapping of its
// fields, the mapping of values, and trees that contain themselves.
#include "mockcatalog.h"
#include "qedatabasefield.h"
#include "qeenumnumber.h"
#include "qefields.h"
#include "qerangeinfonode.h"
#include "qerangevalue.h"
#include "rangeinfotree.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerangeinfonodes.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// A null pointer prints as "(null)", so a missing name shows up as a differing string in the
// failed comparison instead of ending the test run.
std::string u8(const DbChar* text) {
    return text ? NQLib500::SWCharString(text).toUtf8() : std::string("(null)");
}

// A null pointer and a value of kind None print alike, so the strings the tests compare do not
// tell the two apart.
std::string show(const DbValue* value) {
    if (!value || value->kind == DbValueKind_None)
        return "none";
    switch (value->kind) {
    case DbValueKind_Scalar: {
        // The text belongs to the caller and is released with std::free, which is why it is copied
        // into a std::string before it goes.
        DbChar* text = DbValueToString(value);
        const std::string shown = u8(text);
        std::free(text);
        return shown;
    }
    case DbValueKind_FieldInfo:
        // A field used as a value is shown by name alone, so tests that must tell two fields apart
        // give them different names.
        return "field " + u8(static_cast<const DbFieldInfo*>(value->content)->fieldName);
    default:
        // Other kinds show their number and not their content: two lists with different elements
        // would print the same here.
        return "kind " + std::to_string(value->kind);
    }
}

// "AND(a=1,OR(b7x))": field name, operator number, value.
std::string show(const DbRangeInfo& node) {
    // Recurses into the children, which must all be non-null. A group without children keeps its
    // brackets, so an empty And prints as "AND()" and can be told from one that was dropped.
    switch (node.nodeKind) {
    case DbRangeNode_And:
    case DbRangeNode_Or: {
        std::string shown = node.nodeKind == DbRangeNode_And ? "AND(" : "OR(";
        for (uint32_t i = 0; i < node.nChildren; ++i)
            shown += (i ? "," : "") + show(*node.children[i]);
        return shown + ")";
    }
    case DbRangeNode_FieldRange:
        // Tested before the field is read below, so that a range record without content gives a
        // readable mismatch rather than a null dereference.
        if (!node.fieldRange)
            return "range without content";
        // The three parts follow one another without a separator: field a, operator 5 and value 12
        // give "a512". Expected strings in the tests have to be read that way.
        return u8(node.fieldRange->field->fieldName) +
               std::to_string(node.fieldRange->rangeOperator) + show(node.fieldRange->values);
    default:
        return "kind " + std::to_string(node.nodeKind);
    }
}

// A record freed at the end.
struct HeldRangeInfo {
    // The record is put into its empty state before a conversion sees it, so the destructor can
    // free it whether the conversion filled it, stopped halfway or did not touch it.
    HeldRangeInfo() { InitDbRangeInfo(&record); }
    ~HeldRangeInfo() { FreeDbRangeInfo(&record); }
    DbRangeInfo record;
};

// A mapping of fields for copies: per field, left out, or the fields that stand for it.
class TestMapper : public QEFieldMapper {
public:
    // The mapper keeps plain pointers to the session and the fields. The tests hold the fields in
    // smart pointers declared before the mapper, so they outlive it.
    explicit TestMapper(CQESession* session) : session_(session) {}

    void leaveOut(IQEField* field) { leftOut_.push_back(field); }
    void map(IQEField* field, std::vector<IQEField*> to) { mapped_[field] = std::move(to); }

    // Gives one of three answers: the field is left out and no list is made, the list holds the
    // fields registered for it, or, for a field nobody registered, the list holds the field
    // itself.
    HRESULT processOmnivarField(IQEField* field, bool* leaveOut,
                                IQEFields** mappedFields) override {
        // Counted ahead of every exit, so a left-out field counts as well and a count of zero
        // proves that the mapper was not asked at all.
        ++calls;
        *leaveOut = false;
        *mappedFields = nullptr;
        // Looked up first: a field that is both left out and mapped counts as left out.
        for (IQEField* out : leftOut_) {
            if (out == field) {
                *leaveOut = true;
                return S_OK;
            }
        }
        CQEFields* fields = nullptr;
        HRESULT hr = CQEFields::Create(&fields, session_, false, true);
        if (FAILED(hr))
            return hr;
        const auto found = mapped_.find(field);
        // Both branches give a temporary vector, a copy of the registered list or a new one with
        // the field in it, and the range-for keeps that temporary alive until the loop ends.
        for (IQEField* to : found != mapped_.end() ? found->second : std::vector{field})
            fields->Add(to);
        *mappedFields = fields;
        return S_OK;
    }

    int calls = 0;

private:
    CQESession* session_;
    std::vector<IQEField*> leftOut_;
    std::map<IQEField*, std::vector<IQEField*>> mapped_;
};

// The helpers build trees through the session's own interfaces and turn the result of a walk into
// a short string, so a test can state a whole tree in one expected value.
class RangeInfoTreeTest : public zxtest::SessionTest {
protected:
    void TearDown() override {
        // Trees that contain themselves hold themselves: the tests break their cycles.
        SessionTest::TearDown();
    }

    // A field named `name` of the type; a field of an expression without tables, so that it
    // converts without a table map.
    static CComPtr<zxtest::MockExpressionField> fieldNamed(const char16_t* name,
                                                           QEValueTypeEnum type = QEInt32sValue) {
        // The NiceMock keeps calls to methods without a set behaviour from being reported; the
        // three behaviours below are what the tests here set on a field.
        CComPtr<zxtest::MockExpressionField> field(new NiceMock<zxtest::MockExpressionField>);
        ON_CALL(*field, get_FieldKind(_))
            .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Expression), Return(S_OK)));
        ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(name));
        ON_CALL(*field, get_DataType(_)).WillByDefault(DoAll(SetArgPointee<0>(type), Return(S_OK)));
        return field;
    }
    // The helpers check with EXPECT because they return a value; the ASSERT macros can be used
    // just in functions that return void.
    CComPtr<IQERangeInfoNode> node(QERangeNodeTypeEnum type) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(type));
        return made;
    }
    CComPtr<IQERangeInfoNode> range(IQEField* field, QERangeOperatorEnum op,
                                    const CComVariant& value) {
        CComPtr<IQERangeInfoNode> made = node(QERange_FieldRangeNode);
        // A null field leaves the node without one, the state in which a fresh field range starts.
        if (field) {
            EXPECT_EQ(S_OK, made->put_Field(field));
        }
        EXPECT_EQ(S_OK, made->put_Operator(op));
        // The value goes in after the field, so that it meets a node whose type is known.
        // ACopyIsDeepAndCoerced builds one node by hand in the reverse order to get a value that
        // was not coerced.
        EXPECT_EQ(S_OK, made->put_Value(value));
        return made;
    }
    // Children are added straight to the collection, so the tree has exactly the listed nodes.
    // Building by AppendANDedCriteria would leave a placeholder in front. The same node may be
    // listed twice or under several parents.
    CComPtr<IQERangeInfoNode> parent(QERangeNodeTypeEnum type,
                                     std::initializer_list<IQERangeInfoNode*> children) {
        CComPtr<IQERangeInfoNode> made = node(type);
        for (IQERangeInfoNode* child : children)
            EXPECT_EQ(S_OK, childrenOf(made)->Add(child));
        return made;
    }
    static CComPtr<IQERangeInfoNodes> childrenOf(IQERangeInfoNode* n) {
        CComPtr<IQERangeInfoNodes> children;
        EXPECT_EQ(S_OK, n->get_ChildNodes(&children));
        return children;
    }
    // Takes the count first and then removes index 0 that many times, since the rest move down
    // after each removal. For a tree that contains itself this is what breaks the ring of
    // references and lets the nodes be released.
    static void clearChildren(IQERangeInfoNode* n) {
        CComPtr<IQERangeInfoNodes> children = childrenOf(n);
        LONG count = 0;
        children->get_Count(&count);
        while (count-- > 0)
            children->Remove(CComVariant(int32_t(0)));
    }

    // Checks the result code and gives the text of the record just on an expected success. After
    // an expected failure the string is empty, because what the record holds then is not part of
    // the tests.
    std::string converted(IQERangeInfoNode* tree, HRESULT expected = S_OK,
                          const QETableToDbTableMap* tables = nullptr) {
        HeldRangeInfo out;
        EXPECT_EQ(expected, ConvertIQERangeInfoNodeToDbRangeInfo(tree, out.record, owner(), tables,
                                                                  nullptr));
        return FAILED(expected) ? std::string() : show(out.record);
    }
    // The tree in the form of its conversion, for comparing copies; fields of values by name.
    std::string shape(IQERangeInfoNode* tree) {
        // The map is present but empty, as in the other conversions here that have a field as a
        // value. The mock fields are expressions, so they need no entry in it.
        const QETableToDbTableMap noTables;
        return converted(tree, S_OK, &noTables);
    }

    // The mapping flag follows from the mapper: none given means a plain copy. Tests in which the
    // flag and the mapper disagree call CloneRangeInfoTree themselves.
    CComPtr<IQERangeInfoNode> copyOf(IQERangeInfoNode* tree, HRESULT expected = S_OK,
                                     QEFieldMapper* mapper = nullptr) {
        CComPtr<IQERangeInfoNode> copy;
        EXPECT_EQ(expected, CloneRangeInfoTree(tree, &copy, owner(), mapper != nullptr, mapper));
        // A failure may come after part of the tree has been copied, so the result pointer is
        // checked to be still null: a caller must not be handed half a selection.
        if (FAILED(expected)) {
            EXPECT_EQ(nullptr, copy.p) << "a failed copy leaves nothing";
        }
        return copy;
    }
};

// Both flags come back by reference. NotIsNull sets the null flag just as IsNull does, and an Or
// sets its flag even when it has no children.
TEST_F(RangeInfoTreeTest, TheScanFindsOrNodesAndNullTests) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a");
    struct Case {
        const char* what;
        CComPtr<IQERangeInfoNode> tree;
        HRESULT result;
        bool hasOr;
        bool hasIsNull;
    };
    // A missing tree is a success without findings, while a node type outside the known ones is an
    // error, both at the root and below an And.
    const Case cases[] = {
        {"no tree", nullptr, S_OK, false, false},
        {"one comparison", range(a, QESelectIfLessThan, CComVariant(int32_t(1))), S_OK, false,
         false},
        {"an And of comparisons",
         parent(QERange_AndNode, {range(a, QESelectIfEqual, CComVariant(int32_t(1)))}), S_OK, false,
         false},
        {"an Or holding NotIsNull",
         parent(QERange_OrNode, {range(a, QESelectIfNotIsNull, CComVariant())}), S_OK, true, true},
        {"IsNull below an And with an empty Or",
         parent(QERange_AndNode,
                {node(QERange_OrNode), range(a, QESelectIfIsNull, CComVariant())}),
         S_OK, true, true},
        {"an Unspecified node", node(QERange_UnspecifiedNode), E_INVALIDARG, false, false},
        {"a node of no type below an And", parent(QERange_AndNode, {node(QERangeNodeTypeEnum(7))}),
         E_INVALIDARG, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case starts from false; a flag left true by the
        // case before would hide a scan that finds nothing.
        bool hasOr = false;
        bool hasIsNull = false;
        EXPECT_EQ(c.result, ScanRangeInfoTree(c.tree, hasOr, hasIsNull));
        EXPECT_EQ(c.hasOr, hasOr);
        EXPECT_EQ(c.hasIsNull, hasIsNull);
    }
}

// Dropping a child of an And selects more rows and dropping one of an Or selects fewer. So a child
// that cannot be converted has to fail the whole tree, and just the field range without a field
// may vanish.
TEST_F(RangeInfoTreeTest, TheConversionLeavesOutOnlyPlaceholders) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a");
    CComPtr<zxtest::MockExpressionField> b = fieldNamed(u"b", QEStringValue);

    // What an append to a fresh node leaves first: a field range without a field.
    CComPtr<IQERangeInfoNode> appended = node(QERange_FieldRangeNode);
    // The append changes the node in place: made as a field range, it converts as an And after
    // this, with the placeholder as its first child.
    ASSERT_EQ(S_OK, appended->AppendANDedCriteria(range(a, QESelectIfEqual, CComVariant(int32_t(5)))));
    ASSERT_EQ(S_OK, appended->AppendANDedCriteria(range(b, QESelectIfLike, CComVariant(u"x*"))));
    // Three children have become two: field a with operator 1 and value 5, and field b with
    // operator 7 and value x*.
    EXPECT_EQ("AND(a15,b7x*)", converted(appended));

    const QETableToDbTableMap noTables;
    // The empty And stays as "AND()". It holds for any record, so leaving it out of the Or would
    // change what is selected.
    EXPECT_EQ("OR(a1field b,AND())",
              converted(parent(QERange_OrNode,
                               {range(a, QESelectIfEqual, CComVariant(static_cast<IDispatch*>(b.p))),
                                node(QERange_AndNode)}),
                        S_OK, &noTables));

    // A value without a driver form fails the And rather than widening it.
    CComVariant wide;
    // Filled by hand to make the type exactly VT_I8. The field it is compared with has an unknown
    // type, so there is no type to coerce the value to.
    wide.vt = VT_I8;
    wide.llVal = 1;
    CComPtr<zxtest::MockExpressionField> untyped = fieldNamed(u"u", QEUnknownValue);
    // The first child converts without trouble, so the failure comes with part of the record
    // already built, and the held record still has to be freed cleanly.
    converted(parent(QERange_AndNode, {range(a, QESelectIfEqual, CComVariant(int32_t(1))),
                                       range(untyped, QESelectIfEqual, wide)}),
              HRESULT(0x80049004u));

    // A field whose table is not among the call's tables fails an Or rather than narrowing it.
    CComPtr<zxtest::MockTable> table(new NiceMock<zxtest::MockTable>);
    CQEDatabaseField* made = nullptr;
    ASSERT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&made, owner(), table, nullptr));
    CComPtr<IQEField> elsewhere(static_cast<IQEDatabaseField*>(made));
    // The empty map is passed on purpose: this is a database field, so its table is looked up,
    // unlike that of the expression fields above.
    converted(parent(QERange_OrNode, {range(a, QESelectIfEqual, CComVariant(int32_t(1))),
                                      range(elsewhere, QESelectIfIsNull, CComVariant())}),
              HRESULT(0x80049025u), &noTables);

    // A placeholder can be left out just as a child. As the root it would leave no selection at
    // all, so the conversion fails.
    converted(node(QERange_FieldRangeNode), E_FAIL);
    // Wrong node types give E_UNEXPECTED here, while the scan and the copy answer the same trees
    // with E_INVALIDARG.
    converted(node(QERange_UnspecifiedNode), E_UNEXPECTED);
    converted(parent(QERange_AndNode, {node(QERangeNodeTypeEnum(4))}), E_UNEXPECTED);
    // The three walks differ on a null tree as well: the scan succeeds, the conversion and the
    // copy return E_POINTER.
    converted(nullptr, E_POINTER);
}

TEST_F(RangeInfoTreeTest, ACopyIsDeepAndCoerced) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a", QENumberValue);
    CComPtr<zxtest::MockExpressionField> b = fieldNamed(u"b", QEStringValue);
    // A value put before its field stays text in the source.
    CComPtr<IQERangeInfoNode> textFirst = node(QERange_FieldRangeNode);
    ASSERT_EQ(S_OK, textFirst->put_Value(CComVariant(u"12")));
    ASSERT_EQ(S_OK, textFirst->put_Field(a));
    ASSERT_EQ(S_OK, textFirst->put_Operator(QESelectIfGreaterThan));
    // The second child is a placeholder. It sits below an Or here, to show that the conversion
    // drops it there as it does below an And.
    CComPtr<IQERangeInfoNode> either =
        parent(QERange_OrNode, {range(b, QESelectIfStartWith, CComVariant(u"x")),
                                node(QERange_FieldRangeNode)});
    CComPtr<IQERangeInfoNode> tree = parent(QERange_AndNode, {textFirst, either});

    // Taken before the copy exists, so the comparison further down also covers changes that the
    // copying itself might make to the source.
    const std::string before = shape(tree);
    CComPtr<IQERangeInfoNode> copy = copyOf(tree);
    ASSERT_TRUE(copy);
    // The shapes agree although the source holds the text "12" and the copy a number, since both
    // convert to 12. The pointer checks below are what prove the nodes to be separate.
    EXPECT_EQ(shape(tree), shape(copy));
    EXPECT_NE(tree.p, copy.p);
    CComPtr<IQERangeInfoNode> copiedFirst;
    ASSERT_EQ(S_OK, childrenOf(copy)->get_Item(0, &copiedFirst));
    EXPECT_NE(textFirst.p, copiedFirst.p);
    CComVariant value;
    // The copy puts the field before the value, so the text is coerced to the field's number type
    // on the way and arrives as a double.
    ASSERT_EQ(S_OK, copiedFirst->get_Value(&value));
    EXPECT_EQ(VT_R8, value.vt) << "the copy's field came first";

    // Changing the copy leaves the source as it was.
    ASSERT_EQ(S_OK, copiedFirst->put_Operator(QESelectIfLessThan));
    // The copy loses its children after one of them has been given another operator. A child
    // shared with the source would show up as a changed operator, and a shared collection as
    // missing children.
    clearChildren(copy);
    EXPECT_EQ(before, shape(tree));
    EXPECT_EQ("AND(a512,OR(b9x))", before) << "the placeholder below the Or drops out";

    copyOf(node(QERange_UnspecifiedNode), E_INVALIDARG);
    copyOf(parent(QERange_OrNode, {node(QERangeNodeTypeEnum(9))}), E_INVALIDARG);
    CComPtr<IQERangeInfoNode> none;
    // The null arguments one by one: no source, no place for the result, and the mapping flag set
    // without a mapper.
    EXPECT_EQ(E_POINTER, CloneRangeInfoTree(nullptr, &none, owner(), false, nullptr));
    EXPECT_EQ(E_POINTER, CloneRangeInfoTree(tree, nullptr, owner(), false, nullptr));
    EXPECT_EQ(E_POINTER, CloneRangeInfoTree(tree, &none, owner(), true, nullptr))
        << "a mapping needs its mapper";
}

TEST_F(RangeInfoTreeTest, ACopyWithMappingReplacesAndLeavesOutFields) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a");
    CComPtr<zxtest::MockExpressionField> b = fieldNamed(u"b");
    CComPtr<zxtest::MockExpressionField> c = fieldNamed(u"c");
    CComPtr<zxtest::MockExpressionField> under = fieldNamed(u"under");
    CComPtr<zxtest::MockExpressionField> other = fieldNamed(u"other");
    TestMapper mapper(owner());
    // One field for each outcome: a is replaced by one field, b is left out, and c has two
    // replacements, which a single comparison cannot hold.
    mapper.map(a, {under});
    mapper.leaveOut(b);
    mapper.map(c, {under, other});

    // Field a appears both as the compared field and as the operand, so the mapping has to reach
    // the value as well as the node's field.
    CComPtr<IQERangeInfoNode> tree =
        parent(QERange_AndNode, {range(a, QESelectIfEqual, CComVariant(static_cast<IDispatch*>(a.p))),
                                 range(b, QESelectIfEqual, CComVariant(int32_t(2)))});
    CComPtr<IQERangeInfoNode> copy = copyOf(tree, S_OK, &mapper);
    EXPECT_EQ("AND(under1field under)", shape(copy)) << "b's node left out, a's value mapped too";

    // A child left out can disappear from its parent, but a root cannot. The call succeeds and
    // returns a node of type Unspecified, which callers have to test for, since a conversion of it
    // fails.
    CComPtr<IQERangeInfoNode> leftOut =
        copyOf(range(b, QESelectIfEqual, CComVariant(int32_t(2))), S_OK, &mapper);
    ASSERT_TRUE(leftOut);
    // Starts as another type, so a getter that wrote nothing would not pass for an answer of
    // Unspecified.
    int32_t type = QERange_AndNode;
    ASSERT_EQ(S_OK, GetEnumNumber(*leftOut, &IQERangeInfoNode::get_NodeType, type));
    EXPECT_EQ(QERange_UnspecifiedNode, type) << "a root left out";

    copyOf(parent(QERange_OrNode, {range(c, QESelectIfEqual, CComVariant(int32_t(1)))}), E_FAIL,
           &mapper);

    // Without the mapping flag the mapper is not asked.
    mapper.calls = 0;
    CComPtr<IQERangeInfoNode> plain;
    // Called directly because copyOf would set the flag as soon as it got a mapper.
    ASSERT_EQ(S_OK, CloneRangeInfoTree(tree, &plain, owner(), false, &mapper));
    EXPECT_EQ(0, mapper.calls);
    EXPECT_EQ("AND(a1field a,b12)", shape(plain));
}

// MapRangeValue reports "no change" as an empty variant with S_OK, and the caller then keeps the
// value it has. That goes for plain values, for fields left out, and for arrays and ranges in
// which nothing was mapped.
TEST_F(RangeInfoTreeTest, MappingValues) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a");
    CComPtr<zxtest::MockExpressionField> b = fieldNamed(u"b");
    CComPtr<zxtest::MockExpressionField> under = fieldNamed(u"under");
    TestMapper mapper(owner());
    mapper.map(a, {under});
    mapper.leaveOut(b);
    const CComVariant asA(static_cast<IDispatch*>(a.p));
    const CComVariant asB(static_cast<IDispatch*>(b.p));
    // SafeArrayPutElement stores copies of the elements. The array itself is handed to the
    // variant, which destroys it when it is cleared.
    auto arrayOf = [](std::vector<CComVariant> elements) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
        for (LONG i = 0; i < LONG(elements.size()); ++i)
            SafeArrayPutElement(array, &i, &elements[size_t(i)]);
        CComVariant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return value;
    };
    // The new range's reference moves into the variant without another AddRef. The start is
    // excluded and the end included, so that flags swapped during the mapping would be noticed.
    auto rangeOf = [&](const CComVariant& start, const CComVariant& end) {
        CQERangeValue* made = nullptr;
        EXPECT_EQ(S_OK,
                  CQERangeValue::CreateInstance(&made, owner(), &start, &end, false, true, true));
        CComVariant value;
        value.vt = VT_DISPATCH;
        value.pdispVal = static_cast<IQERangeValue*>(made);
        return value;
    };
    // Gives null for other variant types, so a wrong type fails the comparison instead of reading
    // another member of the union as a pointer.
    auto dispatchOf = [](const VARIANT& v) -> IUnknown* {
        return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
    };

    CComVariant mapped;
    ASSERT_EQ(S_OK, MapRangeValue(mapper, asA, mapped));
    // The cast goes through IQEField because an object with several interfaces can have several
    // IUnknown addresses; both sides must come from the same one.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IQEField*>(under.p)), dispatchOf(mapped));
    // The variable still holds the field from the call before, so this also shows that an old
    // result is cleared when nothing is mapped.
    ASSERT_EQ(S_OK, MapRangeValue(mapper, asB, mapped));
    EXPECT_EQ(VT_EMPTY, mapped.vt) << "a field left out changes nothing";
    ASSERT_EQ(S_OK, MapRangeValue(mapper, CComVariant(int32_t(3)), mapped));
    EXPECT_EQ(VT_EMPTY, mapped.vt);

    // One mapped element is enough for a new array. The 1 in front is carried over, so positions
    // stay as they were.
    ASSERT_EQ(S_OK, MapRangeValue(mapper, arrayOf({CComVariant(int32_t(1)), asA}), mapped));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, mapped.vt);
    LONG index = 0;
    CComVariant element;
    ASSERT_EQ(S_OK, SafeArrayGetElement(mapped.parray, &index, &element));
    EXPECT_EQ(1, element.lVal) << "an element that maps to nothing stays";
    index = 1;
    // Emptied so that the second read starts from the same state as the first.
    element.Clear();
    ASSERT_EQ(S_OK, SafeArrayGetElement(mapped.parray, &index, &element));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IQEField*>(under.p)), dispatchOf(element));
    ASSERT_EQ(S_OK, MapRangeValue(mapper, arrayOf({CComVariant(int32_t(1)), asB}), mapped));
    EXPECT_EQ(VT_EMPTY, mapped.vt) << "nothing mapped: no new array";

    // A range with a mapped bound: a new, writable range keeping the flags.
    ASSERT_EQ(S_OK, MapRangeValue(mapper, rangeOf(asA, CComVariant(int32_t(9))), mapped));
    CComQIPtr<IQERangeValue> newRange(dispatchOf(mapped));
    ASSERT_TRUE(newRange);
    CComVariant start, end;
    // Both start as the opposite of what is expected below, so a getter that leaves them alone
    // fails the test.
    VARIANT_BOOL startInclusive = VARIANT_TRUE, endInclusive = VARIANT_FALSE;
    newRange->get_StartValue(&start);
    newRange->get_EndValue(&end);
    newRange->get_StartInclusive(&startInclusive);
    newRange->get_EndInclusive(&endInclusive);
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IQEField*>(under.p)), dispatchOf(start));
    EXPECT_EQ(9, end.lVal);
    EXPECT_EQ(VARIANT_FALSE, startInclusive);
    EXPECT_EQ(VARIANT_TRUE, endInclusive);
    EXPECT_EQ(S_OK, newRange->put_EndValue(CComVariant(int32_t(10)))) << "writable";
    ASSERT_EQ(S_OK, MapRangeValue(mapper, rangeOf(CComVariant(int32_t(1)), asB), mapped));
    EXPECT_EQ(VT_EMPTY, mapped.vt);
}

TEST_F(RangeInfoTreeTest, TreesThatContainThemselvesEndEveryWalk) {
    CComPtr<zxtest::MockExpressionField> a = fieldNamed(u"a");
    // The cycle and the tree that is too deep are refused with the same codes, so a caller cannot
    // tell from the result which of the two it had.
    auto expectRefused = [&](IQERangeInfoNode* tree) {
        bool hasOr = false;
        bool hasIsNull = false;
        EXPECT_EQ(E_INVALIDARG, ScanRangeInfoTree(tree, hasOr, hasIsNull));
        converted(tree, E_UNEXPECTED);
        copyOf(tree, E_INVALIDARG);
        zxtest::takeRaised();
    };

    // Made directly: a node among its own children.
    CComPtr<IQERangeInfoNode> self = parent(QERange_OrNode, {range(a, QESelectIfEqual, CComVariant(int32_t(1)))});
    // Adding a node to its own children succeeds. The collection does not look for cycles, so the
    // walks have to.
    ASSERT_EQ(S_OK, childrenOf(self)->Add(self));
    expectRefused(self);
    // Must come after the walks: until then the node holds a reference to itself and would not be
    // released when the test's pointers go.
    clearChildren(self);

    // Through an append: a child appended with the And that holds it.
    CComPtr<IQERangeInfoNode> child = range(a, QESelectIfEqual, CComVariant(int32_t(1)));
    CComPtr<IQERangeInfoNode> root = parent(QERange_AndNode, {child});
    // The child turns into an And that holds the root, while the root still holds the child, so
    // the path runs root, child, root and so on.
    ASSERT_EQ(S_OK, child->AppendANDedCriteria(root));
    expectRefused(root);
    clearChildren(child);

    // A shared subtree is no cycle; a chain as deep as the bound is walked, one deeper is not.
    CComPtr<IQERangeInfoNode> shared = range(a, QESelectIfEqual, CComVariant(int32_t(2)));
    // The shared node is converted once for each place it stands in, so the walks must not refuse
    // a node just because they have met it before.
    EXPECT_EQ("AND(a12,a12)", converted(parent(QERange_AndNode, {shared, shared})));
    CComPtr<IQERangeInfoNode> chain = shared;
    // The leaf is level one and the loop puts an And on top for each further level, which makes
    // the chain exactly as deep as the bound. With a bound of 3 it would be two Ands over the
    // leaf.
    for (int level = 1; level < kRangeInfoTreeMaxDepth; ++level)
        chain = parent(QERange_AndNode, {chain});
    bool hasOr = false;
    bool hasIsNull = false;
    EXPECT_EQ(S_OK, ScanRangeInfoTree(chain, hasOr, hasIsNull));
    HeldRangeInfo deep;
    EXPECT_EQ(S_OK, ConvertIQERangeInfoNodeToDbRangeInfo(chain, deep.record, owner(), nullptr,
                                                         nullptr));
    EXPECT_TRUE(copyOf(chain));
    // One more And takes the leaf past the bound, and all three walks refuse the tree although it
    // has no cycle.
    expectRefused(parent(QERange_AndNode, {chain}));
}

} // namespace
