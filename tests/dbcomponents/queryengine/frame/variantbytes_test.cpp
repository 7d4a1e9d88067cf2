// Byte arrays to and from memory blocks and hexadecimal text.
#include "variantbytes.h"

#include "valuetesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace valtest;

// Copies the elements, so the result stays valid after the array is destroyed. Needs an existing
// one-dimensional array, since neither a null pointer nor a failed access is checked. The access
// locks the array and must be ended here, because a locked array cannot be destroyed by the
// VariantClear that follows in the tests.
std::vector<BYTE> bytesOf(SAFEARRAY* array) {
    BYTE* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    std::vector<BYTE> bytes(data, data + array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    return bytes;
}

TEST(VariantBytes, UIntToWStringInAnyRadix) {
    const struct {
        uint32_t value;
        uint32_t radix;
        std::u16string expected;
    } cases[] = {
        {0, 10, u"0"},
        {255, 16, u"ff"},
        {10, 16, u"a"},
        {5, 2, u"101"},
        {35, 36, u"z"},
        {4294967295u, 10, u"4294967295"},
        {4294967295u, 2, std::u16string(32, u'1')},
        {12, 1, u"12"}, // radix 1 counts as 10
    };
    for (const auto& c : cases) {
        // The longest result is 4294967295 in radix 2: 32 digits and the terminating null make 33.
        char16_t buffer[33];
        UIntToWString(c.value, buffer, c.radix);
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.value << " radix " << c.radix;
    }
}

// The conversion replaces the array in the VARIANT by its text, two lower-case digits for each
// byte. The leading zero is kept, so 0x0A becomes "0a" and the text length is always twice the
// byte count.
TEST(VariantBytes, HexStringOfTheBytes) {
    VARIANT bytes = arrayVariant(VT_UI1, {UI1(0x0A), UI1(0xFF), UI1(0x00)});
    ASSERT_EQ(VariantBytesToHexString(bytes), S_OK);
    EXPECT_EQ(bytes.vt, VT_BSTR);
    EXPECT_EQ(text(bytes.bstrVal), u"0aff00");
    VariantClear(&bytes);

    // Through a nested VARIANT the text replaces the address; the array stays its owner's.
    VARIANT owner = arrayVariant(VT_UI1, {UI1(0x10)});
    VARIANT throughNested = nested(&owner);
    ASSERT_EQ(VariantBytesToHexString(throughNested), S_OK);
    EXPECT_EQ(text(throughNested.bstrVal), u"10");
    EXPECT_EQ(owner.vt, VT_ARRAY | VT_UI1);
    // The array can still be queried, so the conversion did not destroy what it reached through
    // the nested address. Both VARIANTs now own something and each needs its own VariantClear.
    EXPECT_EQ(SafeArrayGetDim(owner.parray), 1u);
    VariantClear(&throughNested);
    VariantClear(&owner);

    // An array without elements becomes an empty text, whereas a missing array, tested next,
    // succeeds with VT_EMPTY.
    VARIANT empty = arrayVariant(VT_UI1, {});
    ASSERT_EQ(VariantBytesToHexString(empty), S_OK);
    EXPECT_EQ(empty.vt, VT_BSTR);
    EXPECT_EQ(text(empty.bstrVal), u"");
    VariantClear(&empty);

    VARIANT none{};
    none.vt = VT_ARRAY | VT_UI1;
    EXPECT_EQ(VariantBytesToHexString(none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);

    // Only a byte array by value: anything else stays as it is.
    ScopedVariant word(Str(u"0a"));
    VARIANT numbers = arrayVariant(VT_I4, {I4(1)});
    VARIANT reference = byReference(numbers);
    for (VARIANT* v : {&word.v, &numbers, &reference}) {
        // A copy of the raw bytes, so that any write to the VARIANT shows, even one that leaves
        // type and value alone.
        const VARIANT before = *v;
        EXPECT_EQ(VariantBytesToHexString(*v), E_INVALIDARG);
        EXPECT_EQ(std::memcmp(&before, v, sizeof before), 0);
    }
    VariantClear(&numbers);
}

// Unlike the conversion to hexadecimal text, copying accepts a byte array by reference.
TEST(VariantBytes, CopyBytes) {
    VARIANT bytes = arrayVariant(VT_UI1, {UI1(1), UI1(2), UI1(3)});
    VARIANT reference = byReference(bytes);
    for (const VARIANT* v : {&bytes, &reference}) {
        BYTE* buffer = nullptr;
        // Starts at a wrong value to prove that the size is written.
        uint32_t size = 99;
        ASSERT_EQ(VariantCopyBytes(*v, &buffer, &size), S_OK);
        EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), (std::vector<BYTE>{1, 2, 3}));
        // The block comes from malloc and belongs to the caller, who must release it with free and
        // not with delete.
        std::free(buffer);
    }
    VariantClear(&bytes);

    BYTE* buffer = nullptr;
    uint32_t size = 0;
    VARIANT none{};
    none.vt = VT_ARRAY | VT_UI1;
    // A missing array is reported as E_OUTOFMEMORY, not as an invalid argument, and no empty block
    // is handed out.
    EXPECT_EQ(VariantCopyBytes(none, &buffer, &size), E_OUTOFMEMORY);
    ScopedVariant number(I4(1));
    EXPECT_EQ(VariantCopyBytes(number.v, &buffer, &size), E_INVALIDARG);
    VARIANT numbers = arrayVariant(VT_I4, {I4(1)});
    EXPECT_EQ(VariantCopyBytes(numbers, &buffer, &size), E_INVALIDARG);
    EXPECT_EQ(buffer, nullptr);
    VariantClear(&numbers);
}

TEST(VariantBytes, BufferToByteArray) {
    const BYTE data[] = {9, 8, 7};
    // Left uninitialized on purpose of the call: the function has to treat it as pure output and
    // must not clear what it finds there.
    VARIANT result;
    ASSERT_EQ(BufferToByteArrayVariant(data, 3, &result), S_OK);
    EXPECT_EQ(result.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(bytesOf(result.parray), (std::vector<BYTE>{9, 8, 7}));
    // Starts at -1, so the 0 checked below must have been written by the call.
    LONG lower = -1;
    SafeArrayGetLBound(result.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    VariantClear(&result);

    // A null pointer is fine as long as the size is 0, and still gives a real array without
    // elements.
    ASSERT_EQ(BufferToByteArrayVariant(nullptr, 0, &result), S_OK);
    EXPECT_EQ(result.vt, VT_ARRAY | VT_UI1);
    EXPECT_TRUE(bytesOf(result.parray).empty());
    VariantClear(&result);

    EXPECT_EQ(BufferToByteArrayVariant(data, 3, nullptr), E_POINTER);
    // No data for a size above 0 is refused rather than read.
    EXPECT_EQ(BufferToByteArrayVariant(nullptr, 3, &result), E_INVALIDARG);
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST(VariantBytes, ByteArrayToBuffer) {
    VARIANT bytes = arrayVariant(VT_UI1, {UI1(4), UI1(5)});
    VARIANT throughNested = nested(&bytes);
    BYTE* buffer = static_cast<BYTE*>(std::malloc(16)); // the old block is freed
    uint32_t size = 16;
    ASSERT_EQ(ByteArrayVariantToBuffer(throughNested, &buffer, &size), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), (std::vector<BYTE>{4, 5}));
    VariantClear(&bytes);

    VARIANT empty = arrayVariant(VT_UI1, {});
    VARIANT none{};
    none.vt = VT_ARRAY | VT_UI1;
    ScopedVariant null(Null());
    ScopedVariant nothing;
    // The four ways of having no bytes: an array without elements, a null array, VT_NULL and
    // VT_EMPTY. All succeed and reset the buffer to null and the size to 0.
    for (const VARIANT* v : {&empty, &none, &null.v, &nothing.v}) {
        ASSERT_EQ(ByteArrayVariantToBuffer(*v, &buffer, &size), S_OK);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
        // Gives the next round an old block to replace. The block of the last round stays for the
        // failing call below.
        buffer = static_cast<BYTE*>(std::malloc(1));
        size = 1;
    }
    VariantClear(&empty);

    ScopedVariant number(I4(1));
    // On failure the caller's block and size stay untouched, so the block is still the caller's to
    // free. Success, in contrast, frees the old block.
    EXPECT_EQ(ByteArrayVariantToBuffer(number.v, &buffer, &size), E_INVALIDARG);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(size, 1u);
    std::free(buffer);
}

} // namespace
