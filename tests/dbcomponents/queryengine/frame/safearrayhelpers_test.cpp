// Reading, walking, converting and building SAFEARRAYs.
#include "safearrayhelpers.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "valuetesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace valtest;

// Covers the SAFEARRAY helpers from the element count and the iterator up to conversion, visiting
// and building from lists. The iterator presents each element as a VARIANT and keeps the data
// locked while it lives, so it must go out of scope before the array is destroyed. ScopedArray
// holds the arrays the tests make, and describe turns a value into text with its type, so a right
// number of the wrong type still fails. Many cases ask what happens to the array or the out
// pointer when a call fails.
TEST(SafeArrayHelpers, CountOfOneDimensionOnly) {
    SAFEARRAYBOUND twoDims[2] = {{2, 0}, {3, 0}};
    ScopedArray matrix(SafeArrayCreate(VT_I4, 2, twoDims));
    // A bound is the element count and then the lower index, so this array runs from 5 to 9 and
    // counts 9 - 5 + 1 = 5. An empty array counts 0, which keeps it apart from the -1 for null or
    // for two dimensions.
    SAFEARRAYBOUND fiveToNine = {5, 5};
    ScopedArray offset(SafeArrayCreate(VT_I4, 1, &fiveToNine));
    ScopedArray empty(SafeArrayCreateVector(VT_I4, 0, 0));
    EXPECT_EQ(SafeArrayGetCount(matrix.array), -1);
    EXPECT_EQ(SafeArrayGetCount(offset.array), 5);
    EXPECT_EQ(SafeArrayGetCount(empty.array), 0);
    EXPECT_EQ(SafeArrayGetCount(nullptr), -1);
}

TEST(SafeArrayIter, LoadsEveryElementTypeAsAValueOfThatType) {
    const std::initializer_list<Val> samples[] = {
        {I2(-2), I2(7)},
        {Bool(true), Bool(false)},
        {UI2(65535)},
        {I4(-4), I4(1 << 30)},
        {R4(1.5f)},
        {Err(-5)},
        {UI4(4000000000u)},
        {Int(-9)},
        {UInt(9)},
        {R8(0.1), R8(-2.5)},
        {Cy(15000)},
        {Date(36526.5)},
        {I1(-1)},
        {UI1(255), UI1(0)},
        {Dec(12345, 3, true)},
        {Str(u"a"), Str(u"")},
        {NullStr()},
    };
    for (const auto& values : samples) {
        // The first value names the element type of its whole row, so a row must not be empty.
        const VARTYPE vt = values.begin()->vt;
        ScopedArray array(makeArray(vt, values));
        std::vector<std::string> seen;
        for (SafeArrayIter it(array.array, vt); !it.isAtEnd(); it.next()) {
            EXPECT_EQ(it.loadResult(), S_OK);
            seen.push_back(describe(*it.current()));
        }
        std::vector<std::string> expected;
        for (const Val& v : values)
            expected.push_back(describe(v));
        EXPECT_EQ(seen, expected) << "element type " << vt;
    }
}

TEST(SafeArrayIter, VariantElementsInPlaceObjectsWithAReference) {
    ScopedArray variants(makeArray(VT_VARIANT, {I4(1), Str(u"two")}));
    // The address is taken under a short lock and only compared later; the elements do not move
    // while the array exists.
    VARIANT* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(variants.array, reinterpret_cast<void**>(&data)), S_OK);
    SafeArrayUnaccessData(variants.array);
    {
        SafeArrayIter it(variants.array, VT_VARIANT);
        EXPECT_EQ(it.count(), 2);
        EXPECT_EQ(it.current(), &data[0]);
        // VARIANT elements are not copied: moving on yields the address of the next element, so a
        // write through current() changes the array.
        it.next();
        EXPECT_EQ(it.current(), &data[1]);
        // The data stays locked while the iterator lives.
        EXPECT_EQ(SafeArrayDestroy(variants.array), DISP_E_ARRAYISLOCKED);
    }

    CountedObject object;
    ScopedArray objects(SafeArrayCreateVector(VT_UNKNOWN, 0, 1));
    LONG index = 0;
    // Putting the object into the array adds a reference, which makes 2 with the test's own. The
    // iterator below takes a third for its current value and gives it back when it ends.
    SafeArrayPutElement(objects.array, &index, static_cast<IDispatch*>(&object));
    ASSERT_EQ(object.refs(), 2u);
    {
        SafeArrayIter it(objects.array, VT_UNKNOWN);
        EXPECT_EQ(it.current()->vt, VT_UNKNOWN);
        EXPECT_EQ(it.current()->punkVal, static_cast<IDispatch*>(&object));
        EXPECT_EQ(object.refs(), 3u);
    }
    EXPECT_EQ(object.refs(), 2u);
}

TEST(SafeArrayIter, ElementsThatDoNotLoadAndMismatchedTypes) {
    ScopedArray wide(makeArray(VT_I8, {I8(1), I8(2)}));
    {
        // The elements are counted although none can be loaded, so a caller has to check
        // loadResult() and must not take VT_EMPTY for a stored value.
        SafeArrayIter it(wide.array, VT_I8);
        EXPECT_EQ(it.count(), 2);
        EXPECT_EQ(it.loadResult(), E_UNEXPECTED);
        EXPECT_EQ(it.current()->vt, VT_EMPTY);
    }
    // A type whose size differs from the array's elements would read beyond them: no elements.
    ScopedArray shorts(makeArray(VT_I2, {I2(1)}));
    // An element is 2 bytes here and a VT_R8 read takes 8.
    SafeArrayIter mismatched(shorts.array, VT_R8);
    EXPECT_TRUE(mismatched.isAtEnd());
    SafeArrayIter none(nullptr, VT_I4);
    EXPECT_TRUE(none.isAtEnd());
    EXPECT_EQ(none.current()->vt, VT_EMPTY);
    EXPECT_EQ(none.load(), E_INVALIDARG);
}

// Empty and null elements are skipped, so {Empty, Null, 3, "s"} gives VT_I4. When nothing concrete
// is found, the type passed in comes back; a typed array gives its own type even for a null
// string.
TEST(SafeArrayHelpers, ValueTypeIsTheFirstConcreteType) {
    VARIANT inner = arrayVariant(VT_VARIANT, {Empty(), Str(u"x")});
    VARIANT doubles = arrayVariant(VT_R8, {R8(1)});
    VARIANT onlyEmpty = arrayVariant(VT_VARIANT, {Null()});
    const struct {
        VARTYPE vt;
        std::initializer_list<Val> values;
        VARTYPE expected;
    } cases[] = {
        {VT_VARIANT, {Empty(), Null(), I4(3), Str(u"s")}, VT_I4},
        {VT_VARIANT, {}, VT_VARIANT},
        {VT_VARIANT, {Empty(), Null()}, VT_VARIANT},
        {VT_I2, {I2(1)}, VT_I2},
        {VT_BSTR, {NullStr()}, VT_BSTR},
    };
    for (const auto& c : cases) {
        ScopedArray array(makeArray(c.vt, c.values));
        EXPECT_EQ(SafeArrayGetValueType(array.array, c.vt), c.expected);
    }
    // Arrays inside: their element type when it is concrete, else what they hold.
    VARIANT holders[] = {nested(&onlyEmpty), nested(&inner), nested(&doubles)};
    ScopedArray outer(SafeArrayCreateVector(VT_VARIANT, 0, 3));
    for (LONG i = 0; i < 3; ++i)
        SafeArrayPutElement(outer.array, &i, &holders[i]);
    // The first array holds only a null and is passed over; the second holds "x", which decides
    // before the doubles are looked at.
    EXPECT_EQ(SafeArrayGetValueType(outer.array, VT_VARIANT), VT_BSTR);
    LONG first = 0;
    SafeArrayPutElement(outer.array, &first, &holders[2]);
    // With the doubles now at index 0 as well, their element type wins over the text behind them.
    EXPECT_EQ(SafeArrayGetValueType(outer.array, VT_VARIANT), VT_R8);
    EXPECT_EQ(SafeArrayGetValueType(nullptr, VT_VARIANT), VT_VARIANT);
    VariantClear(&inner);
    VariantClear(&doubles);
    VariantClear(&onlyEmpty);
}

// The array pointer is passed by reference and replaced on success, so the ScopedArray then owns
// the new array. On failure the caller must find its old array unchanged.
TEST(SafeArrayHelpers, ToVariantArray) {
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(SafeArrayToVariantArray(none, VT_I4), E_POINTER);

    ScopedArray texts(makeArray(VT_BSTR, {Str(u"a"), NullStr()}));
    SAFEARRAY* before = texts.array;
    ASSERT_EQ(SafeArrayToVariantArray(texts.array, VT_BSTR), S_OK);
    // The old and the new array exist side by side during the conversion, so their addresses must
    // differ.
    EXPECT_NE(texts.array, before);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(texts.array, &vt);
    EXPECT_EQ(vt, VT_VARIANT);
    // A null string stays null inside its VARIANT and does not turn into an empty one.
    EXPECT_EQ(describeElements(texts.array), (std::vector<std::string>{"VT=8 \"a\"", "VT=8 null"}));

    // Arrays of VARIANT and empty arrays stay as they are.
    ScopedArray variants(makeArray(VT_VARIANT, {I4(1)}));
    before = variants.array;
    EXPECT_EQ(SafeArrayToVariantArray(variants.array, VT_VARIANT), S_OK);
    EXPECT_EQ(variants.array, before);
    ScopedArray empty(makeArray(VT_I4, {}));
    before = empty.array;
    EXPECT_EQ(SafeArrayToVariantArray(empty.array, VT_I4), S_OK);
    EXPECT_EQ(empty.array, before);

    // 64-bit integers do not load: converting them would turn every value into VT_EMPTY.
    ScopedArray wide(makeArray(VT_I8, {I8(5)}));
    before = wide.array;
    EXPECT_EQ(SafeArrayToVariantArray(wide.array, VT_I8), E_UNEXPECTED);
    EXPECT_EQ(wide.array, before);

    // An array that is locked cannot be destroyed: it stays in place, nothing leaks.
    ScopedArray locked(makeArray(VT_I4, {I4(1)}));
    before = locked.array;
    SafeArrayLock(locked.array);
    EXPECT_EQ(SafeArrayToVariantArray(locked.array, VT_I4), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked.array, before);
    // The lock is released so that the ScopedArray can destroy the array.
    SafeArrayUnlock(locked.array);
}

TEST(SafeArrayHelpers, CopyToVariantArrayLeavesTheSource) {
    ScopedArray numbers(makeArray(VT_I4, {I4(1), I4(2)}));
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopyToVariantArray(numbers.array, VT_I4, &copy), S_OK);
    // The first copy is handed to its owner here, because the pointer is used again for the second
    // call.
    ScopedArray owned(copy);
    EXPECT_EQ(describeElements(copy), (std::vector<std::string>{"VT=3 1", "VT=3 2"}));
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(numbers.array, &vt);
    EXPECT_EQ(vt, VT_I4);
    ScopedArray none(makeArray(VT_I2, {}));
    // Unlike the conversion in place, the copy of an empty array does become an array of VARIANT.
    ASSERT_EQ(SafeArrayCopyToVariantArray(none.array, VT_I2, &copy), S_OK);
    ScopedArray emptyCopy(copy);
    SafeArrayGetVartype(copy, &vt);
    EXPECT_EQ(vt, VT_VARIANT);
    EXPECT_EQ(SafeArrayGetCount(copy), 0);
}

struct Visits {
    std::vector<std::string> seen;
    // The index of the visit that fails; -1 matches none, as the first visit has index 0.
    int failAt = -1;
};

HRESULT record(VARIANT* element, void* context) {
    auto* visits = static_cast<Visits*>(context);
    visits->seen.push_back(describe(*element));
    // The element is noted before the check, so a failing visit counts as seen: with failAt 1, the
    // second visit makes the size 2, and 2 - 1 = 1 returns E_ABORT.
    return int(visits->seen.size()) - 1 == visits->failAt ? E_ABORT : S_OK;
}

TEST(SafeArrayHelpers, ForEach) {
    ScopedArray texts(makeArray(VT_BSTR, {Str(u"a"), Str(u"b"), Str(u"c")}));
    Visits all;
    EXPECT_EQ(SafeArrayForEach(texts.array, VT_BSTR, record, &all, true), S_OK);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"VT=8 \"a\"", "VT=8 \"b\"", "VT=8 \"c\""}));

    // The last argument decides what a failed visit does: with true the walk ends after "b" and
    // returns its error; with false it goes on to "c" and returns S_OK.
    Visits stopping{{}, 1};
    EXPECT_EQ(SafeArrayForEach(texts.array, VT_BSTR, record, &stopping, true), E_ABORT);
    EXPECT_EQ(stopping.seen.size(), 2u);
    Visits going{{}, 1};
    EXPECT_EQ(SafeArrayForEach(texts.array, VT_BSTR, record, &going, false), S_OK);
    EXPECT_EQ(going.seen.size(), 3u);

    // Elements of an array of VARIANT are handed over in place.
    ScopedArray variants(makeArray(VT_VARIANT, {I4(1)}));
    auto bump = [](VARIANT* element, void*) -> HRESULT {
        element->lVal += 41;
        return S_OK;
    };
    EXPECT_EQ(SafeArrayForEach(variants.array, VT_VARIANT, bump, nullptr, true), S_OK);
    EXPECT_EQ(describeElements(variants.array), std::vector<std::string>{"VT=3 42"});

    SAFEARRAYBOUND twoDims[2] = {{1, 0}, {1, 0}};
    ScopedArray matrix(SafeArrayCreate(VT_I4, 2, twoDims));
    ScopedArray empty(makeArray(VT_I4, {}));
    ScopedArray wide(makeArray(VT_I8, {I8(1)}));
    Visits never;
    EXPECT_EQ(SafeArrayForEach(nullptr, VT_I4, record, &never, true), E_POINTER);
    EXPECT_EQ(SafeArrayForEach(texts.array, VT_BSTR, nullptr, &never, true), E_POINTER);
    EXPECT_EQ(SafeArrayForEach(matrix.array, VT_I4, record, &never, true), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayForEach(empty.array, VT_I4, record, &never, true), S_OK);
    // An element that does not load is an error even when failed visits are ignored, and the
    // callback is not called for it.
    EXPECT_EQ(SafeArrayForEach(wide.array, VT_I8, record, &never, false), E_UNEXPECTED);
    EXPECT_TRUE(never.seen.empty());
}

TEST(SafeArrayHelpers, UnknownAndStringArraysFromLists) {
    // The made-up address shows that a refused empty list still sets the out pointer to null, so a
    // caller cannot destroy a stray pointer.
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(MakeUnknownSafeArray({}, &array), E_INVALIDARG);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(MakeStringSafeArray({}, &array), E_INVALIDARG);

    CountedObject first;
    CountedObject second;
    // The first object is listed twice and gains a reference for each place: 1 + 2 = 3, against 2
    // for the second.
    IUnknown* items[] = {static_cast<IDispatch*>(&first), static_cast<IDispatch*>(&second),
                         static_cast<IDispatch*>(&first)};
    ASSERT_EQ(MakeUnknownSafeArray(items, &array), S_OK);
    EXPECT_EQ(first.refs(), 3u);
    EXPECT_EQ(second.refs(), 2u);
    LONG lower = -1;
    SafeArrayGetLBound(array, 1, &lower);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(SafeArrayGetCount(array), 3);
    IUnknown** objects = nullptr;
    // Reading the data directly adds no references, so the counts checked after the destruction
    // are down to the array alone.
    SafeArrayAccessData(array, reinterpret_cast<void**>(&objects));
    EXPECT_EQ(objects[1], items[1]);
    SafeArrayUnaccessData(array);
    // Destroying the array releases every element, which brings both objects back to the test's
    // own reference.
    SafeArrayDestroy(array);
    EXPECT_EQ(first.refs(), 1u);
    EXPECT_EQ(second.refs(), 1u);

    const NQLib500::SWCharString texts[] = {u"one", u"", u"three"};
    ASSERT_EQ(MakeStringSafeArray(texts, &array), S_OK);
    ScopedArray strings(array);
    std::vector<std::u16string> seen;
    // The iterator belongs to the loop, so its lock is gone before the ScopedArray destroys the
    // array. The empty text in the middle must keep its place.
    for (SafeArrayIter it(array, VT_BSTR); !it.isAtEnd(); it.next())
        seen.push_back(VariantGetString(*it.current()).str());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"one", u"", u"three"}));
}

} // namespace
