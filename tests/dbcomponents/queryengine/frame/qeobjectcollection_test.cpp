// The collection templates: their COM methods and internal operations, case by case on both
// templates and with both values of ownsRefs, the snapshot enumerator, and an element renamed
// while it is in a collection.
#include "collectiontesting.h"
#include "enginemodule.h"
#include "mockcatalog.h"
#include "qemessage.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/errorinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using zxtest::TestElement;
using zxtest::TestList;
using zxtest::TestNamedList;
using Names = std::vector<std::u16string>;

// This code stands for two refusals: a change while read-only, and an Add of a name already taken.
// The HRESULT can't tell them apart, so the cases compare the error description too.
constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);
constexpr HRESULT kCannotRemove = HRESULT(0x80049009u);

// What a case does, on either template, through one face.
class Subject {
public:
    virtual ~Subject() = default;
    virtual HRESULT itemAt(LONG index, ITestElement** out) = 0;
    // By VARIANT: only the name-lookup template has it; the plain one answers E_NOTIMPL.
    virtual HRESULT item(const VARIANT& index, ITestElement** out) = 0;
    // Add obeys the read-only flag and answers kChangeRefused; append, the internal way in, works
    // in spite of it. Both answer E_POINTER for a null element.
    virtual HRESULT add(ITestElement* element) = 0;
    virtual HRESULT append(ITestElement* element) = 0;
    virtual HRESULT remove(const VARIANT& index) = 0;
    // Obeys the read-only flag, as Add and Remove do, but empties the collection even of elements
    // passed to refuse.
    virtual HRESULT removeAll() = 0;
    virtual void clear() = 0;
    // Marks an element whose single removal is to fail with kCannotRemove, whether it is asked for
    // by position, object or name.
    virtual void refuse(ITestElement* element) = 0;
    // Sets all three at once, so a caller that changes one must repeat the others. The plain
    // template has no use for allowDuplicates and ignores it.
    virtual void setFlags(bool readOnly, bool ownsRefs, bool allowDuplicates) = 0;
    virtual HRESULT buildSchemaRowset(IQEConnection* connection, IQERowset** rowset) = 0;
    virtual IUnknown* unknown() = 0;

    // Counts by asking for positions from 0 until one fails: with two elements 0 and 1 succeed, 2
    // fails and the result is 2. It therefore also relies on itemAt failing at the first position
    // past the end.
    LONG count() {
        CComPtr<ITestElement> probe;
        LONG n = 0;
        while (SUCCEEDED(itemAt(n, &probe))) {
            // Gives up the reference just received, so that the next itemAt writes into an empty
            // pointer and no reference is lost.
            probe = nullptr;
            ++n;
        }
        return n;
    }
    // The elements in order.
    std::vector<ITestElement*> elements() {
        // The pointers returned carry no reference, since each round's CComPtr releases its own.
        // They are good only while the test or the collection still holds the elements, and in
        // exchange they don't disturb the reference counts that EdgeCases compares.
        std::vector<ITestElement*> all;
        for (LONG i = 0, n = count(); i < n; ++i) {
            CComPtr<ITestElement> element;
            itemAt(i, &element);
            all.push_back(element.p);
        }
        return all;
    }
    Names names() {
        Names all;
        // The name is read straight from the field, not through get_Name, so what is put into the
        // collection must be a TestElement.
        for (ITestElement* element : elements())
            all.push_back(static_cast<TestElement*>(element)->name);
        return all;
    }
};

// Forwards each call to a collection of type C, so that one table of cases can drive both
// templates through Subject. Where the plain template lacks a member, the call is left out at
// compile time.
template <class C>
class SubjectOf : public Subject {
public:
    explicit SubjectOf(CQESession* session) : collection(zxtest::makeCollection<C>(session)) {}

    HRESULT itemAt(LONG index, ITestElement** out) override {
        return collection->get_Item(index, out);
    }
    HRESULT item(const VARIANT& index, ITestElement** out) override {
        // An ordinary if would have to compile for TestList as well, which has no get_Item taking
        // a VARIANT. With if constexpr the branch is dropped for that type.
        if constexpr (std::is_same_v<C, TestNamedList>)
            return collection->get_Item(index, out);
        else
            return E_NOTIMPL;
    }
    HRESULT add(ITestElement* element) override { return collection->Add(element); }
    HRESULT append(ITestElement* element) override { return collection->append(element); }
    HRESULT remove(const VARIANT& index) override { return collection->Remove(index); }
    HRESULT removeAll() override { return collection->RemoveAll(); }
    void clear() override { collection->clear(); }
    void refuse(ITestElement* element) override { collection->refused.insert(element); }
    void setFlags(bool readOnly, bool ownsRefs, bool allowDuplicates) override {
        collection->setReadOnly(readOnly);
        collection->setOwnsRefs(ownsRefs);
        if constexpr (std::is_same_v<C, TestNamedList>)
            collection->setAllowDuplicates(allowDuplicates);
        else
            (void)allowDuplicates;
    }
    HRESULT buildSchemaRowset(IQEConnection* connection, IQERowset** rowset) override {
        return collection->BuildSchemaRowset(connection, rowset);
    }
    IUnknown* unknown() override { return collection->GetUnknown(); }

    // Open to the tests that go past Subject, such as those reading the removed list or calling
    // get__NewEnum.
    CComPtr<CComObject<C>> collection;
};

enum class Kind { Plain, Named };

// The elements a case starts with, and what it may use.
struct World {
    // Both members are references to locals of EdgeCases, so a World must not outlive the round
    // that made it.
    Subject& subject;
    std::vector<CComPtr<TestElement>>& elements;
    // Indexes the test's elements, not the collection's positions: the initial names come first,
    // then the spares x and y. With one initial name w[1] is x; with two it is w[2].
    ITestElement* operator[](size_t i) const { return elements[i]; }
};

CComVariant at(int32_t position) {
    return CComVariant(position);
}
CComVariant named(const char16_t* name) {
    return CComVariant(name);
}
// The cast hands the element over as a plain IUnknown, so the collection has to recognise it by
// identity.
CComVariant object(ITestElement* element) {
    return CComVariant(static_cast<IUnknown*>(element));
}

// One scenario: fill a collection with initial, run operation, then compare its result, the error
// information and the names left. Each is run for every kind listed, once with the collection
// owning references and once without.
struct Case {
    const char* what;
    std::vector<Kind> kinds;
    Names initial;
    bool readOnly = false;
    bool allowDuplicates = false;
    // Indexes into the elements, which are also their positions after the fill; {1} makes the
    // second initial element refuse removal.
    std::vector<size_t> refused;
    // Returns the HRESULT to be compared with expected. Steps before the last one check their own
    // results inside the operation.
    std::function<HRESULT(World&)> operation;
    HRESULT expected;
    // The description of the error raised; null: none is raised (no error information).
    const char16_t* raised;
    Names after;
};

// These lists must stay above kCases, which copies them: objects of one file that are initialised
// at run time are built in the order of their definitions.
const std::vector<Kind> kBoth = {Kind::Plain, Kind::Named};
const std::vector<Kind> kPlain = {Kind::Plain};
const std::vector<Kind> kNamed = {Kind::Named};

const char16_t kReadOnlyText[] =
    u"This property is currently in a read-only state and cannot be modified.";
const char16_t kCannotRemoveText[] = u"The specified item cannot be removed from the collection.";
// The case behind this text adds "Name" to a collection that holds "name"; the message shows the
// lower-case form.
const char16_t kNameTakenText[] =
    u"This object or one with the name 'name' already exists in the collection.";

// Item out of range, by position and (name lookup) by a VARIANT, with the out pointer checked.
HRESULT itemOutOfRange(World& w, LONG position) {
    // A value that is neither null nor an element and is only compared, never dereferenced. It
    // makes a pointer left alone distinguishable from one set to null, which a null start could
    // not.
    ITestElement* sentinel = reinterpret_cast<ITestElement*>(&w);
    ITestElement* out = sentinel;
    const HRESULT hr = w.subject.itemAt(position, &out);
    EXPECT_EQ(sentinel, out) << "by position the out pointer is left alone";
    CComVariant index{int32_t(position)};
    ITestElement* byVariant = sentinel;
    // The plain subject answers E_NOTIMPL without touching the pointer, so the check for null
    // applies to the named template alone.
    if (w.subject.item(index, &byVariant) != E_NOTIMPL) {
        EXPECT_EQ(nullptr, byVariant) << "by VARIANT the out pointer becomes null";
    }
    // The result by position is the one the case compares; that of the lookup by VARIANT is used
    // only to see whether the lookup exists.
    return hr;
}

// Item by VARIANT, expecting the element at `expected`.
std::function<HRESULT(World&)> finds(CComVariant index, size_t expected) {
    // Captured by value: the function is stored in the table and runs long after the arguments of
    // finds are gone.
    return [index, expected](World& w) {
        CComPtr<ITestElement> found;
        const HRESULT hr = w.subject.item(index, &found);
        // A failed lookup leaves found null, so this check fails along with the code returned.
        EXPECT_EQ(w[expected], found.p);
        return hr;
    };
}

std::function<HRESULT(World&)> findsNothing(CComVariant index) {
    // found starts null, so this shows that no element was handed out, but not whether the pointer
    // was written. itemOutOfRange makes that distinction.
    return [index](World& w) {
        CComPtr<ITestElement> found;
        const HRESULT hr = w.subject.item(index, &found);
        EXPECT_EQ(nullptr, found.p);
        return hr;
    };
}

std::function<HRESULT(World&)> removes(CComVariant index) {
    return [index](World& w) { return w.subject.remove(index); };
}

// The values of a row follow the order of the fields in Case; of the two bools the first is
// readOnly, the second allowDuplicates. Take "Add appends": the collection starts as {a}, w[1] is
// the spare x, Add answers S_OK without error information, and {a, x} remains. A null before the
// last list means that no error information may be left, even when the expected code is a failure.
const Case kCases[] = {
    {"Item before the first position",
     kBoth,
     {u"a", u"b"},
     false,
     false,
     {},
     [](World& w) { return itemOutOfRange(w, -1); },
     DISP_E_BADINDEX,
     nullptr,
     {u"a", u"b"}},
    {"Item at the count",
     kBoth,
     {u"a", u"b"},
     false,
     false,
     {},
     [](World& w) { return itemOutOfRange(w, 2); },
     DISP_E_BADINDEX,
     nullptr,
     {u"a", u"b"}},
    {"Add appends",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     [](World& w) { return w.subject.add(w[1]); },
     S_OK,
     nullptr,
     {u"a", u"x"}},
    {"Add of null",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     [](World& w) { return w.subject.add(nullptr); },
     E_POINTER,
     nullptr,
     {u"a"}},
    {"append of null",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     [](World& w) { return w.subject.append(nullptr); },
     E_POINTER,
     nullptr,
     {u"a"}},
    {"read-only: Add",
     kBoth,
     {u"a"},
     true,
     false,
     {},
     [](World& w) { return w.subject.add(w[1]); },
     kChangeRefused,
     kReadOnlyText,
     {u"a"}},
    {"read-only: Remove of a position that does not exist",
     kBoth,
     {u"a"},
     true,
     false,
     {},
     removes(at(99)),
     kChangeRefused,
     kReadOnlyText,
     {u"a"}},
    {"read-only: RemoveAll",
     kBoth,
     {u"a", u"b"},
     true,
     false,
     {},
     [](World& w) { return w.subject.removeAll(); },
     kChangeRefused,
     kReadOnlyText,
     {u"a", u"b"}},
    {"read-only: append and clear still work",
     kBoth,
     {u"a", u"b"},
     true,
     false,
     {},
     [](World& w) {
         // Two initial names put the spare x at w[2]. The names are checked between the two calls
         // because the clear that follows would hide an append that did nothing.
         EXPECT_EQ(S_OK, w.subject.append(w[2]));
         EXPECT_EQ((Names{u"a", u"b", u"x"}), w.subject.names());
         w.subject.clear();
         return S_OK;
     },
     S_OK,
     nullptr,
     {}},
    {"Item by a name trimmed and in another case",
     kNamed,
     {u"other", u"name"},
     false,
     false,
     {},
     [](World& w) {
         // The lookup trims and ignores case: " Name " and "NAME" both reach "name" at position 1,
         // not the element before it.
         EXPECT_EQ(S_OK, finds(named(u" Name "), 1)(w));
         return finds(named(u"NAME"), 1)(w);
     },
     S_OK,
     nullptr,
     {u"other", u"name"}},
    {"Item by a name not there",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     findsNothing(named(u"b")),
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Item by position through a VARIANT",
     kNamed,
     {u"a", u"b"},
     false,
     false,
     {},
     finds(at(1), 1),
     S_OK,
     nullptr,
     {u"a", u"b"}},
    {"Item by the element itself",
     kNamed,
     {u"a", u"b"},
     false,
     false,
     {},
     [](World& w) { return finds(object(w[1]), 1)(w); },
     S_OK,
     nullptr,
     {u"a", u"b"}},
    {"Item by an element not there",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     [](World& w) { return findsNothing(object(w[1]))(w); },
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Item by a null object",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     findsNothing(CComVariant(static_cast<IUnknown*>(nullptr))),
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Item by a double",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     findsNothing(CComVariant(0.0)),
     E_INVALIDARG,
     nullptr,
     {u"a"}},
    // The initial names are "name"; the new element is renamed "Name" before it is added.
    {"Add of a name already there",
     kNamed,
     {u"name"},
     false,
     false,
     {},
     [](World& w) {
         static_cast<TestElement*>(w[1])->name = u"Name";
         return w.subject.add(w[1]);
     },
     kChangeRefused,
     kNameTakenText,
     {u"name"}},
    {"with duplicates: the oldest of a name first, removal too",
     kNamed,
     {u"A", u"a"},
     false,
     true,
     {},
     [](World& w) {
         // "A" and "a" count as one name. The first lookup gives w[0], the removal by "A" takes
         // that same element, and the last lookup then reaches w[1], the only one left.
         EXPECT_EQ(S_OK, finds(named(u"a"), 0)(w));
         EXPECT_EQ(S_OK, w.subject.remove(named(u"A")));
         return finds(named(u"a"), 1)(w);
     },
     S_OK,
     nullptr,
     {u"a"}},
    {"empty and blank names: any number, never found by name",
     kNamed,
     {u"", u"  "},
     false,
     false,
     {},
     [](World& w) {
         // The spare becomes a third nameless element. Add accepts it although duplicates are off,
         // because empty and blank names are not held to be equal to one another.
         static_cast<TestElement*>(w[2])->name = u"";
         EXPECT_EQ(S_OK, w.subject.add(w[2]));
         // Nameless elements stay reachable by position and by identity; the two lookups after
         // these show that a name is the one key that fails.
         EXPECT_EQ(S_OK, finds(at(1), 1)(w));
         EXPECT_EQ(S_OK, finds(object(w[2]), 2)(w));
         EXPECT_EQ(DISP_E_BADINDEX, findsNothing(named(u""))(w));
         return findsNothing(named(u"  "))(w);
     },
     DISP_E_BADINDEX,
     nullptr,
     {u"", u"  ", u""}},
    {"Remove by a name in the plain template",
     kPlain,
     {u"a"},
     false,
     false,
     {},
     removes(named(u"a")),
     E_INVALIDARG,
     nullptr,
     {u"a"}},
    {"Remove by a double",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     removes(CComVariant(1.0)),
     E_INVALIDARG,
     nullptr,
     {u"a"}},
    {"Remove by a negative position",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     removes(at(-1)),
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Remove by position",
     kBoth,
     {u"a", u"b", u"c"},
     false,
     false,
     {},
     removes(at(1)),
     S_OK,
     nullptr,
     {u"a", u"c"}},
    {"Remove by name",
     kNamed,
     {u"a", u"b", u"c"},
     false,
     false,
     {},
     removes(named(u" B")),
     S_OK,
     nullptr,
     {u"a", u"c"}},
    {"Remove by a name not there",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     removes(named(u"z")),
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Remove of an element not there",
     kBoth,
     {u"a"},
     false,
     false,
     {},
     [](World& w) { return removes(object(w[1]))(w); },
     DISP_E_BADINDEX,
     nullptr,
     {u"a"}},
    {"Remove of an element held twice takes the first",
     kBoth,
     {u"a", u"b"},
     false,
     true,
     {},
     [](World& w) {
         // The collection is now {a, b, a}. Removing a by object takes position 0 and leaves {b,
         // a}; taking the last one would leave {a, b}.
         EXPECT_EQ(S_OK, w.subject.append(w[0]));
         return removes(object(w[0]))(w);
     },
     S_OK,
     nullptr,
     {u"b", u"a"}},
    {"a refused removal by position",
     kBoth,
     {u"a", u"b"},
     false,
     false,
     {1},
     removes(at(1)),
     kCannotRemove,
     kCannotRemoveText,
     {u"a", u"b"}},
    {"a refused removal by object",
     kBoth,
     {u"a", u"b"},
     false,
     false,
     {1},
     [](World& w) { return removes(object(w[1]))(w); },
     kCannotRemove,
     kCannotRemoveText,
     {u"a", u"b"}},
    {"a refused removal by name",
     kNamed,
     {u"a", u"b"},
     false,
     false,
     {1},
     [](World& w) {
         // The result is kept first so that the lookup can't replace it. That lookup shows that
         // the name entry survives the refusal, and it must not disturb the error information,
         // which the case still expects afterwards.
         const HRESULT hr = w.subject.remove(named(u"b"));
         EXPECT_EQ(S_OK, finds(named(u"b"), 1)(w)) << "the name stays";
         return hr;
     },
     kCannotRemove,
     kCannotRemoveText,
     {u"a", u"b"}},
    {"RemoveAll empties also what may not be removed",
     kBoth,
     {u"a", u"b"},
     false,
     false,
     {1},
     [](World& w) { return w.subject.removeAll(); },
     S_OK,
     nullptr,
     {}},
    {"clear on an empty collection",
     kBoth,
     {},
     false,
     false,
     {},
     [](World& w) {
         w.subject.clear();
         return S_OK;
     },
     S_OK,
     nullptr,
     {}},
    {"the names go with RemoveAll",
     kNamed,
     {u"a"},
     false,
     false,
     {},
     [](World& w) {
         EXPECT_EQ(S_OK, w.subject.removeAll());
         // The lookup goes by name because a list emptied without its name entries would still
         // look empty by position.
         return findsNothing(named(u"a"))(w);
     },
     DISP_E_BADINDEX,
     nullptr,
     {}},
};

class CollectionTest : public ::testing::Test {
protected:
    // The order matters: the module is attached before a session is created, and owner_ is taken
    // from the session once that has succeeded.
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    // Error information belongs to the thread, not to the test, so any that is left is dropped
    // before the next test runs.
    void TearDown() override { takeThreadError(); }

    // GetErrorInfo hands over the thread's error object and clears it, so a second call in a row
    // returns null. The tests use this both to read an error and to throw away an old one.
    static CComPtr<IErrorInfo> takeThreadError() {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK)
            return nullptr;
        return info;
    }

    std::unique_ptr<Subject> subject(Kind kind) {
        if (kind == Kind::Plain)
            return std::make_unique<SubjectOf<TestList>>(owner_);
        return std::make_unique<SubjectOf<TestNamedList>>(owner_);
    }

    // Declared before session_ and so destroyed after it; the session is released while the module
    // is still attached.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // Borrowed from session_, which keeps the object alive.
    CQESession* owner_ = nullptr;
};

// Takes over the BSTR and frees it, so the caller must not use it again. A null BSTR, which is a
// valid empty string, gives an empty text, and the length comes from SysStringLen rather than from
// a terminator.
std::u16string textOf(BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

// A case for both templates runs four times: plain and named, owning and not owning. Each run
// builds its own elements and collection, so renames, refusals and reference counts don't carry
// over.
TEST_F(CollectionTest, EdgeCases) {
    for (const Case& c : kCases) {
        for (Kind kind : c.kinds) {
            for (bool ownsRefs : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (kind == Kind::Plain ? ", plain" : ", named") +
                             (ownsRefs ? ", owning" : ", not owning"));
                // Each pointer holds the one reference of the test, which is the 1 in the counts
                // below. Elements thus survive their removal from a collection that owns no
                // references.
                std::vector<CComPtr<TestElement>> elements;
                for (const std::u16string& name : c.initial)
                    elements.emplace_back(new TestElement(name));
                // Spares for the operations, placed after the initial elements and not entered
                // into the collection here.
                for (const char16_t* spare : {u"x", u"y"})
                    elements.emplace_back(new TestElement(spare));

                std::unique_ptr<Subject> s = subject(kind);
                // Set before the fill: ownsRefs decides whether each append takes a reference, and
                // the case with "A" and "a" needs duplicates allowed by the time its second name
                // enters.
                s->setFlags(false, ownsRefs, c.allowDuplicates);
                for (size_t i = 0; i < c.initial.size(); ++i)
                    ASSERT_EQ(S_OK, s->append(elements[i]));
                for (size_t i : c.refused)
                    s->refuse(elements[i]);
                // The case's own read-only value comes only now, when the fill is done; the other
                // two flags are repeated unchanged.
                s->setFlags(c.readOnly, ownsRefs, c.allowDuplicates);
                // Drops whatever the preparation left behind, so that error information found
                // later comes from the operation.
                takeThreadError();

                World world{*s, elements};
                EXPECT_EQ(c.expected, c.operation(world));
                // Taken straight after the operation. The names and elements read below each end
                // with an itemAt that fails, and those calls should have no part in the result.
                CComPtr<IErrorInfo> info = takeThreadError();
                if (c.raised) {
                    // Fatal, because the next lines use the pointer; it ends the whole test,
                    // including the cases that follow.
                    ASSERT_NE(nullptr, info.p);
                    BSTR text = nullptr;
                    info->GetDescription(&text);
                    EXPECT_EQ(std::u16string(c.raised), textOf(text));
                } else {
                    EXPECT_EQ(nullptr, info.p) << "no error information";
                }
                EXPECT_EQ(c.after, s->names());

                // Each element carries the test's reference and, when the collection owns
                // references, one per place it holds in the collection.
                const std::vector<ITestElement*> held = s->elements();
                // In the case of the element held twice {b, a} is left: a has one place, so its
                // count is 2 when the collection owns references and 1 when it doesn't. An element
                // with no place, such as the spare y, stays at 1 in both.
                for (const CComPtr<TestElement>& element : elements) {
                    const ULONG places = ULONG(std::count(held.begin(), held.end(), element.p));
                    EXPECT_EQ(1 + (ownsRefs ? places : 0), element->refCount());
                }
                // Destroys the collection while the test still holds the elements. Every count
                // must then be 1, which catches a reference kept as well as one released too
                // often. The World above refers to this subject and must not be used from here on.
                s.reset();
                for (const CComPtr<TestElement>& element : elements)
                    EXPECT_EQ(1u, element->refCount()) << "the collection's references went";
            }
        }
    }
}

// Removal by position, removal by name and clear all have to pass through the hook. It logs names
// in the order of the calls: position 1 is b, then c by name, and clear takes the remaining a.
TEST_F(CollectionTest, RemovedElementsPassTheHookBeforeTheyAreReleased) {
    SubjectOf<TestNamedList> s(owner_);
    CComPtr<TestElement> a(new TestElement(u"a"));
    CComPtr<TestElement> b(new TestElement(u"b"));
    CComPtr<TestElement> c(new TestElement(u"c"));
    for (TestElement* e : {a.p, b.p, c.p})
        ASSERT_EQ(S_OK, s.collection->append(e));
    EXPECT_EQ(S_OK, s.remove(at(1)));
    EXPECT_EQ(S_OK, s.remove(named(u"c")));
    s.clear();
    EXPECT_EQ((Names{u"b", u"c", u"a"}), s.collection->removed);
}

// Reads the whole enumerator; each element is checked to be alive by reading its name.
Names drain(IUnknown* unknown) {
    // Reading moves the enumerator on: a second drain of the same one gives nothing unless it is
    // reset first.
    CComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(S_OK,
              unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));
    Names names;
    for (;;) {
        // Declared inside the loop, so each element's reference is released before the next one is
        // fetched.
        CComVariant element;
        ULONG fetched = 0;
        // The loop stops on any result but S_OK. At the end, Next for one element answers S_FALSE.
        if (enumerator->Next(1, &element, &fetched) != S_OK)
            break;
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(VT_DISPATCH, element.vt);
        CComPtr<ITestElement> typed;
        EXPECT_EQ(S_OK, element.pdispVal->QueryInterface(IID_ITestElement,
                                                         reinterpret_cast<void**>(&typed)));
        BSTR name = nullptr;
        typed->get_Name(&name);
        names.push_back(textOf(name));
    }
    return names;
}

TEST_F(CollectionTest, AnEnumeratorIsASnapshotThatKeepsItsElementsAlive) {
    SubjectOf<TestList> s(owner_);
    // The element sets this flag through the pointer given to it when it is destroyed, so the flag
    // has to outlive the element.
    bool removedDestroyed = false;
    CComPtr<TestElement> kept(new TestElement(u"kept"));
    CComPtr<TestElement> removed(new TestElement(u"removed", &removedDestroyed));
    ASSERT_EQ(S_OK, s.add(kept));
    ASSERT_EQ(S_OK, s.add(removed));

    // The snapshot holds kept and removed. The changes after it turn the collection into kept and
    // late, so a live view and a snapshot would give different names.
    CComPtr<IUnknown> before;
    ASSERT_EQ(S_OK, s.collection->get__NewEnum(&before));
    CComPtr<TestElement> late(new TestElement(u"late"));
    ASSERT_EQ(S_OK, s.add(late));
    ASSERT_EQ(S_OK, s.remove(object(removed)));
    // The collection gave the element up in the line before and the test does so here, which
    // leaves the enumerator as its only holder.
    removed = nullptr;
    EXPECT_FALSE(removedDestroyed) << "the snapshot still holds it";

    EXPECT_EQ((Names{u"kept", u"removed"}), drain(before)) << "taken before the changes";
    // drain has already let go of its own interface pointer, so this releases the enumerator for
    // good, and the removed element with it.
    before = nullptr;
    EXPECT_TRUE(removedDestroyed) << "released with the enumerator";

    CComPtr<IUnknown> after;
    ASSERT_EQ(S_OK, s.collection->get__NewEnum(&after));
    EXPECT_EQ((Names{u"kept", u"late"}), drain(after));
    EXPECT_EQ(E_POINTER, s.collection->get__NewEnum(nullptr));
}

TEST_F(CollectionTest, AnEnumeratorSkipsResetsAndClones) {
    SubjectOf<TestList> s(owner_);
    std::vector<CComPtr<TestElement>> elements;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        elements.emplace_back(new TestElement(name));
        ASSERT_EQ(S_OK, s.add(elements.back()));
    }
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, s.collection->get__NewEnum(&unknown));
    CComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(S_OK,
              unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));
    // Moves past a, so the clone is taken at b. Draining the clone must leave the source where it
    // is: the Next below still finds b and c.
    EXPECT_EQ(S_OK, enumerator->Skip(1));
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, enumerator->Clone(&clone));
    EXPECT_EQ((Names{u"b", u"c"}), drain(clone)) << "a clone starts where its source is";

    // Not initialised, so only the entries that Next filled may be cleared; clearing the third one
    // would act on garbage.
    VARIANT three[3];
    ULONG fetched = 0;
    // A request for more than is left hands out what there is: three asked for, two fetched, and
    // S_FALSE instead of S_OK.
    EXPECT_EQ(S_FALSE, enumerator->Next(3, three, &fetched)) << "only two left";
    EXPECT_EQ(2u, fetched);
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&three[i]);
    // The enumerator is at its end, so not even one element can be skipped. Reset then brings it
    // back to a.
    EXPECT_EQ(S_FALSE, enumerator->Skip(1));
    EXPECT_EQ(S_OK, enumerator->Reset());
    EXPECT_EQ((Names{u"a", u"b", u"c"}), drain(enumerator));
}

TEST_F(CollectionTest, AnEmptyCollectionEnumeratesNothing) {
    SubjectOf<TestNamedList> s(owner_);
    CComPtr<IUnknown> unknown;
    // An empty collection still gives an enumerator, not a failure or a null pointer; only its
    // first Next reports the end.
    ASSERT_EQ(S_OK, s.collection->get__NewEnum(&unknown));
    EXPECT_TRUE(drain(unknown).empty());
}

// An element renamed after it entered keeps its entry under the old name; when it leaves, the
// entry must go with it, or a later lookup of the old name would reach a destroyed element.
TEST_F(CollectionTest, ARenamedElementLeavesNoEntryBehind) {
    struct Removal {
        const char* what;
        std::function<HRESULT(Subject&, ITestElement*)> remove;
    };
    const Removal removals[] = {
        {"by object", [](Subject& s, ITestElement* e) { return s.remove(object(e)); }},
        {"by position", [](Subject& s, ITestElement*) { return s.remove(at(0)); }},
        {"by its new name", [](Subject& s, ITestElement*) { return s.remove(named(u"new")); }},
    };
    // Three ways to remove and two new names make six runs, each with its own collection and
    // element.
    for (const Removal& removal : removals) {
        for (const char16_t* newName : {u"new", u""}) {
            SCOPED_TRACE(std::string(removal.what) + (*newName ? "" : ", renamed to nothing"));
            SubjectOf<TestNamedList> s(owner_);
            bool destroyed = false;
            CComPtr<TestElement> element(new TestElement(u"old", &destroyed));
            ASSERT_EQ(S_OK, s.add(element));
            // Written directly to the field, so the collection isn't told and its entry stays
            // under "old".
            element->name = newName;

            const HRESULT hr = removal.remove(s, element);
            // Removal by "new" may fail, since the element was entered as "old", and after a
            // renaming to nothing no element has that name. The test accepts this and removes by
            // object instead, so that the element has left the collection in every run.
            if (hr == DISP_E_BADINDEX) {
                // Not reachable under a name it was never entered with.
                ASSERT_EQ(S_OK, s.remove(object(element)));
            } else {
                ASSERT_EQ(S_OK, hr);
            }
            takeThreadError();
            // The last reference outside the collection. If the element isn't destroyed now, the
            // collection still holds it, and the checks below would prove nothing about an entry
            // that points to a dead element.
            element = nullptr;
            ASSERT_TRUE(destroyed);

            CComPtr<ITestElement> found;
            // An entry left under "old" would show here as a successful lookup that hands out the
            // destroyed element.
            EXPECT_EQ(DISP_E_BADINDEX, s.item(named(u"old"), &found));
            EXPECT_EQ(nullptr, found.p);
            CComPtr<TestElement> again(new TestElement(u"old"));
            EXPECT_EQ(S_OK, s.add(again)) << "the old name is free again";
        }
    }
}

TEST_F(CollectionTest, ASchemaRowsetNeedsAConnectionOfTheSession) {
    for (Kind kind : {Kind::Plain, Kind::Named}) {
        std::unique_ptr<Subject> s = subject(kind);
        // A mock that belongs to no session of the test; NiceMock keeps calls without an
        // expectation from printing warnings.
        CComPtr<zxtest::MockConnection> stranger(new testing::NiceMock<zxtest::MockConnection>);
        IQERowset* rowset = nullptr;
        EXPECT_EQ(E_POINTER, s->buildSchemaRowset(nullptr, &rowset));
        // The connection is as foreign here as in the next call, yet the answer is E_POINTER: null
        // pointers are reported before the question of whose connection it is.
        EXPECT_EQ(E_POINTER, s->buildSchemaRowset(stranger, nullptr));
        EXPECT_EQ(E_UNEXPECTED, s->buildSchemaRowset(stranger, &rowset));
        // No call may hand out a rowset on failure; the pointer started as null and is shared by
        // the first and the last call.
        EXPECT_EQ(nullptr, rowset);
        EXPECT_EQ(nullptr, takeThreadError().p) << "no error information";
    }
}

} // namespace
