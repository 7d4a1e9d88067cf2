/*
 * Checks who owns what when a VARIANT is initialized, cleared and copied with the OLE Automation
 * calls. Strings, arrays and object references held by value must be released or duplicated, while
 * whatever is reached through a reference must stay untouched. Object ownership is read from the
 * count of a CountedObject, which is 1 as long as no VARIANT holds it. String and array ownership
 * shows in differing addresses, in contents read afterwards and in the sanitizer's report. Locked
 * arrays and malformed types cover the refusals.
 */
#include "oleauttest.h"

using namespace oatest;

namespace {

// Returns a zero-based vector that the caller has to destroy or hand to a VARIANT.
// SafeArrayPutElement stores its own copy of a BSTR, so the local string is freed in each round.
SAFEARRAY* bstrArray(std::initializer_list<const char16_t*> items) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, ULONG(items.size()));
    LONG i = 0;
    for (const char16_t* s : items) {
        BSTR b = SysAllocString(s);
        SafeArrayPutElement(psa, &i, b);
        SysFreeString(b);
        ++i;
    }
    return psa;
}

TEST(VariantLifetime, InitLeavesEmpty) {
    VARIANT v;
    // Fills the struct with garbage so that a VariantInit that wrote nothing would be noticed.
    std::memset(&v, 0xCD, sizeof v);
    VariantInit(&v);
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(S_OK, VariantClear(&v));
}

TEST(VariantLifetime, ClearReleasesWhatTheValueOwns) {
    VARIANT s;
    s.vt = VT_BSTR;
    s.bstrVal = SysAllocString(u"owned");
    EXPECT_EQ(S_OK, VariantClear(&s)); // the sanitizer reports the string if it leaks
    EXPECT_EQ(VT_EMPTY, s.vt);

    CountedObject object;
    // This extra reference is the one the VARIANT will own. VariantClear takes the count from 2
    // back to 1, so the object on the stack is never released to zero.
    object.AddRef();
    VARIANT u;
    u.vt = VT_UNKNOWN;
    u.punkVal = &object;
    EXPECT_EQ(S_OK, VariantClear(&u));
    EXPECT_EQ(1u, object.refs());

    // An array of VARIANT holding strings, an object and a nested array of strings.
    VARIANT a;
    a.vt = VT_ARRAY | VT_VARIANT;
    a.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    // Writing straight into pvData makes no copies, so the array takes over the string, the added
    // reference and the nested array as they are. The single VariantClear below has to free them
    // at each depth.
    auto* items = static_cast<VARIANT*>(a.parray->pvData);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(u"inside");
    object.AddRef();
    items[1].vt = VT_DISPATCH;
    items[1].pdispVal = &object;
    items[2].vt = VT_ARRAY | VT_BSTR;
    items[2].parray = bstrArray({u"x", u"y"});
    EXPECT_EQ(S_OK, VariantClear(&a));
    EXPECT_EQ(1u, object.refs());
}

TEST(VariantLifetime, ClearOfALockedArrayFailsAndKeepsIt) {
    VARIANT a;
    a.vt = VT_ARRAY | VT_BSTR;
    a.parray = bstrArray({u"kept"});
    ASSERT_EQ(S_OK, SafeArrayLock(a.parray));
    // The refusal has to come before anything is freed or vt is reset, because the clear after the
    // unlock still needs the intact array.
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantClear(&a));
    EXPECT_EQ(VT_ARRAY | VT_BSTR, a.vt);
    ASSERT_EQ(S_OK, SafeArrayUnlock(a.parray));
    EXPECT_EQ(S_OK, VariantClear(&a));
}

TEST(VariantLifetime, ReferencesOwnNothing) {
    BSTR s = SysAllocString(u"not mine");
    VARIANT r;
    r.vt = VT_BYREF | VT_BSTR;
    r.pbstrVal = &s;
    EXPECT_EQ(S_OK, VariantClear(&r));
    VARIANT inner;
    inner.vt = VT_BSTR;
    inner.bstrVal = s;
    VARIANT nested;
    // VT_VARIANT without VT_BYREF also just holds an address. Clearing it must not reach into
    // inner, whose string is read and then freed once at the end.
    nested.vt = VT_VARIANT;
    nested.pvarVal = &inner;
    EXPECT_EQ(S_OK, VariantClear(&nested));
    EXPECT_EQ(VT_EMPTY, nested.vt);
    EXPECT_EQ(u"not mine", text(s));
    SysFreeString(s);
}

TEST(VariantLifetime, MalformedTypesAreRefused) {
    for (VARTYPE vt : {VARTYPE(15), VARTYPE(VT_VOID), VARTYPE(VT_RECORD), VARTYPE(VT_BYREF),
                       VARTYPE(VT_BYREF | VT_NULL), VARTYPE(VT_ARRAY | VT_EMPTY),
                       VARTYPE(VT_VECTOR | VT_I4), VARTYPE(0x7FFF)}) {
        VARIANT v;
        v.vt = vt;
        // Leaves a null in the value, so that a type wrongly accepted would not follow a stray
        // pointer.
        v.llVal = 0;
        EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&v)) << vt;
        ScopedVariant dst;
        EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopy(&dst, &v)) << vt;
    }
    EXPECT_EQ(E_INVALIDARG, VariantClear(nullptr));
}

TEST(VariantCopy, IsDeep) {
    ScopedVariant src, dst(Str(u"overwritten"));
    src.v.vt = VT_BSTR;
    // The zero in the middle shows whether the copy uses the stored length of 3 or stops at the
    // first zero.
    src.v.bstrVal = SysAllocStringLen(u"a\0b", 3);
    ASSERT_EQ(S_OK, VariantCopy(&dst, &src));
    EXPECT_NE(src.v.bstrVal, dst.v.bstrVal);
    EXPECT_EQ(std::u16string(u"a\0b", 3), text(dst.v.bstrVal));

    CountedObject object;
    ScopedVariant obj, objCopy;
    obj.v.vt = VT_UNKNOWN;
    obj.v.punkVal = &object;
    object.AddRef();
    ASSERT_EQ(S_OK, VariantCopy(&objCopy, &obj));
    // One reference for the stack object, one for obj and one for objCopy.
    EXPECT_EQ(3u, object.refs());

    ScopedVariant arr, arrCopy;
    arr.v.vt = VT_ARRAY | VT_BSTR;
    arr.v.parray = bstrArray({u"one", u"two"});
    ASSERT_EQ(S_OK, VariantCopy(&arrCopy, &arr));
    ASSERT_NE(arr.v.parray, arrCopy.v.parray);
    auto* a = static_cast<BSTR*>(arr.v.parray->pvData);
    auto* b = static_cast<BSTR*>(arrCopy.v.parray->pvData);
    EXPECT_NE(a[1], b[1]);
    EXPECT_EQ(u"two", text(b[1]));

    ScopedVariant dec(Dec(12345, 2, true)), decCopy;
    ASSERT_EQ(S_OK, VariantCopy(&decCopy, &dec));
    EXPECT_TRUE(sameValue(dec.v, decCopy.v));

    // A null BSTR has to stay null in the copy and not turn into an allocated empty string.
    ScopedVariant nullBstr(NullStr()), nullCopy;
    ASSERT_EQ(S_OK, VariantCopy(&nullCopy, &nullBstr));
    EXPECT_EQ(VT_BSTR, nullCopy.v.vt);
    EXPECT_EQ(nullptr, nullCopy.v.bstrVal);

    // Clearing the destination first, as for two different variants, would free the very string
    // about to be copied.
    EXPECT_EQ(S_OK, VariantCopy(&src, &src)); // onto itself: nothing happens
    EXPECT_EQ(std::u16string(u"a\0b", 3), text(src.v.bstrVal));
    // Cleared here and not at the end of the scope, so that the count can be checked.
    VariantClear(&obj);
    VariantClear(&objCopy);
    EXPECT_EQ(1u, object.refs());
}

TEST(VariantCopy, CopiesReferencesAsReferences) {
    LONG n = 5;
    VARIANT r;
    r.vt = VT_BYREF | VT_I4;
    r.plVal = &n;
    ScopedVariant dst;
    ASSERT_EQ(S_OK, VariantCopy(&dst, &r));
    EXPECT_EQ(VT_BYREF | VT_I4, dst.v.vt);
    EXPECT_EQ(&n, dst.v.plVal);
}

TEST(VariantCopy, IntoALockedArrayFailsAndKeepsTheDestination) {
    ScopedVariant dst, src(I4(1));
    dst.v.vt = VT_ARRAY | VT_BSTR;
    dst.v.parray = bstrArray({u"locked"});
    SafeArrayLock(dst.v.parray);
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantCopy(&dst, &src));
    EXPECT_EQ(VT_ARRAY | VT_BSTR, dst.v.vt);
    // Unlocked again because a locked array cannot be destroyed.
    SafeArrayUnlock(dst.v.parray);
}

TEST(VariantCopyInd, ReplacesReferencesByCopiesOfTheirValues) {
    BSTR s = SysAllocString(u"referenced");
    DECIMAL d = makeDecimal(1, 2, 3, true);
    SAFEARRAY* psa = bstrArray({u"e"});
    CountedObject object;
    IUnknown* unk = &object;
    SHORT i2 = -7;
    VARIANT inner;
    inner.vt = VT_R8;
    inner.dblVal = 2.5;

    struct Ref {
        VARTYPE vt;
        void* p;
    } refs[] = {{VT_BYREF | VT_BSTR, &s},
                {VT_BYREF | VT_DECIMAL, &d},
                {VT_BYREF | VT_ARRAY | VT_BSTR, &psa},
                {VT_BYREF | VT_UNKNOWN, &unk},
                {VT_BYREF | VT_I2, &i2},
                {VT_BYREF | VT_VARIANT, &inner}};
    for (const Ref& ref : refs) {
        VARIANT r;
        r.vt = ref.vt;
        r.byref = ref.p;
        ScopedVariant dst;
        ASSERT_EQ(S_OK, VariantCopyInd(&dst, &r)) << ref.vt;
        // A reference normally just loses its VT_BYREF flag. A referenced VARIANT is replaced by
        // its content instead, so the R8 in inner gives VT_R8 and not VT_VARIANT.
        const VARTYPE plain =
            ref.vt == (VT_BYREF | VT_VARIANT) ? VARTYPE(VT_R8) : VARTYPE(ref.vt & ~VT_BYREF);
        EXPECT_EQ(plain, dst.v.vt);
        switch (plain) {
        case VT_BSTR:
            EXPECT_NE(s, dst.v.bstrVal);
            EXPECT_EQ(u"referenced", text(dst.v.bstrVal));
            break;
        case VT_DECIMAL:
            EXPECT_EQ(2u, dst.v.decVal.Lo64);
            EXPECT_EQ(1u, dst.v.decVal.Hi32);
            EXPECT_EQ(3, dst.v.decVal.scale);
            EXPECT_EQ(DECIMAL_NEG, dst.v.decVal.sign);
            break;
        case VT_ARRAY | VT_BSTR:
            EXPECT_NE(psa, dst.v.parray);
            break;
        case VT_UNKNOWN:
            // The second reference belongs to dst and goes with it at the end of this round, which
            // the check after the loop relies on.
            EXPECT_EQ(2u, object.refs());
            break;
        case VT_I2:
            EXPECT_EQ(-7, dst.v.iVal);
            break;
        default:
            EXPECT_EQ(2.5, dst.v.dblVal);
        }
    }
    EXPECT_EQ(1u, object.refs());

    // In place: the VARIANT becomes the value; what it referred to stays.
    VARIANT r;
    r.vt = VT_BYREF | VT_BSTR;
    r.pbstrVal = &s;
    // Source and destination are the same storage, so the pointer has to be read before the copy
    // overwrites it. Afterwards r owns a new string, and s is still to be freed separately.
    ASSERT_EQ(S_OK, VariantCopyInd(&r, &r));
    EXPECT_EQ(VT_BSTR, r.vt);
    EXPECT_NE(s, r.bstrVal);
    VariantClear(&r);
    SysFreeString(s);
    SafeArrayDestroy(psa);
}

// From outer the path runs through middle, itself a reference to a VARIANT, and that is refused.
// Starting at middle, the call reaches inner and follows its reference to n, giving 1.
TEST(VariantCopyInd, RefusesAReferenceToAReferenceVariant) {
    LONG n = 1;
    VARIANT inner;
    inner.vt = VT_BYREF | VT_I4;
    inner.plVal = &n;
    VARIANT middle;
    middle.vt = VT_BYREF | VT_VARIANT;
    middle.pvarVal = &inner;
    VARIANT outer;
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &middle;
    ScopedVariant dst;
    EXPECT_EQ(E_INVALIDARG, VariantCopyInd(&dst, &outer));
    ASSERT_EQ(S_OK, VariantCopyInd(&dst, &middle)); // one level down is fine
    EXPECT_EQ(VT_I4, dst.v.vt);
    EXPECT_EQ(1, dst.v.lVal);
}

TEST(VariantCopyInd, FollowsNestedVariantsToTheirEnd) {
    VARIANT end;
    end.vt = VT_I4;
    end.lVal = 9;
    VARIANT mid;
    mid.vt = VT_VARIANT;
    mid.pvarVal = &end;
    VARIANT top;
    top.vt = VT_VARIANT;
    top.pvarVal = &mid;
    ScopedVariant dst;
    ASSERT_EQ(S_OK, VariantCopyInd(&dst, &top));
    EXPECT_EQ(VT_I4, dst.v.vt);
    EXPECT_EQ(9, dst.v.lVal);
    // A null address in a VT_VARIANT reads as an empty value and replaces the 9 from before. It is
    // not an error.
    top.pvarVal = nullptr;
    ASSERT_EQ(S_OK, VariantCopyInd(&dst, &top));
    EXPECT_EQ(VT_EMPTY, dst.v.vt);
}

} // namespace
