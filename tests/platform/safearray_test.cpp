/*
 * Exercises the OLE Automation SAFEARRAY functions: creation, element access, locking, copying,
 * destruction and descriptors filled in by hand. Results are checked through the functions and
 * also in the descriptor itself (pvData, cLocks, fFeatures), so the memory layout is pinned down
 * as well. Ownership is followed in two ways: string addresses show whether a copy was made, and
 * the reference count of a CountedObject shows what an array holds and gives back. Arrays that
 * just need cleaning up sit in a ScopedArray, while tests that check the result of a destroy call
 * keep a raw pointer.
 */
#include "oleauttest.h"

#include <thread>
#include <vector>

using namespace oatest;

namespace {

// Destroys an array at the end of a scope.
struct ScopedArray {
    SAFEARRAY* psa;
    explicit ScopedArray(SAFEARRAY* p) : psa(p) {}
    // A null pointer is accepted by SafeArrayDestroy, so a failed creation needs no check here. A
    // locked array is refused and would leak, so locks must be given back before the scope ends.
    ~ScopedArray() { SafeArrayDestroy(psa); }
    // Two owners would destroy the same array twice.
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
};

TEST(SafeArrayCreate, DescribesTheBoundsAndTheElements) {
    // Lower bound 5 with 5 elements, so the upper bound is 5 + 5 - 1 = 9.
    ScopedArray v(SafeArrayCreateVector(VT_I4, 5, 5));
    ASSERT_NE(nullptr, v.psa);
    EXPECT_EQ(1u, SafeArrayGetDim(v.psa));
    LONG lb = 0, ub = 0;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(v.psa, 1, &lb));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(v.psa, 1, &ub));
    EXPECT_EQ(5, lb);
    EXPECT_EQ(9, ub);
    // Dimensions count from 1, so both 0 and 2 are out of range for a vector.
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetLBound(v.psa, 0, &lb));
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(v.psa, 2, &ub));
    EXPECT_EQ(E_INVALIDARG, SafeArrayGetLBound(nullptr, 1, &lb));

    // A vector without elements is still an array. Its upper bound lies one below the lower: -3 +
    // 0 - 1 = -4.
    ScopedArray empty(SafeArrayCreateVector(VT_BSTR, -3, 0));
    ASSERT_NE(nullptr, empty.psa);
    EXPECT_EQ(S_OK, SafeArrayGetUBound(empty.psa, 1, &ub));
    EXPECT_EQ(-4, ub);

    // A bound is written as element count, then lower bound: {3, 1} covers the indexes 1 to 3.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 1}};
    ScopedArray m(SafeArrayCreate(VT_R8, 2, bounds));
    ASSERT_NE(nullptr, m.psa);
    EXPECT_EQ(2u, SafeArrayGetDim(m.psa));
    EXPECT_EQ(S_OK, SafeArrayGetLBound(m.psa, 2, &lb));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(m.psa, 2, &ub));
    EXPECT_EQ(1, lb);
    EXPECT_EQ(3, ub);
}

TEST(SafeArrayCreate, KnowsTheSizeAndTypeOfEveryElementType) {
    // The sizes of 8 for strings and interfaces and 24 for VARIANT are those of a 64-bit build.
    // The kind is the flag that tells the array what its elements own, or 0 for plain values.
    struct {
        VARTYPE vt;
        UINT size;
        USHORT kind;
    } types[] = {{VT_I1, 1, 0},
                 {VT_UI1, 1, 0},
                 {VT_I2, 2, 0},
                 {VT_UI2, 2, 0},
                 {VT_BOOL, 2, 0},
                 {VT_I4, 4, 0},
                 {VT_UI4, 4, 0},
                 {VT_INT, 4, 0},
                 {VT_UINT, 4, 0},
                 {VT_R4, 4, 0},
                 {VT_ERROR, 4, 0},
                 {VT_I8, 8, 0},
                 {VT_UI8, 8, 0},
                 {VT_R8, 8, 0},
                 {VT_CY, 8, 0},
                 {VT_DATE, 8, 0},
                 {VT_BSTR, 8, FADF_BSTR},
                 {VT_UNKNOWN, 8, FADF_UNKNOWN},
                 {VT_DISPATCH, 8, FADF_DISPATCH},
                 {VT_DECIMAL, 16, 0},
                 {VT_VARIANT, 24, FADF_VARIANT}};
    for (const auto& t : types) {
        ScopedArray a(SafeArrayCreateVector(t.vt, 0, 3));
        ASSERT_NE(nullptr, a.psa) << t.vt;
        EXPECT_EQ(t.size, SafeArrayGetElemsize(a.psa)) << t.vt;
        // Masked because fFeatures can carry further flags that say nothing about ownership.
        EXPECT_EQ(t.kind,
                  a.psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT));
        VARTYPE vt = 0;
        EXPECT_EQ(S_OK, SafeArrayGetVartype(a.psa, &vt));
        EXPECT_EQ(t.vt, vt);
    }
}

TEST(SafeArrayCreate, RefusesWhatCannotBeAnArray) {
    // A valid bound, so that in the loop the element type alone is the reason for the refusal.
    SAFEARRAYBOUND one{1, 0};
    for (VARTYPE vt :
         {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_BYREF | VT_I4), VARTYPE(VT_ARRAY | VT_I4),
          VARTYPE(VT_RECORD), VARTYPE(15), VARTYPE(VT_VOID)})
        EXPECT_EQ(nullptr, SafeArrayCreate(vt, 1, &one)) << vt;
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_I4, 0, &one));
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_I4, 1, nullptr));
    // The product of the two counts just fits in 64 bits, but multiplied by the 24 bytes of a
    // VARIANT it overflows. A size that wrapped around would yield an array much too small for its
    // bounds.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_VARIANT, 2, huge));
    // 0x20000000 elements of 24 bytes are 12 GB, although the count itself fits in 32 bits.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_VARIANT, 0, 0x20000000u)); // beyond 4 GB
}

TEST(SafeArrayElements, IndexTheFirstDimensionFastest) {
    // The first index runs from 10 to 11 and the second from -1 to 1, so element (i, j) lies at
    // offset (i - 10) + 2 * (j + 1).
    SAFEARRAYBOUND bounds[] = {{2, 10}, {3, -1}};
    ScopedArray m(SafeArrayCreate(VT_I4, 2, bounds));
    for (LONG j = -1; j <= 1; ++j)
        for (LONG i = 10; i <= 11; ++i) {
            LONG idx[] = {i, j};
            // Each value encodes its own indexes, so a misplaced element is recognised: (10, -1)
            // holds 999 and (11, 1) holds 1101.
            LONG value = i * 100 + j;
            ASSERT_EQ(S_OK, SafeArrayPutElement(m.psa, idx, &value));
        }
    const LONG* data = static_cast<LONG*>(m.psa->pvData);
    EXPECT_EQ(10 * 100 - 1, data[0]);
    EXPECT_EQ(11 * 100 - 1, data[1]);
    EXPECT_EQ(10 * 100 + 0, data[2]);
    EXPECT_EQ(11 * 100 + 1, data[5]);
    LONG idx[] = {11, 0};
    LONG value = 0;
    ASSERT_EQ(S_OK, SafeArrayGetElement(m.psa, idx, &value));
    EXPECT_EQ(1100, value);
    void* p = nullptr;
    ASSERT_EQ(S_OK, SafeArrayPtrOfIndex(m.psa, idx, &p));
    // Element (11, 0) is at 1 + 2 * 1 = 3.
    EXPECT_EQ(data + 3, p);
    // Each pair leaves one index valid and puts the other just outside its lower or upper bound.
    for (auto bad : {std::pair<LONG, LONG>{9, 0}, {12, 0}, {10, -2}, {10, 2}}) {
        LONG b[] = {bad.first, bad.second};
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetElement(m.psa, b, &value));
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayPutElement(m.psa, b, &value));
    }
    // Neither the successful nor the refused calls may leave a lock behind, or the array could not
    // be destroyed.
    EXPECT_EQ(0u, m.psa->cLocks);
}

TEST(SafeArrayElements, StringsAreCopiedInAndOut) {
    ScopedArray a(SafeArrayCreateVector(VT_BSTR, 1, 2));
    // The embedded zero shows that the copy takes its length from the BSTR and does not stop at
    // the first terminator.
    BSTR s = SysAllocStringLen(u"x\0y", 3);
    LONG i = 1;
    // For strings the BSTR itself is passed, not its address, whereas SafeArrayGetElement takes
    // the address of one. Index 1 is the lower bound and thus items[0].
    ASSERT_EQ(S_OK, SafeArrayPutElement(a.psa, &i, s));
    BSTR* items = static_cast<BSTR*>(a.psa->pvData);
    EXPECT_NE(s, items[0]);
    EXPECT_EQ(std::u16string(u"x\0y", 3), text(items[0]));
    SysFreeString(s);
    ASSERT_EQ(S_OK, SafeArrayPutElement(a.psa, &i, nullptr)); // the old string is freed
    EXPECT_EQ(nullptr, items[0]);
    BSTR t = SysAllocString(u"kept");
    ASSERT_EQ(S_OK, SafeArrayPutElement(a.psa, &i, t));
    SysFreeString(t);
    BSTR out = nullptr;
    ASSERT_EQ(S_OK, SafeArrayGetElement(a.psa, &i, &out));
    EXPECT_NE(items[0], out);
    EXPECT_EQ(u"kept", text(out));
    SysFreeString(out);
    i = 2;
    // Element 2 was never set. The variable still holds the string freed above, so the call has to
    // overwrite it with null.
    ASSERT_EQ(S_OK, SafeArrayGetElement(a.psa, &i, &out));
    EXPECT_EQ(nullptr, out);
}

TEST(SafeArrayElements, VariantsAreDeepCopiedAndInterfacesReferenced) {
    ScopedArray a(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    ScopedVariant v(Str(u"deep"));
    LONG i = 0;
    ASSERT_EQ(S_OK, SafeArrayPutElement(a.psa, &i, &v));
    VARIANT* items = static_cast<VARIANT*>(a.psa->pvData);
    EXPECT_NE(v.v.bstrVal, items[0].bstrVal);
    ScopedVariant out;
    ASSERT_EQ(S_OK, SafeArrayGetElement(a.psa, &i, &out));
    EXPECT_EQ(u"deep", text(out.v.bstrVal));
    EXPECT_NE(items[0].bstrVal, out.v.bstrVal);
    ScopedVariant n(I4(3));
    ASSERT_EQ(S_OK, SafeArrayPutElement(a.psa, &i, &n)); // "deep" is cleared
    EXPECT_EQ(VT_I4, items[0].vt);
    // A null pointer is refused for VARIANT elements, while in string and interface arrays it
    // clears the element.
    EXPECT_EQ(E_INVALIDARG, SafeArrayPutElement(a.psa, &i, nullptr));

    CountedObject object;
    {
        ScopedArray u(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
        ASSERT_EQ(S_OK, SafeArrayPutElement(u.psa, &i, static_cast<IUnknown*>(&object)));
        // One reference belongs to the test and one to the array; SafeArrayGetElement then adds a
        // third for its caller, who has to release it.
        EXPECT_EQ(2u, object.refs());
        IUnknown* got = nullptr;
        ASSERT_EQ(S_OK, SafeArrayGetElement(u.psa, &i, &got));
        EXPECT_EQ(&object, got);
        EXPECT_EQ(3u, object.refs());
        got->Release();
        ASSERT_EQ(S_OK, SafeArrayPutElement(u.psa, &i, nullptr)); // releases the old one
        EXPECT_EQ(1u, object.refs());
        // Stored once more so that the end of the scope has a reference to release.
        ASSERT_EQ(S_OK, SafeArrayPutElement(u.psa, &i, static_cast<IUnknown*>(&object)));
    }
    EXPECT_EQ(1u, object.refs()) << "destroying the array releases its interfaces";
}

TEST(SafeArrayDestroy, ReleasesWhatTheElementsOwn) {
    // Run under the address sanitizer: a string left behind is reported as a leak.
    CountedObject object;
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        BSTR s = SysAllocString(u"element");
        SafeArrayPutElement(strings, &i, s);
        SysFreeString(s);
    }
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    // The elements are written straight into the data, past SafeArrayPutElement. Nothing is copied
    // that way: the array takes over the strings and references as they are, so they are not freed
    // here.
    auto* items = static_cast<VARIANT*>(variants->pvData);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(u"in a variant");
    items[1].vt = VT_ARRAY | VT_BSTR;
    items[1].parray = strings; // owned by the outer array from here on
    // A direct store adds no reference, so the one that the array will release is taken by hand.
    // The count goes from 1 to 2 and back to 1.
    object.AddRef();
    items[2].vt = VT_UNKNOWN;
    items[2].punkVal = &object;
    // A type that owns nothing, among others that do.
    items[3].vt = VT_DECIMAL;
    EXPECT_EQ(S_OK, SafeArrayDestroy(variants));
    EXPECT_EQ(1u, object.refs());
    EXPECT_EQ(S_OK, SafeArrayDestroy(nullptr));
}

TEST(SafeArrayLock, ALockedArrayCannotBeDestroyed) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG i = 0;
    BSTR s = SysAllocString(u"guarded");
    SafeArrayPutElement(psa, &i, s);
    SysFreeString(s);
    ASSERT_EQ(S_OK, SafeArrayLock(psa));
    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(psa, &data));
    EXPECT_EQ(psa->pvData, data);
    // SafeArrayLock and SafeArrayAccessData each count one lock.
    EXPECT_EQ(2u, psa->cLocks);
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(psa));
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroyData(psa));
    EXPECT_EQ(u"guarded", text(static_cast<BSTR*>(data)[0])); // nothing was freed
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(psa));
    // One of the two locks is left, which is enough to refuse.
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(psa));
    EXPECT_EQ(S_OK, SafeArrayUnlock(psa));
    // The count is already zero. Unlocking once more is an error and must not wrap the count, or
    // the destruction below would be refused.
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnlock(psa));
    EXPECT_EQ(S_OK, SafeArrayDestroy(psa));
}

TEST(SafeArrayLock, CountsAreExactAcrossThreads) {
    ScopedArray a(SafeArrayCreateVector(VT_I4, 0, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread locks and unlocks in pairs, 8000 pairs in all. An update lost between
            // threads would leave the count off zero.
            for (int k = 0; k < 2000; ++k) {
                SafeArrayLock(a.psa);
                SafeArrayUnlock(a.psa);
            }
        });
    // The threads use the array by reference, so they must end before the count is read and the
    // array destroyed.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0u, a.psa->cLocks);
}

TEST(SafeArrayCopy, IsDeep) {
    // Declared before the arrays so that it outlives them: they release their references to it
    // when the test ends.
    CountedObject object;
    SAFEARRAYBOUND bounds[] = {{2, 1}, {2, 0}};
    ScopedArray src(SafeArrayCreate(VT_VARIANT, 2, bounds));
    auto* items = static_cast<VARIANT*>(src.psa->pvData);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(u"first");
    // This reference goes to the source array and makes the count 2; the deep copy takes its own,
    // which gives the 3 expected below.
    object.AddRef();
    items[1].vt = VT_DISPATCH;
    items[1].pdispVal = &object;
    items[3].vt = VT_R8;
    items[3].dblVal = 2.5;
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(S_OK, SafeArrayCopy(src.psa, &raw));
    ScopedArray copy(raw);
    ASSERT_NE(src.psa, copy.psa);
    EXPECT_EQ(2u, SafeArrayGetDim(copy.psa));
    LONG lb = 0;
    SafeArrayGetLBound(copy.psa, 1, &lb);
    EXPECT_EQ(1, lb);
    VARTYPE vt = 0;
    SafeArrayGetVartype(copy.psa, &vt);
    EXPECT_EQ(VT_VARIANT, vt);
    auto* copied = static_cast<VARIANT*>(copy.psa->pvData);
    EXPECT_NE(items[0].bstrVal, copied[0].bstrVal);
    EXPECT_EQ(u"first", text(copied[0].bstrVal));
    EXPECT_EQ(3u, object.refs());
    EXPECT_EQ(2.5, copied[3].dblVal);
    // Element 2 was never written in the source, so it has to arrive empty.
    EXPECT_EQ(VT_EMPTY, copied[2].vt);
    EXPECT_EQ(0u, copy.psa->cLocks);

    // Starts out non-null so that it shows whether copying a null array resets the result.
    SAFEARRAY* none = src.psa;
    EXPECT_EQ(S_OK, SafeArrayCopy(nullptr, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_INVALIDARG, SafeArrayCopy(src.psa, nullptr));
}

TEST(SafeArrayCopyData, ReplacesTheTargetsElements) {
    // The target b has another lower bound but the same count and type, which is enough for the
    // copy. The others are refused: c has 3 elements instead of 2, and d has another element type.
    ScopedArray a(SafeArrayCreateVector(VT_BSTR, 0, 2)), b(SafeArrayCreateVector(VT_BSTR, 5, 2)),
        c(SafeArrayCreateVector(VT_BSTR, 0, 3)), d(SafeArrayCreateVector(VT_I2, 0, 2));
    LONG i = 0, k = 5;
    BSTR s = SysAllocString(u"new"), old = SysAllocString(u"old");
    SafeArrayPutElement(a.psa, &i, s);
    SafeArrayPutElement(b.psa, &k, old);
    ASSERT_EQ(S_OK, SafeArrayCopyData(a.psa, b.psa)); // "old" is freed
    EXPECT_EQ(u"new", text(static_cast<BSTR*>(b.psa->pvData)[0]));
    EXPECT_EQ(E_INVALIDARG, SafeArrayCopyData(a.psa, c.psa));
    EXPECT_EQ(E_INVALIDARG, SafeArrayCopyData(a.psa, d.psa));
    SysFreeString(s);
    SysFreeString(old);
}

TEST(SafeArrayDescriptor, CanBeBuiltStepByStep) {
    SAFEARRAY* psa = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAllocDescriptorEx(VT_BSTR, 1, &psa));
    // The bounds must be filled in before SafeArrayAllocData, which works out the size of the data
    // from them: here 2 elements from index 0.
    psa->rgsabound[0] = {2, 0};
    ASSERT_EQ(S_OK, SafeArrayAllocData(psa));
    LONG i = 1;
    BSTR s = SysAllocString(u"step");
    SafeArrayPutElement(psa, &i, s);
    SysFreeString(s);
    // Frees the string and the data but keeps the descriptor, which needs a call of its own.
    EXPECT_EQ(S_OK, SafeArrayDestroyData(psa));
    EXPECT_EQ(nullptr, psa->pvData);
    EXPECT_EQ(S_OK, SafeArrayDestroyDescriptor(psa));

    ASSERT_EQ(S_OK, SafeArrayAllocDescriptor(1, &psa));
    VARTYPE vt = 0;
    EXPECT_EQ(E_INVALIDARG, SafeArrayGetVartype(psa, &vt)); // no type was given
    // The string flag alone is enough to derive the element type.
    psa->fFeatures = FADF_BSTR;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(psa, &vt));
    EXPECT_EQ(VT_BSTR, vt);
    // Destroying a descriptor that never got data succeeds too.
    EXPECT_EQ(S_OK, SafeArrayDestroy(psa));
    EXPECT_EQ(E_INVALIDARG, SafeArrayAllocDescriptor(0, &psa));
}

TEST(SafeArrayDescriptor, CallerDataIsNotFreed) {
    LONG values[3] = {1, 2, 3};
    SAFEARRAY* psa = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAllocDescriptorEx(VT_I4, 1, &psa));
    psa->rgsabound[0] = {3, 0};
    psa->pvData = values;
    // Marks the data as memory that the array does not own; it is a local array here and must not
    // be freed.
    psa->fFeatures |= FADF_STATIC;
    LONG i = 2, out = 0;
    ASSERT_EQ(S_OK, SafeArrayGetElement(psa, &i, &out));
    EXPECT_EQ(3, out);
    ASSERT_EQ(S_OK, SafeArrayDestroyData(psa));
    EXPECT_EQ(values, psa->pvData);
    // The flag and the pointer are cleared together: without the flag, a pointer left in place
    // would make SafeArrayDestroy free the local array. This way just the descriptor goes.
    psa->fFeatures &= USHORT(~FADF_STATIC);
    psa->pvData = nullptr;
    EXPECT_EQ(S_OK, SafeArrayDestroy(psa));
}

} // namespace
