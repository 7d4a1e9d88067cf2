// One-dimensional SAFEARRAYs: element count, value type, conversion to an array of VARIANT,
// walks with a callback, and arrays built from lists.
#include "safearrayhelpers.h"

#include "qeassert.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <limits>

namespace {

// Arrays inside arrays deeper than this are not searched (a chain of nested VARIANTs can lead
// back to an array that contains it).
constexpr int kMaxArrayDepth = 64;

// Empty and null elements say nothing about what an array holds, so the search goes past them:
// {VT_EMPTY, VT_NULL, VT_I4} answers VT_I4.
bool isConcrete(VARTYPE vt) noexcept {
    return vt != VT_VARIANT && vt != VT_EMPTY && vt != VT_NULL;
}

// Searches depth first. The public call starts at depth 0, so arrays down to depth 64 are opened;
// the call for depth 65 answers VT_VARIANT, which the level above takes as nothing found before it
// goes on to its next element.
VARTYPE valueTypeOf(SAFEARRAY* array, VARTYPE elementType, int depth) noexcept {
    if (depth > kMaxArrayDepth)
        return VT_VARIANT;
    for (SafeArrayIter it(array, elementType); !it.isAtEnd(); it.next()) {
        const VARIANT& element = *it.current();
        VARTYPE found;
        if (VariantIsArray(element)) {
            found = VariantGetArrayType(element);
            // An element of type VT_ARRAY|VT_I4 answers VT_I4 without being opened; only an array
            // type that names no concrete type needs a look at its elements.
            if (found == VT_VARIANT || found == VT_EMPTY)
                found = valueTypeOf(VariantGetArray(element), found, depth + 1);
        } else {
            found = VariantGetType(element);
        }
        if (isConcrete(found))
            return found;
    }
    return VT_VARIANT;
}

// Holds a SAFEARRAY's data accessed for a scope.
class AccessedData {
public:
    // A failed lock leaves data_ null, so as() gives null and the destructor unlocks nothing.
    // Users must test as() before they write.
    explicit AccessedData(SAFEARRAY* array) noexcept : array_(array) {
        if (FAILED(SafeArrayAccessData(array_, &data_)))
            data_ = nullptr;
    }
    // SafeArrayDestroy refuses a locked array, so this object has to go out of scope before the
    // array is destroyed; the builders below use an inner block for that.
    ~AccessedData() {
        if (data_)
            SafeArrayUnaccessData(array_);
    }
    AccessedData(const AccessedData&) = delete;
    AccessedData& operator=(const AccessedData&) = delete;

    template <class T>
    T* as() const noexcept {
        return static_cast<T*>(data_);
    }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

// Builds an array of VARIANT from the elements of a loadable, non-VARIANT array with at least
// one element.
HRESULT buildVariantArray(SAFEARRAY* source, VARTYPE elementType, int32_t count,
                          SAFEARRAY** result) noexcept {
    SAFEARRAY* target = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(count));
    if (!target)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    {
        AccessedData data(target);
        SafeArrayIter it(source, elementType);
        // The iterator reports 0 elements when it could not lock the source or the element sizes
        // differ; without this comparison the result would be an array of VT_EMPTY values reported
        // as success.
        if (!data.as<VARIANT>() || it.count() != count)
            hr = E_UNEXPECTED;
        for (int32_t i = 0; SUCCEEDED(hr) && !it.isAtEnd(); ++i, it.next()) {
            hr = it.loadResult();
            // The iterator clears its VARIANT when it moves on, so the target needs a copy with
            // its own string or reference.
            if (SUCCEEDED(hr))
                hr = VariantCopyInd(&data.as<VARIANT>()[i], it.current());
        }
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(target);
        return hr;
    }
    *result = target;
    return S_OK;
}

// Creates a vector of `vt` with one element per item and fills it with `store`(data, index);
// the first failure of `store` destroys the array.
template <class Store>
HRESULT makeVector(VARTYPE vt, size_t count, SAFEARRAY** result, Store store) noexcept {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (count == 0)
        return E_INVALIDARG;
    // Past this limit the cast to ULONG would drop the high bits: 4294967296 items would ask for 0
    // elements.
    if (count > std::numeric_limits<ULONG>::max())
        return E_OUTOFMEMORY;
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, ULONG(count));
    if (!array)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    {
        AccessedData data(array);
        if (!data.as<void>())
            hr = E_OUTOFMEMORY;
        // A store that fails writes nothing, so the slots from index i on are still zero and
        // destroying the array releases just what the earlier calls stored.
        for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i)
            hr = store(data, i);
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    *result = array;
    return S_OK;
}

} // namespace

int32_t SafeArrayGetCount(SAFEARRAY* array) noexcept {
    if (!array || SafeArrayGetDim(array) != 1)
        return -1;
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return -1;
    // Worked in 64 bits because the bounds may span more than a LONG: -2147483648 to 2147483647
    // gives 4294967296, which is then refused. Bounds 0 and -1 give 0, an empty array.
    const int64_t count = int64_t(upper) - int64_t(lower) + 1;
    if (count < 0 || count > std::numeric_limits<int32_t>::max())
        return -1;
    return int32_t(count);
}

VARTYPE SafeArrayGetValueType(SAFEARRAY* array, VARTYPE elementType) noexcept {
    return valueTypeOf(array, elementType, 0);
}

HRESULT SafeArrayCopyToVariantArray(SAFEARRAY* array, VARTYPE elementType,
                                    SAFEARRAY** result) noexcept {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!array)
        return E_POINTER;
    if (elementType == VT_VARIANT)
        return SafeArrayCopy(array, result);
    const int32_t count = SafeArrayGetCount(array);
    if (count < 0)
        return E_UNEXPECTED;
    // Tested before the element type, so an empty array of a type that does not load still
    // converts.
    if (count == 0) {
        *result = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        return *result ? S_OK : E_OUTOFMEMORY;
    }
    if (!SafeArrayElementIsLoadable(elementType)) {
        QE_ASSERT(SafeArrayElementIsLoadable(elementType));
        return E_UNEXPECTED;
    }
    return buildVariantArray(array, elementType, count, result);
}

HRESULT SafeArrayToVariantArray(SAFEARRAY*& array, VARTYPE elementType) noexcept {
    if (!array)
        return E_POINTER;
    const int32_t count = SafeArrayGetCount(array);
    // An empty array keeps its element type here, whereas SafeArrayCopyToVariantArray answers with
    // a new empty vector of VARIANT.
    if (elementType == VT_VARIANT || count <= 0)
        return S_OK;
    if (!SafeArrayElementIsLoadable(elementType)) {
        // Loading no element would turn every value into VT_EMPTY.
        QE_ASSERT(SafeArrayElementIsLoadable(elementType));
        return E_UNEXPECTED;
    }
    SAFEARRAY* converted = nullptr;
    // The replacement is complete before the original is destroyed, so a failed conversion leaves
    // the caller's array untouched.
    HRESULT hr = buildVariantArray(array, elementType, count, &converted);
    if (FAILED(hr))
        return hr;
    // An array that cannot be destroyed (locked by someone) stays in place.
    hr = SafeArrayDestroy(array);
    if (FAILED(hr)) {
        SafeArrayDestroy(converted);
        return hr;
    }
    array = converted;
    return S_OK;
}

HRESULT SafeArrayForEach(SAFEARRAY* array, VARTYPE elementType, SafeArrayElementCallback callback,
                         void* context, bool stopOnFailure) noexcept {
    if (!array || !callback)
        return E_POINTER;
    const int32_t count = SafeArrayGetCount(array);
    if (count < 0)
        return E_UNEXPECTED;
    if (count == 0)
        return S_OK;
    if (!SafeArrayElementIsLoadable(elementType)) {
        QE_ASSERT(SafeArrayElementIsLoadable(elementType));
        return E_UNEXPECTED;
    }
    SafeArrayIter it(array, elementType);
    // A mismatched element size or a failed lock would otherwise look like a successful walk over
    // an empty array.
    if (it.count() != count)
        return E_UNEXPECTED;
    for (; !it.isAtEnd(); it.next()) {
        // A failed load ends the walk whatever stopOnFailure says; that flag covers the callback's
        // result alone.
        if (FAILED(it.loadResult()))
            return it.loadResult();
        const HRESULT hr = callback(it.current(), context);
        if (FAILED(hr) && stopOnFailure)
            return hr;
    }
    return S_OK;
}

HRESULT MakeUnknownSafeArray(std::span<IUnknown* const> items, SAFEARRAY** result) noexcept {
    return makeVector(VT_UNKNOWN, items.size(), result,
                      [items](const AccessedData& data, size_t i) noexcept {
                          IUnknown* item = items[i];
                          // SafeArrayDestroy releases the VT_UNKNOWN elements, so the array needs
                          // its own reference; a null item is stored as null.
                          if (item)
                              item->AddRef();
                          data.as<IUnknown*>()[i] = item;
                          return S_OK;
                      });
}

HRESULT MakeStringSafeArray(std::span<const NQLib500::SWCharString> items,
                            SAFEARRAY** result) noexcept {
    return makeVector(VT_BSTR, items.size(), result,
                      [items](const AccessedData& data, size_t i) noexcept -> HRESULT {
                          const NQLib500::SWCharString& text = items[i];
                          // The length is passed, so null characters inside the text survive. An
                          // empty text becomes a BSTR of length 0, which leaves null to mean out
                          // of memory.
                          BSTR copy = SysAllocStringLen(text.data(), UINT(text.length()));
                          if (!copy)
                              return E_OUTOFMEMORY;
                          data.as<BSTR>()[i] = copy;
                          return S_OK;
                      });
}
