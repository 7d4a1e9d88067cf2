// Byte arrays in VARIANTs: copies to and from memory blocks, and hexadecimal text.
#include "variantbytes.h"

#include "qeassert.h"
#include "safearrayhelpers.h"
#include "variantaccessors.h"

#include "nqlib/swcharstringconv.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <cstdlib>
#include <cstring>

namespace {

// A BSTR's length is a 32-bit byte count.
constexpr uint64_t kMaxBstrCharacters = 0x7FFFFFFFu / sizeof(OLECHAR);

} // namespace

// In radix 2 a 32-bit value takes up to 32 digits, which together with the terminating zero fill
// the 33 characters the buffer must offer.
void UIntToWString(uint32_t value, char16_t* buffer, uint32_t radix) noexcept {
    const NQLib500::SWCharString digits = NQLib500::SWCharStringConv::fromUInt64(value, radix);
    std::memcpy(buffer, digits.data(), digits.length() * sizeof(char16_t));
    buffer[digits.length()] = u'\0';
}

HRESULT VariantBytesToHexString(VARIANT& value) noexcept {
    if (!VariantIsByteArray(value))
        return E_INVALIDARG;
    // Clearing a nested VARIANT drops only the address: the array it leads to stays its owner's.
    SAFEARRAY* array = VariantGetArray(value);
    if (!array)
        return VariantClear(&value);
    const int32_t count = SafeArrayGetCount(array);
    if (count < 0)
        return E_UNEXPECTED;
    // Checked in 64 bits, before the doubling is done in UINT: with two-byte characters the
    // largest count that passes is 536870911.
    if (uint64_t(count) * 2 > kMaxBstrCharacters)
        return E_OUTOFMEMORY;
    // Allocated before the VARIANT is touched, so running out of memory leaves it as it was. The
    // characters start out uninitialised; the loop below writes each of them, and
    // SysAllocStringLen has already set the terminating zero.
    BSTR text = SysAllocStringLen(nullptr, UINT(count) * 2);
    if (!text)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    // An empty array is not locked: data stays null, the loop does not run and the result is an
    // empty BSTR.
    HRESULT hr = count > 0 ? SafeArrayAccessData(array, &data) : S_OK;
    if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
    }
    const BYTE* bytes = static_cast<const BYTE*>(data);
    for (int32_t i = 0; i < count; ++i) {
        char16_t digits[33];
        UIntToWString(bytes[i], digits, 16);
        // A byte below 16 yields one digit, so the terminator sits at digits[1] and a zero goes in
        // front: 10 gives "a" and becomes "0a", while 255 gives "ff" and is copied as it is.
        const bool single = digits[1] == u'\0';
        text[2 * i] = single ? u'0' : digits[0];
        text[2 * i + 1] = single ? digits[0] : digits[1];
    }
    // The array has to be unlocked before VariantClear, which refuses to destroy a locked array.
    if (count > 0)
        SafeArrayUnaccessData(array);
    hr = VariantClear(&value);
    if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
    }
    // From here the VARIANT owns the text; until this point each failure path frees it.
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return S_OK;
}

HRESULT VariantCopyBytes(const VARIANT& value, BYTE** buffer, uint32_t* size) noexcept {
    if (!buffer || !size)
        return E_POINTER;
    if (!VariantIsArray(value) || VariantGetArrayType(value) != VT_UI1)
        return E_INVALIDARG;
    SAFEARRAY* array = VariantGetArray(value);
    if (!array)
        return E_OUTOFMEMORY;
    const int32_t count = SafeArrayGetCount(array);
    if (count < 0)
        return E_UNEXPECTED;
    // malloc(0) may return null, so an empty array asks for one byte. A null result then means
    // only that memory ran out, and the caller gets a block to free even for size 0.
    BYTE* copy = static_cast<BYTE*>(std::malloc(count > 0 ? size_t(count) : 1));
    if (!copy)
        return E_FAIL;
    *buffer = copy;
    *size = 0;
    if (count == 0)
        return S_OK;
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        return hr;
    std::memcpy(copy, data, size_t(count));
    SafeArrayUnaccessData(array);
    *size = uint32_t(count);
    return S_OK;
}

HRESULT BufferToByteArrayVariant(const BYTE* data, uint32_t size, VARIANT* result) noexcept {
    if (!result)
        return E_POINTER;
    // Done before the arguments are checked, so every later failure leaves the result as VT_EMPTY.
    VariantInit(result);
    QE_ASSERT(size == 0 || data != nullptr);
    if (size > 0 && !data)
        return E_INVALIDARG;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!array)
        return E_OUTOFMEMORY;
    if (size > 0) {
        void* target = nullptr;
        const HRESULT hr = SafeArrayAccessData(array, &target);
        if (FAILED(hr)) {
            // The result does not own the array yet, so it must be destroyed here.
            SafeArrayDestroy(array);
            return hr;
        }
        std::memcpy(target, data, size);
        SafeArrayUnaccessData(array);
    }
    result->vt = VT_ARRAY | VT_UI1;
    result->parray = array;
    return S_OK;
}

HRESULT ByteArrayVariantToBuffer(const VARIANT& value, BYTE** buffer, uint32_t* size) noexcept {
    if (!buffer || !size)
        return E_POINTER;
    const VARTYPE vt = VariantGetType(value);
    const bool byteArray = VariantIsArray(value) && VariantGetArrayType(value) == VT_UI1;
    QE_ASSERT(vt == VT_EMPTY || vt == VT_NULL || byteArray);
    if (vt != VT_EMPTY && vt != VT_NULL && !byteArray)
        return E_INVALIDARG;
    // The old block goes only after the type check, so a rejected VARIANT leaves it alone. *buffer
    // must therefore be null or come from malloc on entry. Any failure after this leaves a null
    // buffer and size 0.
    std::free(*buffer);
    *buffer = nullptr;
    *size = 0;
    SAFEARRAY* array = byteArray ? VariantGetArray(value) : nullptr;
    const int32_t count = array ? SafeArrayGetCount(array) : 0;
    // A negative count ends here as well, as success without a block, whereas VariantCopyBytes
    // reports it as E_UNEXPECTED.
    if (count < 1)
        return S_OK;
    BYTE* copy = static_cast<BYTE*>(std::malloc(size_t(count)));
    if (!copy)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
        std::free(copy);
        return hr;
    }
    std::memcpy(copy, data, size_t(count));
    SafeArrayUnaccessData(array);
    *buffer = copy;
    *size = uint32_t(count);
    return S_OK;
}
