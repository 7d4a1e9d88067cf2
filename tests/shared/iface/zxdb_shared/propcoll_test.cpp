// Property collections: lookups by name and localized name, recursive search, taking out,
// appending copies, and releasing.
#include "support_testing.h"

namespace {

using zxdbtest::AssertionLog;
using zxdbtest::heapText;
using zxdbtest::textOf;

// Builds small property collections in memory and checks what the library finds in them, takes out
// of them and copies between them. The Properties helper owns one collection from construction to
// destruction and fills it from Named pairs through AddDbPropertyCopy, so every test that lists
// properties also relies on appending. The tests then read propertyArray and nProperties directly,
// because positions and pointer identity are what tell a shared entry from a copied one.
struct Named {
    std::u16string_view name;
    std::u16string_view localizedName;
};

// A collection built through AddDbPropertyCopy.
class Properties {
public:
    Properties(std::initializer_list<Named> properties) {
        InitDbPropertyCollection(&collection);
        for (const Named& named : properties)
            add(named);
    }
    ~Properties() { FreeDbPropertyCollection(&collection); }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Assembles a temporary property on the stack, appends a copy of it and releases the
    // temporary. The children are copied as well, so the caller keeps ownership of the collection
    // it passes.
    void add(const Named& named, const DbPropertyCollection* children = nullptr) {
        DbProperty property;
        InitDbProperty(&property);
        // The name is left as InitDbProperty set it only when a localized name stands alone. With
        // both texts empty it becomes an empty string, which is how the {u"", u""} entry of the
        // lookup test comes to have an empty name.
        if (!named.name.empty() || named.localizedName.empty())
            property.propertyName = heapText(named.name);
        if (!named.localizedName.empty())
            property.localizedName = heapText(named.localizedName);
        if (children != nullptr) {
            property.childProperties =
                static_cast<DbPropertyCollection*>(std::malloc(sizeof(DbPropertyCollection)));
            // The block comes straight from malloc, so the copy has to set up its target
            // completely rather than release earlier contents.
            CopyDbPropertyCollection(property.childProperties, children);
        }
        AddDbPropertyCopy(&collection, &property);
        FreeDbProperty(&property);
    }

    // The index must be below nProperties; nothing here checks it.
    std::u16string nameAt(uint32_t i) const {
        return textOf(collection.propertyArray[i]->propertyName);
    }

    DbPropertyCollection collection;
};

TEST(PropertyLookup, NamesWithoutCaseThenLocalizedNames) {
    // "Benutzer" is both the localized name of entry 0 and the name of entry 2, so the expected
    // index 2 shows which kind of name is searched first.
    const Properties properties{
        {u"User ID", u"Benutzer"}, {u"Password", u"Kennwort"}, {u"Benutzer", u""}, {u"", u""}};
    struct Case {
        const char16_t* name;
        int32_t index;
    };
    for (const Case& c : {Case{u"password", 1}, Case{u"PASSWORD", 1}, Case{u"kennwort", 1},
                          // every name is searched before any localized name
                          Case{u"Benutzer", 2}, Case{u"Missing", -1},
                          // an empty name finds nothing, though a property has one
                          Case{u"", -1}, Case{nullptr, -1}}) {
        // The trace shows the length of the name, not its text; the null and the empty name both
        // appear as 0.
        SCOPED_TRACE(testing::Message() << textOf(c.name).size());
        EXPECT_EQ(c.index, FindDbPropertyIndex(&properties.collection, c.name));
    }
    EXPECT_EQ(-1, FindDbPropertyIndex(nullptr, u"Password"));
}

TEST(PropertyLookup, LatinOneLettersMatchWithoutCase) {
    const Properties properties{{u"Sch\u00e9ma", u""}};
    // U+00E9 and U+00C9 are the small and capital form of one letter, so folding ASCII letters
    // alone would not match here.
    EXPECT_EQ(0, FindDbPropertyIndex(&properties.collection, u"SCH\u00c9MA"));
}

TEST(PropertyLookup, NullEntriesAreReportedAndSkipped) {
    AssertionLog log;
    Properties properties{{u"A", u""}, {u"B", u""}};
    // The entry's pointer is kept aside and put back after the lookup, so that the destructor
    // still releases the property.
    DbProperty* kept = properties.collection.propertyArray[0];
    properties.collection.propertyArray[0] = nullptr;
    EXPECT_EQ(1, FindDbPropertyIndex(&properties.collection, u"B"));
    properties.collection.propertyArray[0] = kept;
    // An assertion that ends the test, since reading element 0 of an empty report list would be
    // undefined.
    ASSERT_FALSE(log.reports().empty());
    EXPECT_EQ((zxdbtest::AssertionReport{"propcoll", "prop != NULL"}), log.reports()[0]);
}

class RecursiveLookup : public testing::Test {
protected:
    // Builds Name (0), Server (1) with Port and Timeout, and Options (2) with Host and Timeout.
    // The two nested collections are destroyed when the constructor returns, which works only
    // because add copies them deeply.
    RecursiveLookup() {
        const Properties inner{{u"Port", u""}, {u"Timeout", u""}};
        const Properties second{{u"Host", u""}, {u"Timeout", u""}};
        top_.add({u"Server", u""}, &inner.collection);
        top_.add({u"Options", u""}, &second.collection);
    }
    Properties top_{{u"Name", u""}};
};

TEST_F(RecursiveLookup, TopLevelOnlyDoesNotDescendAndGivesIndexZero) {
    // Starts at 7 so that the 0 written by the failed lookup can be seen.
    int32_t index = 7;
    EXPECT_EQ(nullptr, FindDbPropertyRecursive(&top_.collection, u"Port", true, &index));
    EXPECT_EQ(0, index);
    EXPECT_NE(nullptr, FindDbPropertyRecursive(&top_.collection, u"Options", true, &index));
    EXPECT_EQ(2, index);
}

TEST_F(RecursiveLookup, FindsTheFirstMatchDepthFirstWithItsOwnIndex) {
    int32_t index = -1;
    DbProperty* found = FindDbPropertyRecursive(&top_.collection, u"timeout", false, &index);
    ASSERT_NE(nullptr, found);
    // Both Server and Options hold a Timeout at index 1, so the index alone can't tell them apart;
    // the pointer shows that Server's was found, and that the result is the stored property and
    // not a copy.
    EXPECT_EQ(top_.collection.propertyArray[1]->childProperties->propertyArray[1], found);
    EXPECT_EQ(1, index);
    // Unlike the failed top-level lookup above, which writes 0, a failed search through all levels
    // must not touch the index.
    index = 5;
    EXPECT_EQ(nullptr, FindDbPropertyRecursive(&top_.collection, u"Missing", false, &index));
    EXPECT_EQ(5, index); // left as it was
}

TEST(TakeProperty, AlternativeNamesAndOrder) {
    Properties properties{{u"A", u""}, {u"B", u""}, {u"C", u""}};
    // A missing name with the same alternative (ignoring case) takes nothing.
    EXPECT_EQ(nullptr, TakeDbProperty(&properties.collection, u"X", u"x"));
    EXPECT_EQ(nullptr, TakeDbProperty(&properties.collection, u"X", nullptr));
    EXPECT_EQ(nullptr, TakeDbProperty(&properties.collection, u"X", u"Y"));

    // "X" matches nothing, so the alternative "b" is tried and matches "B" regardless of case.
    DbProperty* taken = TakeDbProperty(&properties.collection, u"X", u"b");
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(u"B", textOf(taken->propertyName));
    // The taken property now belongs to the caller: first its contents are released, then the
    // block itself.
    FreeDbProperty(taken);
    std::free(taken);
    // The entries behind the gap move up, so A and C end at indexes 0 and 1.
    ASSERT_EQ(2u, properties.collection.nProperties);
    EXPECT_EQ(u"A", properties.nameAt(0));
    EXPECT_EQ(u"C", properties.nameAt(1));

    RemoveDbProperty(&properties.collection, u"C", nullptr);
    RemoveDbProperty(&properties.collection, u"A", nullptr);
    EXPECT_EQ(0u, properties.collection.nProperties);
    // Removing from a collection that is already empty must be harmless.
    RemoveDbProperty(&properties.collection, u"A", nullptr);
}

TEST(PropertyCopies, AppendingCopiesOnlyAValueWithContent) {
    DbProperty source;
    InitDbProperty(&source);
    source.propertyName = heapText(u"Comment");
    source.valueType = QEStringValue;
    source.value->valueType = QEStringValue; // empty, but typed

    Properties properties{};
    EXPECT_TRUE(AddDbPropertyCopy(&properties.collection, &source));
    EXPECT_FALSE(AddDbPropertyCopy(&properties.collection, nullptr));
    const DbProperty* appended = properties.collection.propertyArray[0];
    // Appending drops the type of a value without content but keeps the property's own valueType,
    // whereas CopyDbProperty below keeps both.
    EXPECT_EQ(uint32_t{QEUnknownValue}, appended->value->valueType);
    EXPECT_EQ(uint32_t{QEStringValue}, appended->valueType);

    DbProperty copy;
    CopyDbProperty(&copy, &source);
    EXPECT_EQ(uint32_t{QEStringValue}, copy.value->valueType);
    FreeDbProperty(&copy);

    SetDbValueBuffer(source.value, QEStringValue, heapText(u"hello"), false);
    AddDbPropertyCopy(&properties.collection, &source);
    const DbValue* value = properties.collection.propertyArray[1]->value;
    EXPECT_EQ(u"hello", textOf(static_cast<const DbChar*>(value->content)));
    // Equal text at a different address shows that the content was duplicated, so source can be
    // released on its own.
    EXPECT_NE(source.value->content, value->content);
    FreeDbProperty(&source);
}

TEST(PropertyCopies, ChildrenAndCollectionsCopyDeeply) {
    DbProperty parent;
    InitDbProperty(&parent);
    // A null child counts as success and must not create an empty child collection.
    EXPECT_EQ(DbErr_NoError, AddDbChildPropertyCopy(&parent, nullptr));
    EXPECT_EQ(nullptr, parent.childProperties);
    DbProperty child;
    InitDbProperty(&child);
    child.propertyName = heapText(u"Child");
    // The first call has to create the child collection, the second appends to it.
    AddDbChildPropertyCopy(&parent, &child);
    AddDbChildPropertyCopy(&parent, &child);
    FreeDbProperty(&child);
    ASSERT_NE(nullptr, parent.childProperties);
    EXPECT_EQ(2u, parent.childProperties->nProperties);

    Properties properties{};
    AddDbPropertyCopy(&properties.collection, &parent);
    // The parent goes before its copies are used, so any memory still shared with it would be read
    // after release.
    FreeDbProperty(&parent);
    Properties copies{};
    EXPECT_EQ(DbErr_NoError, AddDbPropertyCopies(&copies.collection, &properties.collection));
    DbPropertyCollection copy;
    CopyDbPropertyCollection(&copy, &copies.collection);
    ASSERT_EQ(1u, copy.nProperties);
    const DbPropertyCollection* children = copy.propertyArray[0]->childProperties;
    ASSERT_NE(nullptr, children);
    EXPECT_EQ(u"Child", textOf(children->propertyArray[1]->propertyName));
    EXPECT_NE(copies.collection.propertyArray[0]->childProperties, children);
    // Clearing releases the entries and resets the array, so the local copy needs no further
    // release.
    ClearDbPropertyCollection(&copy);
    EXPECT_EQ(0u, copy.nProperties);
    EXPECT_EQ(nullptr, copy.propertyArray);
    ClearDbPropertyCollection(&copy); // an empty collection stays empty
}

TEST(FindDbProperties, TheHighestPositionWinsAndALaterNameWinsTies) {
    const Properties inner{{u"PWD", u""}};
    Properties properties{{u"User", u""}, {u"Password", u""}, {u"Session Password", u""}};
    properties.add({u"Nested", u""}, &inner.collection);
    const DbChar* const names[] = {u"Password", u"Session Password", u"PWD"};
    // "Password" is at index 1 and "Session Password" at index 2, so the second name wins by
    // position and not by its place in the list.
    DbProperty* found = FindDbProperties(&properties.collection, names, 2);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(u"Session Password", textOf(found->propertyName));
    // "PWD" sits at index 0 of its nested collection: lower than index 2.
    EXPECT_EQ(found, FindDbProperties(&properties.collection, names, 3));

    const DbChar* const tie[] = {u"PWD", u"User"}; // both at index 0 of their collections
    EXPECT_EQ(u"User", textOf(FindDbProperties(&properties.collection, tie, 2)->propertyName));
    EXPECT_EQ(nullptr, FindDbProperties(&properties.collection, names, 0));

    // Created only now, so the exact comparison below covers just the call with null names.
    AssertionLog log;
    EXPECT_EQ(nullptr, FindDbProperties(&properties.collection, nullptr, 1));
    EXPECT_EQ((std::vector<zxdbtest::AssertionReport>{{"dbdllcommon", "FALSE"}}), log.reports());
}

} // namespace
