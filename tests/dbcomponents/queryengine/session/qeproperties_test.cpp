// Property collections through IQEProperties: lookup and removal by LocalizedName, the text form
// and its reading back, flattening, copies, and the driver's property collection both ways.
#include "qeproperties.h"
#include "qeproperty.h"
#include "qesession.h"
#include "raisedtesting.h"
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;

// Returned by Remove and FromString when the collection is read-only.
constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);
// Returned by Remove for a property that is present but may not be taken out, unlike
// DISP_E_BADINDEX for one that is not found.
constexpr HRESULT kCannotRemove = HRESULT(0x80049009u);

class PropertiesTest : public zxtest::SessionTest {
protected:
    // By default the collection can be changed and is created with allowDuplicates off.
    CComPtr<IQEProperties> collection(bool readOnly = false, bool allowDuplicates = false) {
        CQEProperties* made = nullptr;
        EXPECT_EQ(S_OK, CQEProperties::Create(&made, owner(), readOnly, false, allowDuplicates));
        CComPtr<IQEProperties> held;
        // Create hands over a reference of its own, so Attach takes it without adding another;
        // assigning the pointer would leak the collection.
        held.Attach(made);
        return held;
    }
    // Reaches the methods that IQEProperties lacks. The cast is unchecked, so it may be used only
    // on collections implemented by CQEProperties.
    static CQEProperties* object(IQEProperties* properties) {
        return static_cast<CQEProperties*>(properties);
    }

    // A property of the session; a localized name and a value when given.
    CComPtr<IQEProperty> property(const char16_t* name, const CComVariant& value = {},
                                  QEValueTypeEnum type = QEUnknownValue,
                                  const char16_t* localized = nullptr) {
        CComPtr<IQEProperty> made;
        EXPECT_EQ(S_OK, session_->CreateProperty(&made));
        EXPECT_EQ(S_OK, made->put_Name(CComBSTR(name)));
        if (localized) {
            EXPECT_EQ(S_OK, made->put_LocalizedName(CComBSTR(localized)));
        }
        // The type goes in before the value, so the value is coerced to it as it is put. An
        // int32_t given with QEInt16sValue is therefore converted here and not later.
        EXPECT_EQ(S_OK, made->put_DataType(type));
        EXPECT_EQ(S_OK, made->put_Value(value));
        return made;
    }
    // Adds a property and hands it back.
    static IQEProperty* add(IQEProperties* properties, const CComPtr<IQEProperty>& property) {
        // The returned pointer holds no reference. Callers often pass a temporary, and then the
        // collection's own reference is what keeps the property alive.
        EXPECT_EQ(S_OK, properties->Add(property));
        return property;
    }
    static CComPtr<IQEProperties> childrenOf(IQEProperty* parent) {
        CComPtr<IQEProperties> children;
        EXPECT_EQ(S_OK, parent->get_ChildProperties(&children));
        return children;
    }

    // "name:value" of each property in order; the value as text.
    static std::vector<std::u16string> contents(IQEProperties* properties) {
        // A value that is empty, unreadable or not convertible to text leaves nothing after the
        // colon: a is 1 gives "a:1", and b without a value gives "b:".
        std::vector<std::u16string> result;
        LONG count = 0;
        properties->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEProperty> item;
            EXPECT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(i)), &item));
            CComBSTR name;
            item->get_Name(&name);
            CComVariant value;
            std::u16string text;
            // The conversion is done in place, so numbers and strings compare alike here; tests
            // that care about the type must check it separately.
            if (SUCCEEDED(item->get_Value(&value)) &&
                SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && value.vt == VT_BSTR)
                text = value.bstrVal ? value.bstrVal : u"";
            result.push_back(std::u16string(name.view()) + u":" + text);
        }
        return result;
    }
    static std::u16string textOf(IQEProperties* properties) {
        CComBSTR text;
        EXPECT_EQ(S_OK, properties->ToString(&text));
        return std::u16string(text.view());
    }

};

TEST_F(PropertiesTest, ALocalizedNameFindsAPropertyNoNameFinds) {
    CComPtr<IQEProperties> properties = collection();
    // "Serveur" is the LocalizedName of the first property and the Name of the second, so a lookup
    // of that text shows which of the two is tried first.
    IQEProperty* first = add(properties, property(u"Server", {}, QEUnknownValue, u"Serveur"));
    IQEProperty* second = add(properties, property(u"Serveur", {}, QEUnknownValue, u"Other"));
    IQEProperty* third = add(properties, property(u"Port", {}, QEUnknownValue, u"Anschluss"));

    CComPtr<IQEProperty> found;
    // No property has this Name, so the lookup goes on to the LocalizedName, ignoring case.
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"ANSCHLUSS"), &found));
    EXPECT_TRUE(found.IsEqualObject(third));
    found = nullptr;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"serveur"), &found));
    EXPECT_TRUE(found.IsEqualObject(second)) << "a Name is found before a LocalizedName";
    found = nullptr;
    // Blanks around the key and its case are ignored.
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u" server "), &found));
    EXPECT_TRUE(found.IsEqualObject(first));
    found = nullptr;
    EXPECT_EQ(DISP_E_BADINDEX, properties->get_Item(CComVariant(u"none"), &found));
    EXPECT_EQ(nullptr, found.p);
    // Indexes start at 0, so with three properties 3 is the first one out of range.
    EXPECT_EQ(DISP_E_BADINDEX, properties->get_Item(CComVariant(int32_t(3)), &found));

    // Removal takes the same way.
    ASSERT_EQ(S_OK, properties->Remove(CComVariant(u"anschluss")));
    // With the property gone, neither a Name nor a LocalizedName matches, and the failure is also
    // raised as error information.
    EXPECT_EQ(DISP_E_BADINDEX, properties->Remove(CComVariant(u"anschluss")));
    EXPECT_EQ(DISP_E_BADINDEX, takeRaised().code);
    LONG count = 0;
    properties->get_Count(&count);
    EXPECT_EQ(2, count);
}

// A removal that the collection refuses stays refused: it never falls back to another property
// that carries the name as its LocalizedName.
TEST_F(PropertiesTest, ARefusedRemovalStaysRefused) {
    CComPtr<IQEProperties> properties = collection();
    // This property is named "Runtime Location", sits at index 0 and is one the collection does
    // not let go.
    ASSERT_EQ(S_OK, object(properties)->addStandardProperty(130, 131, QEInt32sValue,
                                                            CComVariant(int32_t(0)), false,
                                                            false, false));
    // An ordinary property whose LocalizedName is the other's Name. Falling back to it after the
    // refusal would remove the wrong property and report success.
    add(properties, property(u"Other", {}, QEUnknownValue, u"Runtime Location"));
    EXPECT_EQ(kCannotRemove, properties->Remove(CComVariant(u"Runtime Location")));
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(kCannotRemove, raised.code);
    EXPECT_EQ(u"The specified item cannot be removed from the collection.", raised.message);
    // Removal by index is refused in the same way as removal by name.
    EXPECT_EQ(kCannotRemove, properties->Remove(CComVariant(int32_t(0))));
    LONG count = 0;
    properties->get_Count(&count);
    // Both properties are still there: neither the refused one nor its namesake was removed.
    EXPECT_EQ(2, count);
    // The read-only collection refuses before looking.
    CComPtr<IQEProperties> fixed = collection(true);
    // The collection is empty, so a lookup would have ended in DISP_E_BADINDEX. Getting the
    // refusal instead shows that the read-only check comes first.
    EXPECT_EQ(kChangeRefused, fixed->Remove(CComVariant(u"x")));
    EXPECT_EQ(kChangeRefused, fixed->FromString(CComBSTR(u"x=1")));
}

TEST_F(PropertiesTest, TheTextFormJoinsPairs) {
    CComPtr<IQEProperties> properties = collection();
    add(properties, property(u"a", CComVariant(int32_t(1))));
    add(properties, property(u"b"));
    // An unquoted value is followed by two semicolons when another pair comes after it, and the
    // last pair has none.
    EXPECT_EQ(u"a=1;;b=", textOf(properties)) << "nothing after the last =";

    // A property without a name adds nothing to the text, not even a separator.
    add(properties, property(u"", CComVariant(u"unnamed")));
    add(properties, property(u"c", CComVariant(u"x;y=z")));
    add(properties, property(u"d", CComVariant(u"p=q")));
    add(properties, property(u"e", CComVariant(u"plain")));
    // The quote in this value keeps it from being quoted, although it also holds a semicolon.
    add(properties, property(u"f", CComVariant(u"say \"hi\"; now")));
    // A quoted value is followed by a single semicolon, so c and d each end in one while a, b and
    // e end in two.
    EXPECT_EQ(u"a=1;;b=;;c=\"x;y=z\";d=\"p=q\";e=plain;;f=say \"hi\"; now", textOf(properties))
        << "values holding ; or = are quoted, one holding a quote is not";
    BSTR* none = nullptr;
    EXPECT_EQ(E_POINTER, properties->ToString(none));
}

TEST_F(PropertiesTest, TheTextFormReadsBack) {
    CComPtr<IQEProperties> properties = collection();
    // Single semicolons between unquoted pairs are accepted as well, although ToString writes two.
    ASSERT_EQ(S_OK, properties->FromString(CComBSTR(u"x=1;y=2")));
    EXPECT_EQ((std::vector<std::u16string>{u"x:1", u"y:2"}), contents(properties));
    CComPtr<IQEProperty> x;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"x"), &x));
    QEValueTypeEnum type = QEUnknownValue;
    x->get_DataType(&type);
    // Text carries no types, so even "1" comes back as a string property.
    EXPECT_EQ(QEStringValue, type);

    // Another text replaces the properties; a name given twice keeps the later value.
    ASSERT_EQ(S_OK, properties->FromString(CComBSTR(u"Server=s1;User Id= u1;server=s2")));
    // The blank before u1 is dropped. "server" matches "Server" without regard to case, so the
    // first pair keeps its position and spelling and takes the value s2.
    EXPECT_EQ((std::vector<std::u16string>{u"Server:s2", u"User Id:u1"}), contents(properties));

    // Values holding ; and = come back as they were.
    CComPtr<IQEProperties> source = collection();
    add(source, property(u"Password", CComVariant(u"a;b=c")));
    // Comes back as the string "5". The comparison below still holds because contents turns both
    // values into text.
    add(source, property(u"Timeout", CComVariant(int32_t(5))));
    add(source, property(u"Path", CComVariant(u"k=v")));
    // The value holds the very sequence that separates unquoted pairs, so it survives only by
    // being quoted.
    add(source, property(u"Filter", CComVariant(u"a;;b")));
    add(source, property(u"Empty", CComVariant(u"")));
    CComPtr<IQEProperties> readBack = collection();
    ASSERT_EQ(S_OK, readBack->FromString(CComBSTR(textOf(source).c_str())));
    // The properties keep their order as well, since contents lists them by index.
    EXPECT_EQ(contents(source), contents(readBack));
}

TEST_F(PropertiesTest, ATextThatDoesNotParseChangesNothing) {
    CComPtr<IQEProperties> properties = collection();
    ASSERT_EQ(S_OK, properties->FromString(CComBSTR(u"keep=1")));
    // The first text has a blank before the opening quote. The second starts with a well-formed
    // pair and fails at B, which shows that A is not kept from a text that fails later.
    for (const char16_t* bad : {u"Key= \"v\"", u"A=\"1\";B=x\"y\""}) {
        // Each char16_t is narrowed to a char for the trace, which is enough for these ASCII
        // texts.
        SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
        EXPECT_EQ(E_FAIL, properties->FromString(CComBSTR(bad)));
        EXPECT_EQ(E_FAIL, takeRaised().code);
        EXPECT_EQ(std::vector<std::u16string>{u"keep:1"}, contents(properties));
    }
    // A value holding a quote does not read back: the text fails as a whole.
    CComPtr<IQEProperties> quoted = collection();
    add(quoted, property(u"q", CComVariant(u"x\"y")));
    // The text is q=x"y, written without quotes around the value, and the quote inside it is what
    // the reader rejects.
    EXPECT_EQ(E_FAIL, properties->FromString(CComBSTR(textOf(quoted).c_str())));
    EXPECT_EQ(std::vector<std::u16string>{u"keep:1"}, contents(properties));
    // So does a read-only collection.
    CComPtr<IQEProperties> fixed = collection(true);
    // appendProperty succeeds on a read-only collection, which gives the test something that the
    // refused FromString could have wiped out.
    ASSERT_EQ(S_OK, object(fixed)->appendProperty(property(u"kept"), true));
    EXPECT_EQ(kChangeRefused, fixed->FromString(CComBSTR(u"x=1")));
    EXPECT_EQ(std::vector<std::u16string>{u"kept:"}, contents(fixed));
}

TEST_F(PropertiesTest, FlattenLiftsTheChildrenOfTheNamedProperty) {
    CComPtr<IQEProperties> properties = collection();
    IQEProperty* top = add(properties, property(u"Top"));
    IQEProperty* other = add(properties, property(u"Other"));
    // Shows that children of a property outside the match are dropped, not lifted.
    add(childrenOf(other), property(u"Unrelated"));
    // Held here by its own reference, because the first Flatten empties Top's children and the
    // group is added there again afterwards.
    CComPtr<IQEProperty> group = property(u"Group", {}, QEUnknownValue, u"Gruppe");
    add(childrenOf(top), group);
    // Not counted here: it is kept alive first by Group's children and, once lifted, by the
    // top-level collection.
    IQEProperty* first = add(childrenOf(group), property(u"First", CComVariant(u"1")));
    add(childrenOf(first), property(u"Grandchild"));
    add(childrenOf(group), property(u"Second", CComVariant(u"2")));

    // Nothing matches: the properties stay, without their children.
    EXPECT_EQ(S_FALSE, properties->Flatten(CComBSTR(u"none")));
    EXPECT_EQ((std::vector<std::u16string>{u"Top:", u"Other:"}), contents(properties));
    LONG count = -1;
    childrenOf(top)->get_Count(&count);
    EXPECT_EQ(0, count);

    // Found below another property, by its LocalizedName.
    add(childrenOf(top), group);
    ASSERT_EQ(S_OK, properties->Flatten(CComBSTR(u"GRUPPE")));
    // The lifted children replace the whole content, so Top and Other are gone and Group itself is
    // not kept.
    EXPECT_EQ((std::vector<std::u16string>{u"First:1", u"Second:2"}), contents(properties));
    // First is now held by the flattened collection, and its Grandchild has been cleared in the
    // same way as in the call without a match.
    childrenOf(first)->get_Count(&count);
    EXPECT_EQ(0, count) << "one level of children is cleared";
    EXPECT_EQ(S_OK, properties->Remove(CComVariant(u"first"))) << "lifted as removable";

    // A name is required: empty and null are both invalid arguments, not names that match nothing.
    EXPECT_EQ(E_INVALIDARG, properties->Flatten(CComBSTR(u"")));
    EXPECT_EQ(E_INVALIDARG, properties->Flatten(nullptr));
}

TEST_F(PropertiesTest, ACopyHoldsCopiesOfEveryProperty) {
    // Read-only, to show that copying carries this state over. The two properties below go in
    // through methods of the class that a read-only collection still accepts.
    CComPtr<IQEProperties> properties = collection(true);
    ASSERT_EQ(S_OK, object(properties)->addStandardProperty(130, 131, QEInt32sValue,
                                                            CComVariant(int32_t(2)), false,
                                                            false, false));
    CComPtr<IQEProperty> extra = property(u"Extra", CComVariant(u"e"));
    ASSERT_EQ(S_OK, object(properties)->appendProperty(extra, true));

    // A null pointer asks copy to create a new collection, which the caller then owns; Attach
    // takes over that reference.
    CQEProperties* copied = nullptr;
    ASSERT_EQ(S_OK, object(properties)->copy(nullptr, &copied));
    CComPtr<IQEProperties> held;
    held.Attach(copied);
    EXPECT_EQ(contents(properties), contents(held));
    EXPECT_TRUE(copied->isReadOnly());
    EXPECT_FALSE(copied->getRefCountSession());
    CComPtr<IQEProperty> copy;
    ASSERT_EQ(S_OK, held->get_Item(CComVariant(u"extra"), &copy));
    // The copy holds a property object of its own, so changing it leaves the source alone.
    EXPECT_FALSE(copy.IsEqualObject(extra));
    EXPECT_TRUE(copied->canRemove(copy)) << "every copy is removable";

    // Into a given collection: appended after what it holds.
    CComPtr<IQEProperties> target = collection();
    add(target, property(u"Before"));
    // A collection that is already set is filled instead of replaced. The pointer is borrowed from
    // target, which keeps the reference.
    CQEProperties* into = object(target);
    ASSERT_EQ(S_OK, object(properties)->copy(nullptr, &into));
    EXPECT_EQ(into, object(target));
    // The property held before stays in front, and the copies follow in the order of the source.
    EXPECT_EQ((std::vector<std::u16string>{u"Before:", u"Runtime Location:2", u"Extra:e"}),
              contents(target));
}

// What the driver collection carries of a property, and what comes back from it.
struct Described {
    // The value is kept as text with a leading character for its VARIANT type, so two values that
    // merely read alike do not compare equal.
    std::u16string name, localized, description, value;
    QEValueTypeEnum type = QEUnknownValue;
    LONG attributes = 0;
    std::vector<Described> children;
    // The defaulted comparison includes the children vector, so one == compares whole trees, order
    // included.
    bool operator==(const Described&) const = default;
};

Described describe(IQEProperty* property) {
    Described d;
    CComBSTR text;
    property->get_Name(&text);
    // Each text is copied into the result before the same string object receives the next one.
    d.name = text.view();
    property->get_LocalizedName(&text);
    d.localized = text.view();
    property->get_Description(&text);
    d.description = text.view();
    CComVariant value;
    if (SUCCEEDED(property->get_Value(&value))) {
        // The type is encoded as '0' plus vt: 30 held as VT_I4 (3) gives "330", held as VT_BSTR
        // (8) it gives "830". An empty value gives "0", while one that cannot be read leaves the
        // field blank.
        d.value = std::u16string(1, char16_t(u'0' + value.vt));
        if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && value.bstrVal)
            d.value += value.bstrVal;
    }
    property->get_DataType(&d.type);
    property->get_Attributes(&d.attributes);
    CComPtr<IQEProperties> children;
    LONG count = 0;
    if (SUCCEEDED(property->get_ChildProperties(&children)) &&
        SUCCEEDED(children->get_Count(&count))) {
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEProperty> child;
            children->get_Item(CComVariant(int32_t(i)), &child);
            // Recursion ends at a property whose child collection is empty or cannot be had.
            d.children.push_back(describe(child));
        }
    }
    return d;
}

std::vector<Described> describeAll(IQEProperties* properties) {
    std::vector<Described> all;
    LONG count = 0;
    properties->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEProperty> item;
        properties->get_Item(CComVariant(int32_t(i)), &item);
        all.push_back(describe(item));
    }
    return all;
}

TEST_F(PropertiesTest, PropertiesRoundTripThroughTheDriverCollection) {
    CComPtr<IQEProperties> properties = collection();
    // Sets all the text members, so that one lost or swapped on the way through the driver records
    // shows up in the comparison.
    IQEProperty* server = add(properties, property(u"Server", CComVariant(u"db1"), QEStringValue,
                                                   u"Serveur"));
    ASSERT_EQ(S_OK, server->put_Description(CComBSTR(u"the server")));
    ASSERT_EQ(S_OK, server->put_Attributes(QEPropAttribute_MandatoryValue));
    // A property without a value of its own whose children have three different types, to check
    // nesting and the type of each value.
    IQEProperty* options = add(properties, property(u"Options", {}, QEUnknownValue));
    IQEProperty* timeout =
        add(childrenOf(options), property(u"Timeout", CComVariant(int32_t(30)), QEInt32sValue));
    ASSERT_EQ(S_OK, timeout->put_Attributes(QEPropAttribute_DoNotPersist));
    add(childrenOf(options), property(u"Secure", CComVariant(true), QEBooleanValue));
    add(childrenOf(options), property(u"Ratio", CComVariant(2.5), QENumberValue));
    // The attributes are put last because they lock the members and the value; a name, type or
    // value put after them would be refused.
    add(properties, property(u"Locked", CComVariant(int32_t(1)), QEInt16sValue))
        ->put_Attributes(QEPropAttribute_ReadOnlyValue | QEPropAttribute_ReadOnlyMembers);

    DbPropertyCollection records;
    // The records have to be initialised before they are filled, as they start as a plain
    // uninitialised structure.
    InitDbPropertyCollection(&records);
    ASSERT_EQ(S_OK, CQEProperties::toDriverPropertyCollection(properties, records, owner()));
    ASSERT_EQ(3u, records.nProperties);
    // Index 1 is Options: the order is kept and children travel as a nested collection. The check
    // guards the dereference in the next line.
    ASSERT_NE(nullptr, records.propertyArray[1]->childProperties);
    EXPECT_EQ(3u, records.propertyArray[1]->childProperties->nProperties);

    CComPtr<IQEProperties> readBack = collection();
    // Must be gone afterwards, since reading from the driver collection replaces the content and
    // does not add to it.
    add(readBack, property(u"Replaced"));
    ASSERT_EQ(S_OK, object(readBack)->setFromDriverPropertyCollection(&records));
    // Cleared before the comparison, so the properties read back must own their data and not point
    // into the records.
    ClearDbPropertyCollection(&records);
    EXPECT_EQ(describeAll(properties), describeAll(readBack));

    EXPECT_EQ(E_POINTER, CQEProperties::toDriverPropertyCollection(nullptr, records, owner()));
}

} // namespace
