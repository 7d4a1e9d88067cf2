// The VARIANT accessors through plain values, references and nested VARIANTs.
#include "comidentity.h"
#include "variantaccessors.h"

#include "valuetesting.h"

#include "win/errorinfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace valtest;

// The three ways the engine meets a value: plain, by reference, nested.
enum class Wrapping { Plain, ByReference, Nested };

// Holds a value and one view of it. outer is never cleared: it shares the target's contents or
// points into the target member, so it is valid only while this object lives and stays in place.
struct Wrapped {
    ScopedVariant target;
    VARIANT outer;
    Wrapped(const Val& value, Wrapping wrapping) : target(value) {
        // For I4(1), Plain copies the VARIANT bit for bit, ByReference gives VT_BYREF | VT_I4 with
        // the address of the value inside target, and Nested gives VT_VARIANT with the address of
        // target.v itself.
        outer = wrapping == Wrapping::Plain         ? target.v
                : wrapping == Wrapping::ByReference ? byReference(target.v)
                                                    : nested(&target.v);
    }
};

constexpr Wrapping kWrappings[] = {Wrapping::Plain, Wrapping::ByReference, Wrapping::Nested};

// The accessors have to follow mixed chains to the end. Here outer (VT_VARIANT) leads to reference
// (VT_BYREF | VT_BSTR) and from there to the text, and the type reported is the bare VT_BSTR
// without the reference bit.
TEST(VariantAccessors, NestedVariantPointingAtAByReferenceString) {
    ScopedVariant text(Str(u"abc"));
    VARIANT reference = byReference(text.v);
    VARIANT outer = nested(&reference);
    EXPECT_EQ(VariantGetType(outer), VT_BSTR);
    EXPECT_TRUE(VariantIsString(outer));
    EXPECT_EQ(VariantGetString(outer), u"abc");
    // Two levels of nesting, and the platform's reference to a VARIANT, lead there too.
    VARIANT twice = nested(&outer);
    EXPECT_EQ(VariantGetString(twice), u"abc");
    VARIANT variantReference{};
    // The engine nests with plain VT_VARIANT, while the platform's form adds VT_BYREF. This chain
    // runs through twice, outer and reference before it reaches the text.
    variantReference.vt = VT_BYREF | VT_VARIANT;
    variantReference.pvarVal = &twice;
    EXPECT_EQ(VariantGetType(variantReference), VT_BSTR);
}

// A chain that leads to no value must give the neutral result of each getter: empty text, 0 or a
// null pointer.
TEST(VariantAccessors, NullAddressesAndCyclesCountAsEmpty) {
    VARIANT nullNested = nested(nullptr);
    VARIANT cycle = nested(nullptr);
    // The VARIANT points at itself, so following addresses without a limit would never return.
    cycle.pvarVal = &cycle;
    VARIANT nullReference{};
    nullReference.vt = VT_BYREF | VT_BSTR;
    for (const VARIANT* v : {&nullNested, &cycle}) {
        EXPECT_EQ(VariantGetType(*v), VT_EMPTY);
        EXPECT_FALSE(VariantIsString(*v));
        EXPECT_FALSE(VariantIsArray(*v));
        EXPECT_EQ(VariantGetString(*v), u"");
        EXPECT_EQ(VariantGetLong(*v), 0);
        EXPECT_EQ(VariantGetDouble(*v), 0.0);
        EXPECT_EQ(VariantGetInterface(*v), nullptr);
    }
    // Unlike a nested null, a null reference still tells its type, because vt alone carries it.
    // Only the value is missing, and the getters fall back to their defaults.
    EXPECT_EQ(VariantGetType(nullReference), VT_BSTR);
    EXPECT_EQ(VariantGetString(nullReference), u"");
    EXPECT_EQ(VariantGetLong(nullReference), 0);
    ScopedVariant nullText(NullStr());
    EXPECT_EQ(VariantGetString(nullText.v), u"");
}

TEST(VariantAccessors, TypeTestsWhateverTheWrapping) {
    using TypeTest = bool (*)(const VARIANT&) noexcept;
    // The names are joined in the order of this table, so a case with several true tests would
    // have to list them in the same order.
    const struct {
        const char* name;
        TypeTest test;
    } tests[] = {
        {"array", VariantIsArray},   {"date", VariantIsDate},     {"decimal", VariantIsDecimal},
        {"double", VariantIsDouble}, {"error", VariantIsError},   {"integer", VariantIsInteger},
        {"object", VariantIsObject}, {"string", VariantIsString},
    };
    CountedObject object;
    Val unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.bits.punkVal = &object;
    Val dispatch = unknown;
    dispatch.vt = VT_DISPATCH;
    // trueTests names all the tests that must answer true, and an empty text means none. As the
    // whole list is compared, a test that wrongly answers true fails the case just like one that
    // wrongly answers false.
    const struct {
        Val value;
        std::string trueTests;
    } cases[] = {
        {Empty(), ""},        {Null(), ""},        {I1(1), "integer"},    {UI1(1), "integer"},
        {I2(1), "integer"},   {UI2(1), "integer"}, {I4(1), "integer"},    {UI4(1), "integer"},
        {I8(1), "integer"},   {UI8(1), "integer"}, {Int(1), "integer"},   {UInt(1), "integer"},
        {R4(1), ""}, // a float is not a double here
        {R8(1), "double"},    {Date(1), "date"},   {Cy(1), ""},           {Bool(true), ""},
        {Err(5), "error"},    {Dec(1), "decimal"}, {Str(u"x"), "string"}, {unknown, "object"},
        {dispatch, "object"},
    };
    for (const auto& c : cases) {
        for (Wrapping w : kWrappings) {
            if (w == Wrapping::ByReference && (c.value.vt == VT_EMPTY || c.value.vt == VT_NULL))
                continue; // no such references
            Wrapped v(c.value, w);
            std::string found;
            for (const auto& t : tests) {
                if (!t.test(v.outer))
                    continue;
                if (!found.empty())
                    found += ' ';
                found += t.name;
            }
            EXPECT_EQ(found, c.trueTests) << describe(c.value) << " wrapping " << int(w);
            EXPECT_EQ(VariantGetType(v.outer), c.value.vt) << describe(c.value);
        }
    }
}

// VariantIsByteArray is stricter than the general array accessors: it rejects the by-reference
// form, which VariantIsArray, VariantGetArray and VariantGetArrayType all follow.
TEST(VariantAccessors, ByteArraysCountOnlyByValueOrNested) {
    VARIANT bytes = arrayVariant(VT_UI1, {UI1(1), UI1(2)});
    VARIANT numbers = arrayVariant(VT_I4, {I4(1)});
    // Points at the parray field of bytes, not at the array, so one more step is needed to reach
    // it. Neither this view nor the nested one owns the array; it is freed once, through bytes.
    VARIANT reference = byReference(bytes);
    VARIANT throughNested = nested(&bytes);
    EXPECT_TRUE(VariantIsByteArray(bytes));
    EXPECT_TRUE(VariantIsByteArray(throughNested));
    EXPECT_FALSE(VariantIsByteArray(reference));
    EXPECT_FALSE(VariantIsByteArray(numbers));
    for (const VARIANT* v : {&bytes, &reference, &throughNested}) {
        EXPECT_TRUE(VariantIsArray(*v));
        // The pointer itself must match: the accessor hands out the caller's array, not a copy
        // that would need destroying.
        EXPECT_EQ(VariantGetArray(*v), bytes.parray);
        EXPECT_EQ(VariantGetArrayType(*v), VT_UI1);
    }
    EXPECT_EQ(VariantGetArrayType(numbers), VT_I4);
    // The type promises an array but parray is null, and the getter passes that null on.
    VARIANT none{};
    none.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(VariantGetArray(none), nullptr);
    VariantClear(&bytes);
    VariantClear(&numbers);
}

TEST(VariantAccessors, GettersConvertWhateverTheWrapping) {
    // A double holds each expected value exactly, so one table serves all return types. For the
    // seconds of the day only the fraction of the date counts, without its sign: 36526.5 gives 0.5
    // * 86400 = 43200, and -1.25 gives 0.25 * 86400 = 21600. A negative number asked for as
    // unsigned yields 0, like any other value out of range.
    const struct {
        Val value;
        std::function<double(const VARIANT&)> get;
        double expected;
    } cases[] = {
        {I2(-5), [](const VARIANT& v) { return VariantGetLong(v); }, -5},
        {UI1(200), [](const VARIANT& v) { return VariantGetLong(v); }, 200},
        {I8(-7), [](const VARIANT& v) { return VariantGetLong(v); }, -7},
        // Out of the target's range: the failed conversion leaves 0.
        {UI4(4000000000u), [](const VARIANT& v) { return VariantGetLong(v); }, 0},
        {UI4(4000000000u), [](const VARIANT& v) { return VariantGetULong(v); }, 4000000000.0},
        {I4(-1), [](const VARIANT& v) { return VariantGetULong(v); }, 0},
        {R8(2.5), [](const VARIANT& v) { return VariantGetDouble(v); }, 2.5},
        {Date(36526.5), [](const VARIANT& v) { return VariantGetDate(v); }, 36526.5},
        {Date(36526.5), [](const VARIANT& v) { return VariantGetSecondsOfDay(v); }, 43200},
        {Date(-1.25), [](const VARIANT& v) { return VariantGetSecondsOfDay(v); }, 21600},
    };
    for (const auto& c : cases) {
        for (Wrapping w : kWrappings) {
            Wrapped v(c.value, w);
            EXPECT_EQ(c.get(v.outer), c.expected) << describe(c.value) << " wrapping " << int(w);
        }
    }
    // Kept out of the table because a double could not show the parts. The value is -123.45,
    // stored as 12345 with scale 2 and a separate sign, and must arrive with its scale unchanged.
    for (Wrapping w : kWrappings) {
        Wrapped v(Dec(12345, 2, true), w);
        const DECIMAL d = VariantGetDecimal(v.outer);
        EXPECT_EQ(d.Lo64, 12345u);
        EXPECT_EQ(d.scale, 2);
        EXPECT_EQ(d.sign, DECIMAL_NEG);
    }
}

// The pointer returned by VariantGetInterface is borrowed: the caller must not release it, and it
// is good only as long as the VARIANT's owner keeps the object.
TEST(VariantAccessors, InterfacesAreHandedOutWithoutAReference) {
    CountedObject object;
    Val unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.bits.punkVal = &object;
    for (Wrapping w : kWrappings) {
        // A bare VARIANT that is never cleared, so the count checked below is changed only by the
        // accessors.
        VARIANT target = unknown.make();
        VARIANT outer = w == Wrapping::Plain         ? target
                        : w == Wrapping::ByReference ? byReference(target)
                                                     : nested(&target);
        EXPECT_EQ(VariantGetInterface(outer), &object);
        // A successful QueryInterface adds a reference, which the helper has to give back before
        // it returns; otherwise the count below would grow with each wrapping.
        EXPECT_TRUE(VariantSupportsInterface(outer, IID_IDispatch));
        EXPECT_FALSE(VariantSupportsInterface(outer, IID_IErrorInfo));
        EXPECT_EQ(object.refs(), 1u);
    }
    ScopedVariant number(I4(1));
    EXPECT_EQ(VariantGetInterface(number.v), nullptr);
    EXPECT_FALSE(VariantSupportsInterface(number.v, IID_IUnknown));
    VARIANT nullObject{};
    // The type says object but the pointer is null, so the helper must test the pointer before it
    // calls through it.
    nullObject.vt = VT_DISPATCH;
    EXPECT_FALSE(VariantSupportsInterface(nullObject, IID_IUnknown));
}

// An object with two interfaces at different addresses, and one that answers no IUnknown.
class TwoFaced : public CountedObject, public IErrorInfo {
public:
    explicit TwoFaced(bool answersIdentity = true) : answersIdentity_(answersIdentity) {}
    // Overrides the method for both bases, so a query through either face gets the same answer.
    // That makes the IUnknown pointer usable as the object's identity.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Refuses every interface, IUnknown included, and nulls the output as COM requires on
        // failure.
        if (!answersIdentity_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return CountedObject::QueryInterface(riid, ppv);
    }
    // Both faces forward to one counter, so refs() sees references taken through either of them.
    ULONG STDMETHODCALLTYPE AddRef() override { return CountedObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CountedObject::Release(); }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }

private:
    bool answersIdentity_;
};

// COM identity means that asking for IUnknown through any interface of an object gives the same
// pointer, so the interface addresses themselves prove nothing when they differ.
TEST(VariantAccessors, IsSameObjectComparesComIdentity) {
    TwoFaced one;
    TwoFaced other;
    TwoFaced silent(false);
    TwoFaced silentToo(false);
    // Each cast goes through a named base, because TwoFaced contains two IUnknown bases and a
    // direct conversion would be ambiguous.
    IUnknown* oneDispatch = static_cast<IDispatch*>(&one);
    IUnknown* oneErrorInfo = static_cast<IErrorInfo*>(&one);
    // Guards the premise: with equal addresses, a plain pointer comparison would pass the test
    // too.
    ASSERT_NE(static_cast<void*>(oneDispatch), static_cast<void*>(oneErrorInfo));
    EXPECT_TRUE(IsSameObject(nullptr, nullptr));
    EXPECT_FALSE(IsSameObject(oneDispatch, nullptr));
    EXPECT_FALSE(IsSameObject(nullptr, oneDispatch));
    EXPECT_TRUE(IsSameObject(oneDispatch, oneErrorInfo));
    EXPECT_FALSE(IsSameObject(oneDispatch, static_cast<IDispatch*>(&other)));
    // Two objects that answer no IUnknown are not taken for one.
    EXPECT_FALSE(
        IsSameObject(static_cast<IDispatch*>(&silent), static_cast<IDispatch*>(&silentToo)));
    // The same address counts as the same object even when the identity query fails, so the two
    // silent objects above differ only because their addresses do.
    EXPECT_TRUE(IsSameObject(static_cast<IDispatch*>(&silent), static_cast<IDispatch*>(&silent)));
    // The identity queries add references; all of them must have been returned.
    EXPECT_EQ(one.refs(), 1u);
    EXPECT_EQ(other.refs(), 1u);
}

} // namespace
