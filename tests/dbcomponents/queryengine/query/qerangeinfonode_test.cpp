// Selection nodes: the defaults of a new node, which properties each type offers, when the type
// may change, the value's coercion to its field's type, and the two appends.
#include "mockcatalog.h"
#include "qeenumnumber.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerangeinfonodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Pins down how selection nodes behave through their public interface, with nodes made by the
// session and mock fields that only report a data type. The node's type decides what it offers:
// And and Or nodes have a child list, a field range has a field, an operator and a value. The
// tests follow that rule through type changes, value coercion and the two appends, which rewrite
// the node they are called on. Trees are compared by node identity, so the expectations also show
// which nodes are shared between parents and which are newly made.
constexpr HRESULT kNotInThisState = HRESULT(0x80049008u);
constexpr HRESULT kReadOnly = HRESULT(0x80049006u);

class RangeInfoNodeTest : public zxtest::SessionTest {
protected:
    // Uses EXPECT rather than ASSERT because ASSERT returns without a value and does not compile
    // in a function that returns one. The type is put even when it is the default, which relies on
    // a node accepting its present type again.
    CComPtr<IQERangeInfoNode> node(QERangeNodeTypeEnum type = QERange_FieldRangeNode) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(type));
        return made;
    }
    static CComPtr<zxtest::MockField> fieldOf(QEValueTypeEnum type) {
        CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
        ON_CALL(*field, get_DataType(_)).WillByDefault(DoAll(SetArgPointee<0>(type), Return(S_OK)));
        return field;
    }
    // Call this only on And and Or nodes. Other types refuse the child list, so the returned
    // pointer is null and a chained Add or Count would go through it.
    static CComPtr<IQERangeInfoNodes> childrenOf(IQERangeInfoNode* parent) {
        CComPtr<IQERangeInfoNodes> children;
        EXPECT_EQ(S_OK, parent->get_ChildNodes(&children));
        return children;
    }
    // Returns borrowed pointers in list order so that a test can compare whole lists by identity.
    // They stay valid only while the parent lives and still holds those children.
    static std::vector<IQERangeInfoNode*> children(IQERangeInfoNode* parent) {
        std::vector<IQERangeInfoNode*> found;
        CComPtr<IQERangeInfoNodes> nodes = childrenOf(parent);
        LONG count = 0;
        nodes->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERangeInfoNode> child;
            EXPECT_EQ(S_OK, nodes->get_Item(i, &child));
            found.push_back(child.p); // the parent keeps it alive
        }
        return found;
    }
    // Node types and operators as numbers: any 32-bit number is taken.
    static int32_t typeOf(IQERangeInfoNode* n) {
        // Starts at -1, a number no test expects, so a getter that reports success without writing
        // is noticed.
        int32_t type = -1;
        EXPECT_EQ(S_OK, GetEnumNumber(*n, &IQERangeInfoNode::get_NodeType, type));
        return type;
    }
    static int32_t operatorOf(IQERangeInfoNode* n) {
        int32_t op = -1;
        EXPECT_EQ(S_OK, GetEnumNumber(*n, &IQERangeInfoNode::get_Operator, op));
        return op;
    }
    static CComVariant valueOf(IQERangeInfoNode* n) {
        CComVariant value;
        EXPECT_EQ(S_OK, n->get_Value(&value));
        return value;
    }
};

TEST_F(RangeInfoNodeTest, ANewNodeIsAFieldRangeWithoutAField) {
    CComPtr<IQERangeInfoNode> fresh = node();
    EXPECT_EQ(QERange_FieldRangeNode, typeOf(fresh));
    EXPECT_EQ(QESelectIfEqual, operatorOf(fresh));
    EXPECT_EQ(VT_EMPTY, valueOf(fresh).vt);
    CComPtr<IQEField> field;
    // A missing field is told by E_FAIL alone, with empty error text, whereas asking for a
    // property the type does not offer carries a message.
    EXPECT_EQ(E_FAIL, fresh->get_Field(&field));
    EXPECT_EQ(u"", zxtest::takeRaised().message);
    CComPtr<IQERangeInfoNodes> nodes;
    EXPECT_EQ(kNotInThisState, fresh->get_ChildNodes(&nodes));
    EXPECT_EQ(u"This property is not available for the object's current state.",
              zxtest::takeRaised().message);
    // Turning the node into an And makes the child list available at once, and it starts out
    // empty.
    ASSERT_EQ(S_OK, fresh->put_NodeType(QERange_AndNode));
    LONG count = -1;
    ASSERT_EQ(S_OK, childrenOf(fresh)->get_Count(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(E_POINTER, session_->CreateRangeInfoNode(nullptr));
}

TEST_F(RangeInfoNodeTest, EachTypeOffersItsOwnProperties) {
    struct Case {
        int32_t type;
        HRESULT fieldRange; // Field, Operator and Value
        HRESULT childNodes;
    };
    // Field, operator and value succeed or fail together, so one column covers all three. The
    // unspecified type and the unnamed number 7 are accepted as types but offer neither group.
    const Case cases[] = {
        {QERange_AndNode, kNotInThisState, S_OK},
        {QERange_OrNode, kNotInThisState, S_OK},
        {QERange_FieldRangeNode, S_OK, kNotInThisState},
        {QERange_UnspecifiedNode, kNotInThisState, kNotInThisState},
        {7, kNotInThisState, kNotInThisState},
    };
    // The field has an unknown type so that the text "a*" is stored without coercion. The result
    // of put_Value then depends on the node's type alone.
    CComPtr<zxtest::MockField> field = fieldOf(QEUnknownValue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CComPtr<IQERangeInfoNode> n = node(QERangeNodeTypeEnum(c.type));
        EXPECT_EQ(c.type, typeOf(n)) << "any number is taken";
        EXPECT_EQ(c.fieldRange, n->put_Field(field));
        EXPECT_EQ(c.fieldRange, n->put_Operator(QESelectIfLike));
        EXPECT_EQ(c.fieldRange, n->put_Value(CComVariant(u"a*")));
        int32_t op = 0;
        EXPECT_EQ(c.fieldRange, GetEnumNumber(*n, &IQERangeInfoNode::get_Operator, op));
        CComVariant value;
        EXPECT_EQ(c.fieldRange, n->get_Value(&value));
        CComPtr<IQEField> read;
        EXPECT_EQ(c.fieldRange, n->get_Field(&read));
        CComPtr<IQERangeInfoNodes> nodes;
        EXPECT_EQ(c.childNodes, n->get_ChildNodes(&nodes));
        // The null check comes before the state check: a field range, which has no child list,
        // still answers E_POINTER here and not the state error.
        EXPECT_EQ(E_POINTER, n->get_ChildNodes(nullptr));
        EXPECT_EQ(E_POINTER, n->get_NodeType(nullptr));
        // The result is not needed. The call takes the error left behind by the refused calls of
        // this case.
        zxtest::takeRaised();
    }
    CComPtr<IQERangeInfoNode> n = node();
    EXPECT_EQ(E_POINTER, n->put_Field(nullptr)) << "a field is replaced, never removed";
    ASSERT_EQ(S_OK, n->put_Field(field));
    ASSERT_EQ(S_OK, n->put_Field(field));
    ASSERT_EQ(S_OK, n->put_Operator(QERangeOperatorEnum(99)));
    EXPECT_EQ(99, operatorOf(n)) << "stored unchecked";
}

// Any child blocks a change of type, even from And to Or, where both types have a child list.
// Putting the present type again is no change and succeeds.
TEST_F(RangeInfoNodeTest, TheTypeChangesOnlyWithoutChildren) {
    CComPtr<IQERangeInfoNode> parent = node(QERange_AndNode);
    CComPtr<IQERangeInfoNode> child = node();
    ASSERT_EQ(S_OK, childrenOf(parent)->Add(child));
    EXPECT_EQ(S_OK, parent->put_NodeType(QERange_AndNode)) << "the same type again";
    EXPECT_EQ(kReadOnly, parent->put_NodeType(QERange_FieldRangeNode));
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              zxtest::takeRaised().message);
    EXPECT_EQ(kReadOnly, parent->put_NodeType(QERange_OrNode));
    EXPECT_EQ(QERange_AndNode, typeOf(parent));
    // Children are removed by zero-based index. With the last one gone the list is empty and the
    // type may change again.
    ASSERT_EQ(S_OK, childrenOf(parent)->Remove(CComVariant(int32_t(0))));
    EXPECT_EQ(S_OK, parent->put_NodeType(QERange_FieldRangeNode));

    // Leaving the field range clears its content, which stays cleared on the way back.
    CComPtr<IQERangeInfoNode> like = node();
    ASSERT_EQ(S_OK, like->put_Field(fieldOf(QEStringValue)));
    ASSERT_EQ(S_OK, like->put_Operator(QESelectIfLike));
    ASSERT_EQ(S_OK, like->put_Value(CComVariant(u"a*")));
    // The way through And and back is what resets the node: the operator returns from Like to
    // Equal, and both value and field are gone.
    ASSERT_EQ(S_OK, like->put_NodeType(QERange_AndNode));
    ASSERT_EQ(S_OK, like->put_NodeType(QERange_FieldRangeNode));
    EXPECT_EQ(QESelectIfEqual, operatorOf(like));
    EXPECT_EQ(VT_EMPTY, valueOf(like).vt);
    CComPtr<IQEField> field;
    EXPECT_EQ(E_FAIL, like->get_Field(&field));
}

// Coercion happens inside put_Value, against the field the node has at that moment. With a number
// field in place the text "12" is stored as the double 12.0; put_Field does not go back over a
// value that is already there.
TEST_F(RangeInfoNodeTest, TheValueIsCoercedOnlyWhenItsFieldCameFirst) {
    CComPtr<zxtest::MockField> number = fieldOf(QENumberValue);
    CComPtr<IQERangeInfoNode> fieldFirst = node();
    ASSERT_EQ(S_OK, fieldFirst->put_Field(number));
    ASSERT_EQ(S_OK, fieldFirst->put_Value(CComVariant(u"12")));
    CComVariant value = valueOf(fieldFirst);
    ASSERT_EQ(VT_R8, value.vt);
    EXPECT_EQ(12.0, value.dblVal);

    CComPtr<IQERangeInfoNode> valueFirst = node();
    ASSERT_EQ(S_OK, valueFirst->put_Value(CComVariant(u"12")));
    ASSERT_EQ(S_OK, valueFirst->put_Field(number));
    EXPECT_EQ(VT_BSTR, valueOf(valueFirst).vt);

    // A value that does not become a number leaves the node without a value.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, fieldFirst->put_Value(CComVariant(u"twelve")));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, zxtest::takeRaised().code);
    // The 12.0 stored earlier is gone too, so a refused value does not leave the previous one in
    // place.
    EXPECT_EQ(VT_EMPTY, valueOf(fieldFirst).vt);

    // A field without a type takes any value as it is.
    CComPtr<IQERangeInfoNode> untyped = node();
    ASSERT_EQ(S_OK, untyped->put_Field(fieldOf(QEUnknownValue)));
    ASSERT_EQ(S_OK, untyped->put_Value(CComVariant(u"twelve")));
    EXPECT_EQ(VT_BSTR, valueOf(untyped).vt);
}

// Starting from f as "field > 3", appending c turns f itself into an And with two children: a new
// node that carries "field > 3", then c. Callers that hold f therefore see the whole combined
// condition through the same pointer.
TEST_F(RangeInfoNodeTest, AppendingToAFieldRangeMovesItIntoAHolder) {
    CComPtr<zxtest::MockField> field = fieldOf(QEInt32sValue);
    CComPtr<IQERangeInfoNode> f = node();
    ASSERT_EQ(S_OK, f->put_Field(field));
    ASSERT_EQ(S_OK, f->put_Operator(QESelectIfGreaterThan));
    ASSERT_EQ(S_OK, f->put_Value(CComVariant(int32_t(3))));
    CComPtr<IQERangeInfoNode> c = node();
    ASSERT_EQ(S_OK, f->AppendANDedCriteria(c));

    EXPECT_EQ(QERange_AndNode, typeOf(f));
    const std::vector<IQERangeInfoNode*> kids = children(f);
    ASSERT_EQ(2u, kids.size());
    IQERangeInfoNode* holder = kids[0];
    EXPECT_EQ(c.p, kids[1]) << "the criteria itself, shared";
    EXPECT_EQ(QERange_FieldRangeNode, typeOf(holder));
    CComPtr<IQEField> held;
    ASSERT_EQ(S_OK, holder->get_Field(&held));
    // The mock is cast to IQEField first so that both sides are pointers to the same interface.
    // Equality then means the holder refers to the very same field object.
    EXPECT_EQ(static_cast<IQEField*>(field.p), held.p);
    EXPECT_EQ(QESelectIfGreaterThan, operatorOf(holder));
    EXPECT_EQ(3, valueOf(holder).lVal);

    // The holder's type is fixed for good; the criteria's is not.
    EXPECT_EQ(S_OK, holder->put_NodeType(QERange_FieldRangeNode));
    EXPECT_EQ(kReadOnly, holder->put_NodeType(QERange_AndNode));
    // Being a child does not fix a node's type by itself: c sits beside the holder in the same
    // list and can still become an Or.
    EXPECT_EQ(S_OK, c->put_NodeType(QERange_OrNode));

    EXPECT_EQ(E_POINTER, f->AppendANDedCriteria(nullptr));
    EXPECT_EQ(E_POINTER, f->AppendORedCriteria(nullptr));
}

TEST_F(RangeInfoNodeTest, CriteriaOfTheSameKindContributeTheirChildren) {
    CComPtr<IQERangeInfoNode> x = node(), y = node(), z = node();
    CComPtr<IQERangeInfoNode> a = node(QERange_AndNode);
    ASSERT_EQ(S_OK, childrenOf(a)->Add(x));
    ASSERT_EQ(S_OK, childrenOf(a)->Add(y));
    // Builds a new And on each call because an append changes its target in place. The node z is
    // the same one each time, so it ends up under several parents.
    auto andOfZ = [&] {
        CComPtr<IQERangeInfoNode> n = node(QERange_AndNode);
        EXPECT_EQ(S_OK, childrenOf(n)->Add(z));
        return n;
    };

    CComPtr<IQERangeInfoNode> anded = andOfZ();
    ASSERT_EQ(S_OK, anded->AppendANDedCriteria(a));
    // The target's own children stay in front and the criteria's follow in their order: [z] and
    // [x, y] give [z, x, y], with no nested And.
    EXPECT_EQ((std::vector<IQERangeInfoNode*>{z, x, y}), children(anded));
    EXPECT_EQ((std::vector<IQERangeInfoNode*>{x, y}), children(a)) << "the criteria unchanged";

    CComPtr<IQERangeInfoNode> ored = andOfZ();
    // Here the kinds differ, so nothing is flattened. The And of z moves into a holder, the node
    // becomes an Or, and a is added whole as the second child.
    ASSERT_EQ(S_OK, ored->AppendORedCriteria(a));
    EXPECT_EQ(QERange_OrNode, typeOf(ored));
    const std::vector<IQERangeInfoNode*> kids = children(ored);
    ASSERT_EQ(2u, kids.size());
    EXPECT_EQ(a.p, kids[1]);
    EXPECT_EQ(QERange_AndNode, typeOf(kids[0])) << "the holder of the And with z";
    EXPECT_EQ((std::vector<IQERangeInfoNode*>{z}), children(kids[0]));

    // An Or appended to an Or flattens as well; an append to a fresh node keeps that node's
    // empty field range first.
    CComPtr<IQERangeInfoNode> fresh = node();
    CComPtr<IQERangeInfoNode> either = node(QERange_OrNode);
    ASSERT_EQ(S_OK, childrenOf(either)->Add(x));
    ASSERT_EQ(S_OK, fresh->AppendORedCriteria(either));
    const std::vector<IQERangeInfoNode*> freshKids = children(fresh);
    ASSERT_EQ(2u, freshKids.size());
    EXPECT_EQ(x.p, freshKids[1]);
    CComPtr<IQEField> none;
    // E_FAIL and not the state error shows that the first child is a field range that merely lacks
    // a field.
    EXPECT_EQ(E_FAIL, freshKids[0]->get_Field(&none));

    // A node appended to itself contributes its children as they were.
    ASSERT_EQ(S_OK, a->AppendANDedCriteria(a));
    // Two children become four and no more: the ones added during the append are not picked up
    // again.
    EXPECT_EQ((std::vector<IQERangeInfoNode*>{x, y, x, y}), children(a));
}

} // namespace
