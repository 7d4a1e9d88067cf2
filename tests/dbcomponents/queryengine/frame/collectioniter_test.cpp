// The collection iterator over engine collections, and the readers of one text property.
#include "collectioniter.h"
#include "collectiontesting.h"
#include "enginemodule.h"
#include "mockcatalog.h"
#include "qeenumvariant.h"
#include "qesession.h"
#include "qestringreaders.h"

#include "atl/atlexception.h"
#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::_;
using testing::NiceMock;
using testing::Return;
using zxtest::MockConnection;
using zxtest::MockExplorerNode;
using zxtest::MockExpressionField;
using zxtest::MockField;
using zxtest::MockForeignKeyInfo;
using zxtest::MockProperty;
using zxtest::MockTable;
using zxtest::TestElement;
using zxtest::textOf;

// A collection as far as the iterator sees it: its _NewEnum over a fixed list of objects, or a
// fixed answer.
struct FixedCollection {
    // Plain pointers without a reference: the test must keep the objects alive for as long as the
    // collection is walked, as the CComPtr locals declared before it do.
    std::vector<IDispatch*> elements;
    HRESULT answer = S_OK;
    bool handOutNothing = false;

    // The failing answer is tested first, so it wins over handOutNothing, and it returns without
    // writing to ppEnum: the caller's pointer keeps whatever it held before the call.
    HRESULT get__NewEnum(IUnknown** ppEnum) {
        if (FAILED(answer))
            return answer;
        // Success with a null enumerator, which a caller that tests only the HRESULT would go on
        // to use.
        if (handOutNothing) {
            *ppEnum = nullptr;
            return S_OK;
        }
        return QEEnumVariant::Create(elements, ppEnum);
    }
};

class CollectionIterTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test creates a session or
    // a collection without the attached module.
    void SetUp() override { ASSERT_TRUE(module_.attached()); }
    zxtest::EngineModule module_;
};

// Collects the names from the current position on and leaves the iterator at its end, so a caller
// can go on to test what the end looks like. The downcast holds only as long as each element with
// ITestElement is a TestElement.
std::vector<std::u16string> walk(CollectionIter<ITestElement>& it) {
    std::vector<std::u16string> names;
    // The loop stops on a null current item alone; the result of next() is not looked at here.
    for (; it.current(); it.next())
        names.push_back(static_cast<TestElement*>(it.current())->name);
    return names;
}

TEST_F(CollectionIterTest, WalksAnEngineCollectionAndStops) {
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    // The session is handed over as the class, not the interface, hence the downcast of the
    // pointer that CreateInstance filled.
    CComPtr<CComObject<zxtest::TestList>> list =
        zxtest::makeCollection<zxtest::TestList>(static_cast<CQESession*>(session.p));
    std::vector<CComPtr<TestElement>> elements;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        elements.emplace_back(new TestElement(name));
        ASSERT_EQ(S_OK, list->append(elements.back()));
    }
    // The iterator is given the collection interface, so this walk goes through the real
    // get__NewEnum of the template and not through FixedCollection.
    CollectionIter<ITestElement> it(static_cast<ITestList*>(list.p));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), walk(it));
    EXPECT_EQ(nullptr, it.current());
    EXPECT_EQ(E_FAIL, it.next()) << "the end stays the end";
    EXPECT_EQ(E_FAIL, it.next());
}

// The middle object does not offer ITestElement. The walk ends there instead of skipping it: of
// first, other and third only "first" is seen, although the third element is again of the right
// kind.
TEST_F(CollectionIterTest, AnElementOfAnotherKindEndsTheWalk) {
    CComPtr<TestElement> first(new TestElement(u"first"));
    CComPtr<MockField> other(new NiceMock<MockField>);
    CComPtr<TestElement> third(new TestElement(u"third"));
    FixedCollection collection{{first, other, third}};
    CollectionIter<ITestElement> it(&collection);
    EXPECT_EQ((std::vector<std::u16string>{u"first"}), walk(it));
}

// The result of next() tells two situations apart. E_FAIL means that there was an enumerator but
// it had no element; E_POINTER means that no enumerator was obtained, be it for a null collection
// or a failing get__NewEnum. The collection's own error, here E_OUTOFMEMORY, does not come
// through.
TEST_F(CollectionIterTest, AWalkThatCannotStartHasNoCurrentItem) {
    FixedCollection empty;
    CollectionIter<ITestElement> overEmpty(&empty);
    EXPECT_EQ(nullptr, overEmpty.current());
    EXPECT_EQ(E_FAIL, overEmpty.next());

    CollectionIter<ITestElement> overNull(static_cast<FixedCollection*>(nullptr));
    EXPECT_EQ(nullptr, overNull.current());
    EXPECT_EQ(E_POINTER, overNull.next());

    FixedCollection failing;
    failing.answer = E_OUTOFMEMORY;
    CollectionIter<ITestElement> overFailing(&failing);
    EXPECT_EQ(nullptr, overFailing.current());
    EXPECT_EQ(E_POINTER, overFailing.next());

    FixedCollection nothing;
    nothing.handOutNothing = true;
    // The constructor itself has to throw, so the line after it is reached only when it did not.
    // An exception of another type is not caught here and fails the test as well.
    try {
        CollectionIter<ITestElement> overNothing(&nothing);
        ADD_FAILURE() << "an enumerator that is not there is the class library's exception";
    } catch (const CAtlException& e) {
        EXPECT_EQ(E_POINTER, HRESULT(e));
    }
}

// Every text getter of a mock answers its own name, so a reader shows which one it called.
template <class Mock>
CComPtr<Mock> answering() {
    // The answers are set by the caller afterwards. NiceMock keeps calls without an expectation
    // from being reported as uninteresting.
    CComPtr<Mock> mock(new NiceMock<Mock>);
    return mock;
}

// The readers are overloaded on the interface type, and the same reader can stand for different
// properties: GetNameString reads Name of a field but DatabaseDLL of a connection and
// PrimaryKeyName of a foreign key. Neighbouring getters are given answers too, so a reader that
// calls the wrong one returns a text that differs from the expected one.
TEST(StringReaders, ReadThePropertyEachInterfaceStandsFor) {
    CComPtr<MockField> field = answering<MockField>();
    ON_CALL(*field, get_Name(_)).WillByDefault(textOf(u"Name"));
    ON_CALL(*field, get_FullName(_)).WillByDefault(textOf(u"FullName"));
    ON_CALL(*field, get_Id(_)).WillByDefault(textOf(u"Id"));
    CComPtr<MockExpressionField> expression = answering<MockExpressionField>();
    ON_CALL(*expression, get_Name(_)).WillByDefault(textOf(u"Name"));
    ON_CALL(*expression, get_ExpressionText(_)).WillByDefault(textOf(u"ExpressionText"));
    CComPtr<MockProperty> property = answering<MockProperty>();
    ON_CALL(*property, get_Name(_)).WillByDefault(textOf(u"Name"));
    ON_CALL(*property, get_LocalizedName(_)).WillByDefault(textOf(u"LocalizedName"));
    CComPtr<MockExplorerNode> node = answering<MockExplorerNode>();
    ON_CALL(*node, get_Name(_)).WillByDefault(textOf(u"Name"));
    ON_CALL(*node, get_DatabaseDLL(_)).WillByDefault(textOf(u"DatabaseDLL"));
    CComPtr<MockConnection> connection = answering<MockConnection>();
    ON_CALL(*connection, get_DatabaseDLL(_)).WillByDefault(textOf(u"DatabaseDLL"));
    ON_CALL(*connection, get_DatabaseType(_)).WillByDefault(textOf(u"DatabaseType"));
    ON_CALL(*connection, get_ServerName(_)).WillByDefault(textOf(u"ServerName"));
    CComPtr<MockForeignKeyInfo> key = answering<MockForeignKeyInfo>();
    ON_CALL(*key, get_PrimaryKeyName(_)).WillByDefault(textOf(u"PrimaryKeyName"));
    // Three readers share this table: the database type comes from QualifiedName, the full name
    // from Alias and the command text from RowsetCommandText.
    CComPtr<MockTable> table = answering<MockTable>();
    ON_CALL(*table, get_QualifiedName(_)).WillByDefault(textOf(u"QualifiedName"));
    ON_CALL(*table, get_Alias(_)).WillByDefault(textOf(u"Alias"));
    ON_CALL(*table, get_RowsetCommandText(_)).WillByDefault(textOf(u"RowsetCommandText"));

    struct Reading {
        const char* reader;
        NQLib500::SWCharString text;
        const char16_t* expected;
    };
    // The readers are called while this array is being built; the loop below only compares the
    // stored results, and the reader column names the one that went wrong.
    const Reading readings[] = {
        {"GetNameString(field)", GetNameString(field.p), u"Name"},
        {"GetNameString(expression field)", GetNameString(expression.p), u"Name"},
        {"GetNameString(property)", GetNameString(property.p), u"Name"},
        {"GetNameString(explorer node)", GetNameString(node.p), u"Name"},
        {"GetNameString(connection)", GetNameString(connection.p), u"DatabaseDLL"},
        {"GetNameString(foreign key)", GetNameString(key.p), u"PrimaryKeyName"},
        {"GetDatabaseTypeString(connection)", GetDatabaseTypeString(connection.p), u"DatabaseType"},
        {"GetDatabaseTypeString(table)", GetDatabaseTypeString(table.p), u"QualifiedName"},
        {"GetDatabaseTypeString(explorer node)", GetDatabaseTypeString(node.p), u"DatabaseDLL"},
        {"GetDatabaseTypeString(property)", GetDatabaseTypeString(property.p), u"LocalizedName"},
        {"GetServerNameString(connection)", GetServerNameString(connection.p), u"ServerName"},
        {"GetFullNameString(field)", GetFullNameString(field.p), u"FullName"},
        {"GetFullNameString(table)", GetFullNameString(table.p), u"Alias"},
        {"GetIdString(field)", GetIdString(field.p), u"Id"},
        {"GetCommandTextString(table)", GetCommandTextString(table.p), u"RowsetCommandText"},
        {"GetCommandTextString(expression field)", GetCommandTextString(expression.p),
         u"ExpressionText"},
    };
    for (const Reading& r : readings)
        EXPECT_EQ(std::u16string(r.expected), r.text.str()) << r.reader;
}

TEST(StringReaders, NeverFail) {
    // The casts choose the overload, since a bare nullptr would not say which interface is meant.
    EXPECT_TRUE(GetNameString(static_cast<IQEField*>(nullptr)).isEmpty());
    EXPECT_TRUE(GetCommandTextString(static_cast<IQETable*>(nullptr)).isEmpty());

    CComPtr<MockField> failing = answering<MockField>();
    // This getter returns its error without writing to the out parameter, so the empty result also
    // shows that the reader does not pick up an unset pointer.
    ON_CALL(*failing, get_Name(_)).WillByDefault(Return(E_FAIL));
    EXPECT_TRUE(GetNameString(failing.p).isEmpty()) << "a failing getter leaves no BSTR";

    // A getter that fails but still hands out text: the text counts, the result does not.
    CComPtr<MockField> odd = answering<MockField>();
    // The text is allocated with SysAllocString, because by the COM rules the receiver of a BSTR
    // out parameter frees it.
    ON_CALL(*odd, get_Name(_)).WillByDefault([](BSTR* out) {
        *out = SysAllocString(u"anyway");
        return E_FAIL;
    });
    EXPECT_EQ(u"anyway", GetNameString(odd.p).str());
}

} // namespace
