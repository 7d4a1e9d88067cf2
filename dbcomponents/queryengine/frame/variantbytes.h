// Byte arrays (VT_ARRAY|VT_UI1) to and from memory blocks, and to hexadecimal text.
#ifndef ZXQE_FRAME_VARIANTBYTES_H
#define ZXQE_FRAME_VARIANTBYTES_H

#include "win/oaidl.h"

#include <cstdint>

// Writes the digits of the value in the radix (2 to 36, any other counts as 10; letters in
// lower case) and a terminating zero; the buffer has room for 33 characters.
void UIntToWString(uint32_t value, char16_t* buffer, uint32_t radix) noexcept;

// Replaces a byte-array VARIANT (VariantIsByteArray: by value or nested) by the VT_BSTR of two
// hexadecimal digits per byte ("0aff"). Anything else: E_INVALIDARG, unchanged. No array: the
// VARIANT is cleared, S_OK. Out of memory: E_OUTOFMEMORY, unchanged.
HRESULT VariantBytesToHexString(VARIANT& value) noexcept;

// Hands out a malloc'ed copy of the bytes of a byte-array VARIANT (the caller frees it). Not a
// byte array: E_INVALIDARG; no array: E_OUTOFMEMORY; no memory: E_FAIL. When the array's data
// cannot be reached, that failure is returned with the (empty) buffer already handed out and
// *size 0.
HRESULT VariantCopyBytes(const VARIANT& value, BYTE** buffer, uint32_t* size) noexcept;

// A VT_ARRAY|VT_UI1 VARIANT (lower bound 0) holding a copy of the bytes; an empty array when
// size is 0. The result is initialised first (its old value is not cleared). No result:
// E_POINTER; no data with a size above 0: E_INVALIDARG.
HRESULT BufferToByteArrayVariant(const BYTE* data, uint32_t size, VARIANT* result) noexcept;

// The bytes of a byte array into a new malloc'ed block that replaces *buffer (the old block is
// freed). VT_EMPTY or VT_NULL: no block, size 0. An array of VT_UI1 without an array or
// elements: no block, size 0. Anything else: E_INVALIDARG (asserted), buffer and size untouched.
HRESULT ByteArrayVariantToBuffer(const VARIANT& value, BYTE** buffer, uint32_t* size) noexcept;

#endif
