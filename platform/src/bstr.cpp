/*
 * Allocates, resizes and frees BSTRs, all through one block layout built by allocBytes, and offers
 * the task allocator on the same C heap. A BSTR points inside its block, so it must go back
 * through SysFreeString, never through CoTaskMemFree.
 */
#include "bstrlayout.h"
#include "win/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using zx::oa::kBstrPrefix;

// The block holds the 4-byte length, the characters and a 2-byte terminator; the BSTR points
// just past the length. The block is 8-aligned so that the characters are 4-aligned.
constexpr size_t kPrefix = kBstrPrefix;

BSTR allocBytes(const void* bytes, size_t byteLength) {
    // Keeps the length within the 32-bit prefix; SysAllocStringLen can ask for nearly twice that
    // range.
    if (byteLength > 0xFFFFFFF0u)
        return nullptr;
    // The extra byte serves odd lengths: after 3 data bytes the zeros fill bytes 3 to 5, so the
    // character at bytes 4 and 5 is zero.
    auto* block = static_cast<char*>(std::malloc(kPrefix + byteLength + sizeof(OLECHAR) + 1));
    if (!block)
        return nullptr;
    uint32_t len32 = uint32_t(byteLength);
    std::memcpy(block, &len32, kPrefix);
    char* text = block + kPrefix;
    // Null data asks for a zeroed string of the given length, to be filled in by the caller.
    if (bytes)
        std::memcpy(text, bytes, byteLength);
    else
        std::memset(text, 0, byteLength);
    // Terminator: a zero character after the data, also for odd byte lengths.
    std::memset(text + byteLength, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

} // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return allocBytes(text, std::char_traits<OLECHAR>::length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return allocBytes(text, size_t(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) {
    return allocBytes(bytes, length);
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (!target)
        return FALSE;
    // The new string is made before the old one is freed, since text may point into *target; on
    // failure *target stays valid.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target)
        return FALSE;
    if (!text) {
        SysFreeString(*target);
        *target = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(target, text, UINT(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text) {
    return zx::oa::bstrByteLength(text);
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

LPVOID CoTaskMemAlloc(SIZE_T size) {
    // A size of zero still yields a block, so null means only that memory ran out.
    return std::malloc(size ? size : 1);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(LPVOID block) {
    std::free(block);
}

} // extern "C"
