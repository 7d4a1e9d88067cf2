// Helpers for the tests of the engine's value helpers: the typed VARIANT builders of the
// platform tests, the engine's wrappings (nested VARIANTs, references) and one-dimensional
// SAFEARRAYs built from lists.
#ifndef ZX_TESTS_FRAME_VALUETESTING_H
#define ZX_TESTS_FRAME_VALUETESTING_H

#include "../../../platform/oleauttest.h"

#include "win/safearray.h"
#include "win/variant.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace valtest {

using namespace oatest;
using oatest::describe;

/// The value as describe() gives it for the VARIANT it makes.
inline std::string describe(const Val& value) {
    ScopedVariant v(value);
    return describe(v.v);
}

/// The engine's nested form: a VARIANT of type VT_VARIANT holding the address of another.
inline VARIANT nested(VARIANT* target) {
    VARIANT v{};
    v.vt = VT_VARIANT;
    v.pvarVal = target;
    return v;
}

/// A by-reference VARIANT of the target's type pointing at the target's value.
inline VARIANT byReference(VARIANT& target) {
    VARIANT v{};
    v.vt = VARTYPE(target.vt | VT_BYREF);
    v.byref = (target.vt & VT_ARRAY)    ? static_cast<void*>(&target.parray)
              : target.vt == VT_DECIMAL ? static_cast<void*>(&target.decVal)
                                        : static_cast<void*>(&target.llVal);
    return v;
}

/// Owns a SAFEARRAY for a test.
struct ScopedArray {
    SAFEARRAY* array = nullptr;
    explicit ScopedArray(SAFEARRAY* a = nullptr) : array(a) {}
    ~ScopedArray() { SafeArrayDestroy(array); }
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
    /// Hands the array over (to a VARIANT).
    SAFEARRAY* release() {
        SAFEARRAY* a = array;
        array = nullptr;
        return a;
    }
};

/// A vector of `vt` (lower bound `lower`) holding the values, stored as SafeArrayPutElement
/// takes them: a BSTR for VT_BSTR, a VARIANT* for VT_VARIANT, the value for the rest.
inline SAFEARRAY* makeArray(VARTYPE vt, std::initializer_list<Val> values, LONG lower = 0) {
    SAFEARRAY* array = SafeArrayCreateVector(vt, lower, ULONG(values.size()));
    LONG index = lower;
    for (const Val& value : values) {
        VARIANT v = value.make();
        void* element = &v.llVal;
        if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH)
            element = v.byref;
        else if (vt == VT_VARIANT)
            element = &v;
        else if (vt == VT_DECIMAL)
            element = &v.decVal;
        SafeArrayPutElement(array, &index, element);
        VariantClear(&v);
        ++index;
    }
    return array;
}

/// A VARIANT owning a new array of the values.
inline VARIANT arrayVariant(VARTYPE vt, std::initializer_list<Val> values) {
    VARIANT v{};
    v.vt = VARTYPE(VT_ARRAY | vt);
    v.parray = makeArray(vt, values);
    return v;
}

/// The elements of an array of VARIANT as descriptions ("VT=3 1").
inline std::vector<std::string> describeElements(SAFEARRAY* array) {
    std::vector<std::string> out;
    VARIANT* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data))))
        return out;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
        out.push_back(describe(data[i]));
    SafeArrayUnaccessData(array);
    return out;
}

} // namespace valtest

#endif
