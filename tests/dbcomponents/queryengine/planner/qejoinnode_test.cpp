// The join and link nodes as a client of the session's factories sees them: their defaults,
// the two ways their object getters answer for an empty property, and how a link node's side
// keeps its operand type and content together.
#include "jointesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using zxtest::takeRaised;

// Adds nothing to the shared fixture, which supplies the session and the factories for nodes, mock
// tables and fields. It exists to group these tests under a name of their own. The tests treat
// nodes as a client does, through interface calls, returned codes and the raised error.
class JoinNodeTest : public zxtest::JoinTreeTest {};

TEST_F(JoinNodeTest, TheFactoriesRefuseANullOutPointer) {
    EXPECT_EQ(E_POINTER, session_->CreateJoinNode(nullptr));
    // Each takeRaised call follows directly on the call it belongs to. Checking that an error is
    // present, and not just its code, shows that the factory really raised one.
    zxtest::Raised raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(E_POINTER, raised.code);
    EXPECT_EQ(u"", raised.message);
    EXPECT_EQ(E_POINTER, session_->CreateLinkNode(nullptr));
    raised = takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(E_POINTER, raised.code);
}

TEST_F(JoinNodeTest, ANewJoinNodeIsAnUnknownJoinOfNothingNotEnforced) {
    CComPtr<IQEJoinNode> node = joinNode();
    ASSERT_TRUE(node);
    CComPtr<IQESession> session;
    ASSERT_EQ(S_OK, node->get_Session(&session));
    EXPECT_TRUE(session.IsEqualObject(session_));
    // Each variable starts with a value other than the expected default. A getter that returned
    // S_OK without writing would therefore fail the test.
    QEJoinTypeEnum type = QEInnerJoin;
    EXPECT_EQ(S_OK, node->get_JoinType(&type));
    EXPECT_EQ(QEUnknownJoin, type);
    QETableJoinEnforcedEnum enforce = QETableJoinEnforcedBoth;
    EXPECT_EQ(S_OK, node->get_EnforceJoin(&enforce));
    EXPECT_EQ(QETableJoinEnforcedNotEnforced, enforce);

    // An empty object property answers E_FAIL and a null object, and raises nothing.
    IQETable* table = reinterpret_cast<IQETable*>(this);
    // The variable starts with a non-null address that is never followed, so finding null
    // afterwards proves that the getter wrote it. A raw pointer is needed because a smart pointer
    // would try to release that address.
    EXPECT_EQ(E_FAIL, node->get_FromTable(&table));
    EXPECT_EQ(nullptr, table);
    table = reinterpret_cast<IQETable*>(this);
    EXPECT_EQ(E_FAIL, node->get_ToTable(&table));
    EXPECT_EQ(nullptr, table);
    IQEJoinNode* subtree = reinterpret_cast<IQEJoinNode*>(this);
    EXPECT_EQ(E_FAIL, node->get_FromSubTree(&subtree));
    EXPECT_EQ(nullptr, subtree);
    subtree = reinterpret_cast<IQEJoinNode*>(this);
    EXPECT_EQ(E_FAIL, node->get_ToSubTree(&subtree));
    EXPECT_EQ(nullptr, subtree);
    IQELinkNode* links = reinterpret_cast<IQELinkNode*>(this);
    EXPECT_EQ(E_FAIL, node->get_Links(&links));
    EXPECT_EQ(nullptr, links);
    // This is where join nodes differ from link nodes: for an empty object property a join node
    // returns E_FAIL silently, while a link node also raises it.
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(JoinNodeTest, EveryJoinNodeGetterRaisesANullOutPointer) {
    CComPtr<IQEJoinNode> node = joinNode();
    // The calls are wrapped in functions so that one loop can check them all, although their
    // parameter types differ.
    const std::function<HRESULT()> getters[] = {
        [&] { return node->get_JoinType(nullptr); },
        [&] { return node->get_FromTable(nullptr); },
        [&] { return node->get_ToTable(nullptr); },
        [&] { return node->get_FromSubTree(nullptr); },
        [&] { return node->get_ToSubTree(nullptr); },
        [&] { return node->get_Links(nullptr); },
        [&] { return node->get_EnforceJoin(nullptr); },
    };
    for (const auto& getter : getters) {
        EXPECT_EQ(E_POINTER, getter());
        // The error is taken inside the loop, so that one getter's error cannot stand in for the
        // next one's.
        const zxtest::Raised raised = takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(E_POINTER, raised.code);
    }
}

TEST_F(JoinNodeTest, AJoinNodeHoldsWhatItIsGivenWithAReference) {
    CComPtr<IQEJoinNode> node = joinNode();
    // The raw pointer gives access to refCount(), which the interface does not offer. The smart
    // pointer on the next line owns the object.
    auto* table = new ::testing::NiceMock<zxtest::MockTable>;
    CComPtr<IQETable> held(table);
    ASSERT_EQ(S_OK, node->put_FromTable(table));
    // Two references: one held by the test and one by the node.
    EXPECT_EQ(2u, table->refCount());
    ASSERT_EQ(S_OK, node->put_FromTable(table));
    EXPECT_EQ(2u, table->refCount()) << "storing the table it holds changes nothing";
    EXPECT_EQ(table, partOf(node.p, &IQEJoinNode::get_FromTable).p);
    // Each property takes a reference of its own, even for the same table: one for the test, one
    // for the from side and one for the to side make 3.
    ASSERT_EQ(S_OK, node->put_ToTable(table));
    EXPECT_EQ(3u, table->refCount());

    // Numbers outside the enumerations are kept as they are.
    ASSERT_EQ(S_OK, node->put_JoinType(QEJoinTypeEnum(1000)));
    QEJoinTypeEnum type = QEUnknownJoin;
    ASSERT_EQ(S_OK, node->get_JoinType(&type));
    EXPECT_EQ(1000, int(type));
    ASSERT_EQ(S_OK, node->put_EnforceJoin(QETableJoinEnforcedTo));
    QETableJoinEnforcedEnum enforce = QETableJoinEnforcedNotEnforced;
    ASSERT_EQ(S_OK, node->get_EnforceJoin(&enforce));
    EXPECT_EQ(QETableJoinEnforcedTo, enforce);

    // One child is put on both sides on purpose, which the node accepts. A join tree is therefore
    // not sure to be a proper tree, and code that walks one has to cope with shared nodes.
    CComPtr<IQEJoinNode> child = joinNode();
    CComPtr<IQELinkNode> links = linkNode();
    ASSERT_EQ(S_OK, node->put_FromSubTree(child));
    ASSERT_EQ(S_OK, node->put_ToSubTree(child));
    ASSERT_EQ(S_OK, node->put_Links(links));
    EXPECT_EQ(child.p, partOf(node.p, &IQEJoinNode::get_FromSubTree).p);
    EXPECT_EQ(child.p, partOf(node.p, &IQEJoinNode::get_ToSubTree).p);
    EXPECT_EQ(links.p, partOf(node.p, &IQEJoinNode::get_Links).p);
    EXPECT_EQ(table, partOf(node.p, &IQEJoinNode::get_FromTable).p)
        << "a side may hold a table and a subtree: the putters check nothing";

    // A null put empties the property.
    ASSERT_EQ(S_OK, node->put_FromTable(nullptr));
    ASSERT_EQ(S_OK, node->put_ToTable(nullptr));
    // Emptying both sides gives back both references, so the count falls from 3 to the one the
    // test holds.
    EXPECT_EQ(1u, table->refCount());
    ASSERT_EQ(S_OK, node->put_Links(nullptr));
    // After a null put the getter answers just as it does on a new node.
    CComPtr<IQELinkNode> none;
    EXPECT_EQ(E_FAIL, node->get_Links(&none));
    node.Release();
    // The count stays at 1 when the node goes, so the node does not release again a table it has
    // already given up.
    EXPECT_EQ(1u, table->refCount());
}

TEST_F(JoinNodeTest, ANewLinkNodeIsAnUnknownConditionOfUnknownOperands) {
    CComPtr<IQELinkNode> node = linkNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(QEUnknownLink, operatorOf(node));
    // Pointers to members let one loop body check the from and to getters alike. The variable
    // starts as a field operand, so the unknown type must come from the getter.
    for (auto getter : {&IQELinkNode::get_FromOperandType, &IQELinkNode::get_ToOperandType}) {
        QELinkOperandTypeEnum type = QELinkFieldOperand;
        EXPECT_EQ(S_OK, (node->*getter)(&type));
        EXPECT_EQ(QELinkUnknownOperand, type);
    }
    for (auto getter : {&IQELinkNode::get_FromValue, &IQELinkNode::get_ToValue}) {
        // The variant starts as the number 5, so VT_EMPTY shows that the getter replaced the old
        // content. An empty value is a normal answer with S_OK, unlike an empty field or subtree.
        CComVariant value(int32_t(5));
        EXPECT_EQ(S_OK, (node->*getter)(&value));
        EXPECT_EQ(VT_EMPTY, value.vt);
    }
    EXPECT_FALSE(takeRaised().present);

    // An empty object property is raised as E_FAIL with a null object.
    for (auto getter : {&IQELinkNode::get_FromField, &IQELinkNode::get_ToField}) {
        IQEField* field = reinterpret_cast<IQEField*>(this);
        EXPECT_EQ(E_FAIL, (node->*getter)(&field));
        EXPECT_EQ(nullptr, field);
        // Taken inside the loop, so the to getter has to raise an error of its own.
        const zxtest::Raised raised = takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(E_FAIL, raised.code);
        EXPECT_EQ(u"", raised.message);
    }
    for (auto getter : {&IQELinkNode::get_FromSubTree, &IQELinkNode::get_ToSubTree}) {
        IQELinkNode* subtree = reinterpret_cast<IQELinkNode*>(this);
        EXPECT_EQ(E_FAIL, (node->*getter)(&subtree));
        EXPECT_EQ(nullptr, subtree);
        EXPECT_EQ(E_FAIL, takeRaised().code);
    }
}

TEST_F(JoinNodeTest, EveryLinkNodeGetterRaisesANullOutPointer) {
    CComPtr<IQELinkNode> node = linkNode();
    // The value getters are part of this list: an empty value is no error, but a null out pointer
    // is.
    const std::function<HRESULT()> getters[] = {
        [&] { return node->get_LinkOperator(nullptr); },
        [&] { return node->get_FromOperandType(nullptr); },
        [&] { return node->get_ToOperandType(nullptr); },
        [&] { return node->get_FromField(nullptr); },
        [&] { return node->get_ToField(nullptr); },
        [&] { return node->get_FromValue(nullptr); },
        [&] { return node->get_ToValue(nullptr); },
        [&] { return node->get_FromSubTree(nullptr); },
        [&] { return node->get_ToSubTree(nullptr); },
    };
    for (const auto& getter : getters) {
        EXPECT_EQ(E_POINTER, getter());
        EXPECT_EQ(E_POINTER, takeRaised().code);
    }
}

// One side of a link node through its own methods.
struct LinkSide {
    const char* name;
    // The calling convention is part of a member pointer's type, so it has to be spelled out here
    // to match the methods of the interface.
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*getType)(QELinkOperandTypeEnum*);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*putType)(QELinkOperandTypeEnum);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*getField)(IQEField**);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*putField)(IQEField*);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*getValue)(VARIANT*);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*putValue)(VARIANT);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*getSubTree)(IQELinkNode**);
    HRESULT (STDMETHODCALLTYPE IQELinkNode::*putSubTree)(IQELinkNode*);
};
// The columns follow the order of the struct's members. Their types all differ, so a misplaced
// column does not compile. A from method in the "to" row would compile, though, so check the names
// when changing a row.
const LinkSide kSides[] = {
    {"from", &IQELinkNode::get_FromOperandType, &IQELinkNode::put_FromOperandType,
     &IQELinkNode::get_FromField, &IQELinkNode::put_FromField, &IQELinkNode::get_FromValue,
     &IQELinkNode::put_FromValue, &IQELinkNode::get_FromSubTree, &IQELinkNode::put_FromSubTree},
    {"to", &IQELinkNode::get_ToOperandType, &IQELinkNode::put_ToOperandType,
     &IQELinkNode::get_ToField, &IQELinkNode::put_ToField, &IQELinkNode::get_ToValue,
     &IQELinkNode::put_ToValue, &IQELinkNode::get_ToSubTree, &IQELinkNode::put_ToSubTree}};

// What a side is given, in order: a field (f), a value (v), a subtree (s), or an operand type
// (0 to 3); and what it then holds.
struct PutterCase {
    // The steps run from left to right on a new node. The digits are operand type numbers: 0 is
    // subtree, 1 is field, 2 is literal and 3 is unknown.
    const char* steps;
    QELinkOperandTypeEnum type;
    // At most one of the three flags is true, because a side holds one kind of operand at a time.
    // All three are false when the last step changed the type without supplying content.
    bool field;
    bool value;
    bool subtree;
};
// Putting content also sets the matching type and drops what was there before. Take "fv1": the
// field is stored, the value replaces it, and type 1 then drops the value. The side ends as a
// field operand with no field, since the first one is not brought back.
const PutterCase kPutterCases[] = {
    {"f", QELinkFieldOperand, true, false, false},
    {"v", QELinkLiteralOperand, false, true, false},
    {"s", QELinkSubtreeOperand, false, false, true},
    {"fv", QELinkLiteralOperand, false, true, false},
    {"fs", QELinkSubtreeOperand, false, false, true},
    {"vf", QELinkFieldOperand, true, false, false},
    {"vs", QELinkSubtreeOperand, false, false, true},
    {"sf", QELinkFieldOperand, true, false, false},
    {"sv", QELinkLiteralOperand, false, true, false},
    // The type set back to Field clears the value and holds no field.
    {"fv1", QELinkFieldOperand, false, false, false},
    {"f2", QELinkLiteralOperand, false, false, false},
    {"v0", QELinkSubtreeOperand, false, false, false},
    {"s3", QELinkUnknownOperand, false, false, false},
    // The same type changes nothing.
    {"f1", QELinkFieldOperand, true, false, false},
    {"v2", QELinkLiteralOperand, false, true, false},
    {"s0", QELinkSubtreeOperand, false, false, true},
    {"ff", QELinkFieldOperand, true, false, false},
};

TEST_F(JoinNodeTest, ALinkNodeSideHoldsOnlyTheOperandItsTypeNames) {
    CComPtr<IQETable> table = mockTable();
    CComPtr<IQEField> field = fieldOf(table);
    for (const LinkSide& side : kSides) {
        for (const PutterCase& c : kPutterCases) {
            SCOPED_TRACE(std::string(side.name) + " side, steps " + c.steps);
            // Each case gets new nodes, so nothing carries over from the steps of the case before.
            CComPtr<IQELinkNode> node = linkNode();
            CComPtr<IQELinkNode> subtree = linkNode();
            for (const char* step = c.steps; *step; ++step) {
                switch (*step) {
                case 'f':
                    ASSERT_EQ(S_OK, (node->*side.putField)(field));
                    break;
                case 'v':
                    ASSERT_EQ(S_OK, (node->*side.putValue)(CComVariant(u"x")));
                    break;
                case 's':
                    ASSERT_EQ(S_OK, (node->*side.putSubTree)(subtree));
                    break;
                default:
                    // Any other character is taken as a digit: '2' minus '0' is 2, the literal
                    // type.
                    ASSERT_EQ(S_OK, (node->*side.putType)(QELinkOperandTypeEnum(*step - '0')));
                }
            }
            QELinkOperandTypeEnum type = QELinkUnknownOperand;
            ASSERT_EQ(S_OK, (node->*side.getType)(&type));
            EXPECT_EQ(c.type, type);
            // Compared by address, so the side has to return the very object it was given, or null
            // when the case expects none.
            EXPECT_EQ(c.field ? field.p : nullptr, partOf(node.p, side.getField).p);
            EXPECT_EQ(c.subtree ? subtree.p : nullptr, partOf(node.p, side.getSubTree).p);
            CComVariant value;
            ASSERT_EQ(S_OK, (node->*side.getValue)(&value));
            // The value put is a string, so a held value reads as VT_BSTR and a dropped one as
            // VT_EMPTY.
            EXPECT_EQ(c.value ? VT_BSTR : VT_EMPTY, value.vt);

            // The other side is untouched.
            const LinkSide& other = &side == &kSides[0] ? kSides[1] : kSides[0];
            // The other side is chosen by comparing addresses, which works because the loop
            // variable refers to the array element itself. Its type must still be the default of a
            // new node.
            ASSERT_EQ(S_OK, (node->*other.getType)(&type));
            EXPECT_EQ(QELinkUnknownOperand, type);
        }
    }
}

TEST_F(JoinNodeTest, ALinkNodeValueIsACopyAndAFailedCopyIsKeptAsItsError) {
    for (const LinkSide& side : kSides) {
        SCOPED_TRACE(side.name);
        CComPtr<IQELinkNode> node = linkNode();
        // A value by reference is given back as the value it refers to.
        LONG number = 42;
        VARIANT byReference;
        VariantInit(&byReference);
        byReference.vt = VT_BYREF | VT_I4;
        byReference.plVal = &number;
        // The variant passed in holds just the address of `number`. Reading it back as a plain
        // VT_I4 of 42, without the by-reference flag, shows that a caller of the getter does not
        // depend on that variable.
        ASSERT_EQ(S_OK, (node->*side.putValue)(byReference));
        CComVariant value;
        ASSERT_EQ(S_OK, (node->*side.getValue)(&value));
        EXPECT_EQ(VT_I4, value.vt);
        EXPECT_EQ(42, value.lVal);

        VARIANT bad;
        VariantInit(&bad);
        // A type number that variant copying does not accept, used here to make the copy inside
        // the putter fail.
        bad.vt = VARTYPE(0x0FFF);
        const HRESULT hr = (node->*side.putValue)(bad);
        EXPECT_TRUE(FAILED(hr));
        // Clearing drops the 42 read earlier, so the error value checked next must come from the
        // getter.
        value.Clear();
        ASSERT_EQ(S_OK, (node->*side.getValue)(&value));
        EXPECT_EQ(VT_ERROR, value.vt);
        // The failed put does not leave the old 42 in place. The side now holds a VT_ERROR variant
        // whose code is the same HRESULT that the putter returned.
        EXPECT_EQ(hr, value.scode);
        QELinkOperandTypeEnum type = QELinkUnknownOperand;
        ASSERT_EQ(S_OK, (node->*side.getType)(&type));
        // The side still counts as a literal operand after the failure. A caller that ignores the
        // putter's result is left with an error value as its operand.
        EXPECT_EQ(QELinkLiteralOperand, type);
    }
}

} // namespace
