// The SAFEARRAY iterator and the loading of an element into a VARIANT.
#include "safearrayiter.h"

#include "qeassert.h"
#include "safearrayhelpers.h"

#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <cstring>

namespace {

// The bytes an element of the type occupies; 0 for types that do not load.
size_t loadableElementSize(VARTYPE elementType) noexcept {
    switch (elementType) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return 8;
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Loads one element of a type other than VT_VARIANT into an empty VARIANT.
HRESULT loadElement(const BYTE* element, VARTYPE elementType, VARIANT& out) noexcept {
    switch (elementType) {
    case VT_BSTR: {
        BSTR text = nullptr;
        std::memcpy(&text, element, sizeof text);
        out.bstrVal = nullptr;
        if (text && !(out.bstrVal = SysAllocStringLen(text, SysStringLen(text))))
            return E_OUTOFMEMORY;
        break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        std::memcpy(&out.punkVal, element, sizeof out.punkVal);
        if (out.punkVal)
            out.punkVal->AddRef();
        break;
    case VT_DECIMAL:
        std::memcpy(&out.decVal, element, sizeof(DECIMAL));
        break;
    default:
        out.llVal = 0;
        std::memcpy(&out.llVal, element, loadableElementSize(elementType));
        break;
    }
    out.vt = elementType; // after the decimal, whose first word is the type's place
    return S_OK;
}

} // namespace

bool SafeArrayElementIsLoadable(VARTYPE elementType) noexcept {
    return loadableElementSize(elementType) != 0;
}

SafeArrayIter::SafeArrayIter(SAFEARRAY* array, VARTYPE elementType) noexcept
    : array_(array), elementType_(elementType), current_(&own_) {
    VariantInit(&own_);
    if (!array_)
        return;
    const int32_t count = SafeArrayGetCount(array_);
    QE_ASSERT(count >= 0);
    if (count <= 0)
        return;
    // The stride is the array's own element size; a caller's type that does not match it would
    // read beyond the elements.
    const size_t size = loadableElementSize(elementType_);
    QE_ASSERT(size == 0 || size == SafeArrayGetElemsize(array_));
    if (size != 0 && size != SafeArrayGetElemsize(array_))
        return;
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array_, &data);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr) || !data)
        return;
    data_ = static_cast<BYTE*>(data);
    count_ = count;
    load();
}

SafeArrayIter::~SafeArrayIter() {
    if (data_)
        SafeArrayUnaccessData(array_);
    VariantClear(&own_);
}

void SafeArrayIter::next() noexcept {
    QE_ASSERT(!isAtEnd());
    if (isAtEnd())
        return;
    ++index_;
    if (!isAtEnd())
        load();
}

HRESULT SafeArrayIter::load() noexcept {
    VariantClear(&own_);
    current_ = &own_;
    if (!data_ || index_ < 0 || index_ >= count_) {
        loadResult_ = E_INVALIDARG;
    } else if (elementType_ == VT_VARIANT) {
        current_ = reinterpret_cast<VARIANT*>(data_ + size_t(index_) * sizeof(VARIANT));
        loadResult_ = S_OK;
    } else if (!SafeArrayElementIsLoadable(elementType_)) {
        QE_ASSERT(FALSE);
        loadResult_ = E_UNEXPECTED;
    } else {
        const BYTE* element = data_ + size_t(index_) * SafeArrayGetElemsize(array_);
        loadResult_ = loadElement(element, elementType_, own_);
    }
    return loadResult_;
}
