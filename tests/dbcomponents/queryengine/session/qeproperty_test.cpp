// One property through IQEProperty, as a client made by IQESession::CreateProperty: its
// attributes and what they refuse, the coercion of its value to its type, the password that
// never leaves it, its copy and its driver record, and its life beside the session's.
#include "qeproperties.h"
#include "qeproperty.h"
#include "qesession.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using zxtest::takeRaised;

// Shared by both kinds of lock: ReadOnlyMembers returns it for the other members, and
// ReadOnlyValue for the value.
constexpr HRESULT kReadOnly = HRESULT(0x80049006u);
// Returned by get_Value for a property that has the Password attribute.
constexpr HRESULT kWriteOnly = HRESULT(0x80049007u);
constexpr char16_t kReadOnlyMessage[] =
    u"This property is currently in a read-only state and cannot be modified.";
constexpr char16_t kWriteOnlyMessage[] = u"This value is write-only.";

class PropertyTest : public zxtest::SessionTest {
protected:
    CComPtr<IQEProperty> create(const char16_t* name = nullptr,
                                QEValueTypeEnum type = QEUnknownValue) {
        CComPtr<IQEProperty> property;
        EXPECT_EQ(S_OK, session_->CreateProperty(&property));
        // EXPECT does not stop the helper, so the null checks keep a failed creation from ending
        // in a crash.
        if (property && name) {
            EXPECT_EQ(S_OK, property->put_Name(CComBSTR(name)));
        }
        if (property && type != QEUnknownValue) {
            EXPECT_EQ(S_OK, property->put_DataType(type));
        }
        return property;
    }
    static LONG attributesOf(IQEProperty* property) {
        // Starts at a value that no test expects, so a call that leaves it untouched cannot pass
        // for "no attributes".
        LONG attributes = -1;
        EXPECT_EQ(S_OK, property->get_Attributes(&attributes));
        return attributes;
    }
    static std::u16string nameOf(IQEProperty* property) {
        CComBSTR name;
        EXPECT_EQ(S_OK, property->get_Name(&name));
        return std::u16string(name.view());
    }

};

TEST_F(PropertyTest, ANewPropertyIsEmptyAndOfUnknownType) {
    CComPtr<IQEProperty> property = create();
    EXPECT_EQ(u"", nameOf(property));
    // Starts with another type so that the check below proves the call writes its result. The
    // value and the offline flag are preset for the same reason.
    QEValueTypeEnum type = QEStringValue;
    EXPECT_EQ(S_OK, property->get_DataType(&type));
    EXPECT_EQ(QEUnknownValue, type);
    CComVariant value(int32_t(7));
    EXPECT_EQ(S_OK, property->get_Value(&value));
    // The integer passed in is overwritten: a property without a value gives VT_EMPTY and success,
    // not an error.
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(0, attributesOf(property));
    CComPtr<IQESession> owner;
    EXPECT_EQ(S_OK, property->get_Session(&owner));
    // The property reports the very session that created it.
    EXPECT_TRUE(owner.IsEqualObject(session_));
    CComQIPtr<IQEPersist> persist(property.p);
    ASSERT_TRUE(persist);
    VARIANT_BOOL offline = VARIANT_TRUE;
    EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_FALSE, offline);
    EXPECT_EQ(S_OK, persist->put_IsOffline(VARIANT_TRUE));
    EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    // Saving is not available on a property that stands alone, while its offline flag can be read
    // and changed.
    EXPECT_EQ(E_UNEXPECTED, persist->PrepareToSave(0));
    // Key 1 names no save in progress.
    EXPECT_EQ(E_INVALIDARG, persist->SaveObject(1));

    IQEProperty** none = nullptr;
    EXPECT_EQ(E_POINTER, session_->CreateProperty(none));
    EXPECT_EQ(E_POINTER, property->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, property->get_Value(nullptr));
    EXPECT_EQ(E_POINTER, property->get_DataType(nullptr));
    EXPECT_EQ(E_POINTER, property->get_Attributes(nullptr));
    EXPECT_EQ(E_POINTER, property->get_ChildProperties(nullptr));
}

// (old and 91) or new: what is set of ReadOnlyValue, ReadOnlyMembers, Password, SystemProperty
// and InternalProperty stays; DoNotPersist and MandatoryValue follow the new value.
TEST_F(PropertyTest, AttributesKeepTheirStickyBits) {
    // The first value is put on a new property, where it is taken as it is; the second then shows
    // what stays and what goes.
    struct Case {
        LONG before;
        LONG put;
        LONG after;
    };
    // The mask 91 is 1 + 2 + 8 + 16 + 64, so 4 and 32 drop out. From 36, putting 1 gives (36 and
    // 91) or 1 = 1; from 64, putting 32 gives 64 or 32 = 96. No case starts with bit 2, because
    // ReadOnlyMembers would refuse the second put.
    const Case cases[] = {
        {0, 0, 0},       {0, 4, 4},      {4, 0, 0},      {32, 0, 0},      {36, 1, 1},
        {1, 0, 1},       {8, 0, 8},      {16, 4, 20},    {64, 32, 96},    {1 | 16 | 64, 0, 81},
        {4 | 32, 2, 2},  {1, 2, 3},      {0, 127, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.put);
        // A new property for each case, since sticky bits cannot be taken off again.
        CComPtr<IQEProperty> property = create(u"p");
        ASSERT_EQ(S_OK, property->put_Attributes(c.before));
        ASSERT_EQ(S_OK, property->put_Attributes(c.put));
        EXPECT_EQ(c.after, attributesOf(property));
    }
}

TEST_F(PropertyTest, ReadOnlyMembersRefuseEveryChangeButTheValue) {
    CComPtr<IQEProperty> property = create(u"Locked", QEInt32sValue);
    ASSERT_EQ(S_OK, property->put_Attributes(QEPropAttribute_ReadOnlyMembers));
    // Drops any error information left from the setup, so that what the loop reads comes from the
    // change it has just tried.
    takeRaised();
    // The lambdas capture nothing and so convert to plain function pointers, which lets one table
    // hold all the calls.
    const struct {
        const char* what;
        HRESULT (*change)(IQEProperty*);
    } changes[] = {
        {"put_Name", [](IQEProperty* p) { return p->put_Name(CComBSTR(u"x")); }},
        {"put_LocalizedName", [](IQEProperty* p) { return p->put_LocalizedName(CComBSTR(u"x")); }},
        {"put_Description", [](IQEProperty* p) { return p->put_Description(CComBSTR(u"x")); }},
        {"put_DataType", [](IQEProperty* p) { return p->put_DataType(QEStringValue); }},
        {"put_Attributes", [](IQEProperty* p) { return p->put_Attributes(0); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_EQ(kReadOnly, change.change(property));
        const zxtest::Raised raised = takeRaised();
        EXPECT_EQ(kReadOnly, raised.code);
        EXPECT_EQ(kReadOnlyMessage, raised.message);
    }
    EXPECT_EQ(u"Locked", nameOf(property));
    QEValueTypeEnum type = QEUnknownValue;
    property->get_DataType(&type);
    EXPECT_EQ(QEInt32sValue, type);
    // The refused put_Attributes(0) changed nothing: once set, this lock cannot be lifted through
    // the property.
    EXPECT_EQ(QEPropAttribute_ReadOnlyMembers, attributesOf(property));
    // The lock covers the members but not the value, which has an attribute of its own.
    EXPECT_EQ(S_OK, property->put_Value(CComVariant(int32_t(3))));

    // A read-only value refuses only the value.
    CComPtr<IQEProperty> fixed = create(u"Fixed", QEInt32sValue);
    // The value has to be put before the attribute that freezes it.
    ASSERT_EQ(S_OK, fixed->put_Value(CComVariant(int32_t(1))));
    ASSERT_EQ(S_OK, fixed->put_Attributes(QEPropAttribute_ReadOnlyValue));
    EXPECT_EQ(kReadOnly, fixed->put_Value(CComVariant(int32_t(2))));
    EXPECT_EQ(kReadOnly, takeRaised().code);
    CComVariant value;
    EXPECT_EQ(S_OK, fixed->get_Value(&value));
    EXPECT_EQ(1, value.lVal);
    // The name can still be changed, so neither lock implies the other.
    EXPECT_EQ(S_OK, fixed->put_Name(CComBSTR(u"Renamed")));
}

TEST_F(PropertyTest, TheValueIsCoercedToTheType) {
    // kept is the VARIANT type read back after the put, whether the put succeeded or not.
    struct Case {
        const char* what;
        QEValueTypeEnum type;
        CComVariant given;
        HRESULT result;
        VARTYPE kept;
    };
    const Case cases[] = {
        {"text to a number", QEInt32sValue, CComVariant(u"42"), S_OK, VT_I4},
        {"a number to text", QEStringValue, CComVariant(int32_t(7)), S_OK, VT_BSTR},
        {"a number to a boolean", QEBooleanValue, CComVariant(int32_t(1)), S_OK, VT_BOOL},
        {"an unknown type keeps the value", QEUnknownValue, CComVariant(u"x"), S_OK, VT_BSTR},
        {"empty stays empty", QEInt32sValue, CComVariant(), S_OK, VT_EMPTY},
        {"text that is no number clears the value", QEInt32sValue, CComVariant(u"abc"),
         DISP_E_TYPEMISMATCH, VT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IQEProperty> property = create(u"p", c.type);
        // Seeds a value so that a failed put can be told from one that keeps the old value: "abc"
        // must leave VT_EMPTY, not the 99 put here.
        ASSERT_EQ(S_OK, property->put_Value(CComVariant(int32_t(99))));
        const HRESULT hr = property->put_Value(c.given);
        // For the failing case any failure code is accepted; the code in the table only marks that
        // a failure is expected.
        if (c.result == S_OK)
            EXPECT_EQ(S_OK, hr);
        else
            EXPECT_TRUE(FAILED(hr));
        CComVariant value;
        ASSERT_EQ(S_OK, property->get_Value(&value));
        EXPECT_EQ(c.kept, value.vt);
    }

    // A by-reference value is kept as the value it refers to.
    CComPtr<IQEProperty> property = create(u"p", QEInt32sValue);
    VARIANT referred;
    referred.vt = VT_I4;
    referred.lVal = 5;
    VARIANT reference;
    // Refers to the other VARIANT by address, so whether the property copied the value shows when
    // that VARIANT changes.
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &referred;
    ASSERT_EQ(S_OK, property->put_Value(reference));
    // Changed after the put: the property must still give 5, which proves that it holds no pointer
    // to the caller's variable.
    referred.lVal = 6;
    CComVariant value;
    ASSERT_EQ(S_OK, property->get_Value(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(5, value.lVal);
}

TEST_F(PropertyTest, ANewTypeCoercesTheHeldValue) {
    CComPtr<IQEProperty> property = create(u"p", QEStringValue);
    ASSERT_EQ(S_OK, property->put_Value(CComVariant(u"12")));
    // The text "12" held so far is converted along with the type, so the value need not be put
    // again.
    ASSERT_EQ(S_OK, property->put_DataType(QEInt32sValue));
    CComVariant value;
    ASSERT_EQ(S_OK, property->get_Value(&value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(12, value.lVal);

    ASSERT_EQ(S_OK, property->put_DataType(QEStringValue));
    ASSERT_EQ(S_OK, property->put_Value(CComVariant(u"twelve")));
    // The call fails and still has effects: the type is changed and the old text is lost. Callers
    // must not take a failure here to mean that nothing happened.
    EXPECT_TRUE(FAILED(property->put_DataType(QEInt32sValue)));
    QEValueTypeEnum type = QEUnknownValue;
    property->get_DataType(&type);
    EXPECT_EQ(QEInt32sValue, type) << "the type is taken";
    ASSERT_EQ(S_OK, property->get_Value(&value));
    EXPECT_EQ(VT_EMPTY, value.vt) << "the value that does not convert is cleared";
}

TEST_F(PropertyTest, APasswordNeverLeavesTheProperty) {
    CComPtr<IQEProperty> password = create(u"Password", QEStringValue);
    // Put while the property is still an ordinary string; the attribute that follows hides a value
    // already held.
    ASSERT_EQ(S_OK, password->put_Value(CComVariant(u"s3cret")));
    ASSERT_EQ(S_OK, password->put_Attributes(QEPropAttribute_Password));
    CComPtr<IQEProperty> user = create(u"User", QEStringValue);
    ASSERT_EQ(S_OK, user->put_Value(CComVariant(u"me")));
    CQEProperties* made = nullptr;
    ASSERT_EQ(S_OK, CQEProperties::Create(&made, owner(), false, false, false));
    CComPtr<IQEProperties> logon;
    logon.Attach(made);
    ASSERT_EQ(S_OK, logon->Add(user));
    ASSERT_EQ(S_OK, logon->Add(password));

    // Unreadable.
    CComVariant value(int32_t(1));
    EXPECT_EQ(kWriteOnly, password->get_Value(&value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(kWriteOnly, raised.code);
    EXPECT_EQ(kWriteOnlyMessage, raised.message);

    // Its name and "=" only in the text form.
    CComBSTR text;
    ASSERT_EQ(S_OK, logon->ToString(&text));
    // User is followed by two semicolons as an unquoted value, and the password's pair is written
    // with nothing after the equals sign.
    EXPECT_EQ(u"User=me;;Password=", text.view());

    // Empty in a copy.
    CComPtr<IQEProperty> copied;
    // Copying succeeds although the value cannot be read. The copy keeps the name and the Password
    // attribute but not the secret.
    ASSERT_EQ(S_OK, CQEProperty::copy(password, &copied, owner()));
    // Discards any error information left by the copy, so that it is not mistaken for that of a
    // later call.
    takeRaised();
    EXPECT_EQ(u"Password", nameOf(copied));
    EXPECT_EQ(attributesOf(password), attributesOf(copied));
    VARIANT hidden;
    VariantInit(&hidden);
    // Success with VT_EMPTY means that the session has an entry for the copy and that this entry
    // is empty; a missing entry would give E_FAIL.
    ASSERT_EQ(S_OK, owner()->getPasswordPropertyValue(copied, &hidden));
    EXPECT_EQ(VT_EMPTY, hidden.vt);

    // The real value in its driver record.
    DbProperty record;
    // Has to be initialised before it is filled, and is released below with FreeDbProperty.
    InitDbProperty(&record);
    // The session is passed along because it holds the hidden value that get_Value refuses to
    // give.
    ASSERT_EQ(S_OK, CQEProperty::toDriverProperty(password, record, owner()));
    ASSERT_EQ(uint32_t(QEStringValue), record.value->valueType);
    // The string returned belongs to the caller, who releases it with free.
    DbChar* recorded = DbValueToString(record.value);
    EXPECT_EQ(u"s3cret", std::u16string(recorded));
    std::free(recorded);
    EXPECT_EQ(uint32_t(QEPropAttribute_Password), record.attributes);
    FreeDbProperty(&record);

    // The map entry goes with the property.
    IQEProperty* const gone = copied;
    ASSERT_EQ(S_OK, owner()->getPasswordPropertyValue(gone, &hidden));
    // Drops the last reference. The property's end also removes its entry from the session, so a
    // later object at the same address cannot inherit a password.
    copied = nullptr;
    EXPECT_EQ(E_FAIL, owner()->getPasswordPropertyValue(gone, &hidden));
    EXPECT_EQ(E_FAIL, takeRaised().code);
    EXPECT_EQ(E_POINTER, owner()->getPasswordPropertyValue(nullptr, &hidden));
    EXPECT_EQ(E_POINTER, owner()->setPasswordPropertyValue(password, nullptr));
}

// The schema row of a password shows no value.
TEST_F(PropertyTest, APasswordsSchemaRowIsEmpty) {
    CComPtr<IQEProperty> password = create(u"PWD", QEStringValue);
    ASSERT_EQ(S_OK, password->put_Value(CComVariant(u"x")));
    ASSERT_EQ(S_OK, password->put_Attributes(QEPropAttribute_Password));
    CQEProperties* collection = nullptr;
    ASSERT_EQ(S_OK, CQEProperties::Create(&collection, owner(), false, false, false));
    CComPtr<IQEProperties> held;
    held.Attach(collection);
    ASSERT_EQ(S_OK, held->Add(password));
    CComVariant cell;
    // Column 4 is the value. The call succeeds with an empty cell, so a listing of the collection
    // does not fail on a password.
    ASSERT_EQ(S_OK, collection->getRowValue(password, 4, 0, &cell));
    EXPECT_EQ(VT_EMPTY, cell.vt);
    cell.Clear();
    // Column 1 is the name, which is shown even for a password.
    ASSERT_EQ(S_OK, collection->getRowValue(password, 1, 0, &cell));
    EXPECT_EQ(u"PWD", std::u16string(cell.bstrVal));
}

// A property that outlives its session goes on working without it and touches nothing of it
// when it goes; a password then has no hidden value to give a driver.
TEST_F(PropertyTest, APropertyOutlivesItsSession) {
    CComPtr<IQEProperty> password = create(u"Password", QEStringValue);
    ASSERT_EQ(S_OK, password->put_Value(CComVariant(u"x")));
    ASSERT_EQ(S_OK, password->put_Attributes(QEPropAttribute_Password));
    CComPtr<IQEProperty> plain = create(u"Plain", QEStringValue);
    // Fetched while the session is alive, so that a child collection outlives the session as well.
    CComPtr<IQEProperties> children;
    ASSERT_EQ(S_OK, plain->get_ChildProperties(&children));
    // Drops the fixture's reference. The properties and the child collection still held here do
    // not keep the session alive, so its use count falls to 0.
    session_ = nullptr;
    EXPECT_EQ(0, CQESession::getSessionUseCount()) << "nothing holds the session";

    EXPECT_EQ(S_OK, plain->put_Value(CComVariant(u"still")));
    CComPtr<IQESession> owner;
    // The owner can no longer be handed out, and the call says so with an error instead of
    // returning a dead pointer.
    EXPECT_EQ(E_UNEXPECTED, plain->get_Session(&owner));
    DbProperty record;
    InitDbProperty(&record);
    // The hidden value is found through the session, so without one a password cannot be written
    // to a driver record.
    EXPECT_EQ(E_POINTER, CQEProperty::toDriverProperty(password, record, nullptr));
    // Released after the failure too, as the record was initialised and may be partly filled.
    FreeDbProperty(&record);
    // Released explicitly, while the session is gone, to run the clean-up of a password, a child
    // collection and a plain property without it.
    password = nullptr;
    children = nullptr;
    plain = nullptr;
}

TEST_F(PropertyTest, ACopyTakesEveryMemberAndTheChildren) {
    CComPtr<IQEProperty> source = create(u"Parent", QEInt32sValue);
    ASSERT_EQ(S_OK, source->put_LocalizedName(CComBSTR(u"Elternteil")));
    ASSERT_EQ(S_OK, source->put_Description(CComBSTR(u"the parent")));
    ASSERT_EQ(S_OK, source->put_Value(CComVariant(int32_t(4))));
    CComPtr<IQEProperties> children;
    ASSERT_EQ(S_OK, source->get_ChildProperties(&children));
    CComPtr<IQEProperty> child = create(u"Child", QEStringValue);
    ASSERT_EQ(S_OK, child->put_Value(CComVariant(u"c")));
    ASSERT_EQ(S_OK, children->Add(child));
    // Put last: these attributes would refuse the name, texts, type and value set above. They also
    // make the copy prove that it can carry over a locked source.
    ASSERT_EQ(S_OK, source->put_Attributes(QEPropAttribute_ReadOnlyMembers |
                                           QEPropAttribute_ReadOnlyValue));

    CComPtr<IQEProperty> copied;
    // The session passed in is the one the copy is made for; null is refused, as the last check
    // shows.
    ASSERT_EQ(S_OK, CQEProperty::copy(source, &copied, owner()));
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied.IsEqualObject(source));
    CComBSTR text;
    copied->get_LocalizedName(&text);
    EXPECT_EQ(u"Elternteil", text.view());
    copied->get_Description(&text);
    EXPECT_EQ(u"the parent", text.view());
    CComVariant value;
    copied->get_Value(&value);
    EXPECT_EQ(4, value.lVal);
    // The copy ends up with both locks, although its own members and value had to be filled in as
    // well.
    EXPECT_EQ(attributesOf(source), attributesOf(copied));
    CComPtr<IQEProperties> copiedChildren;
    ASSERT_EQ(S_OK, copied->get_ChildProperties(&copiedChildren));
    LONG count = 0;
    copiedChildren->get_Count(&count);
    // Asserted because the child is fetched next and its checks make sense only when it is there.
    ASSERT_EQ(1, count);
    CComPtr<IQEProperty> copiedChild;
    ASSERT_EQ(S_OK, copiedChildren->get_Item(CComVariant(u"child"), &copiedChild));
    // The child is a different object, so the copy is deep and changes to its children do not
    // reach the source.
    EXPECT_FALSE(copiedChild.IsEqualObject(child));

    // Both the source and the session are required, and a null for either gives E_POINTER.
    EXPECT_EQ(E_POINTER, CQEProperty::copy(nullptr, &copied, owner()));
    EXPECT_EQ(E_POINTER, CQEProperty::copy(source, &copied, nullptr));
}

} // namespace
