/*
 * Builds single error entries and hands out their values through COM getters. Both factories go
 * through createEntry, which makes the object and runs a lambda that calls init; they differ in
 * where the HRESULT and the native code come from. No member is written after init.
 */
#include "qeerror.h"

#include "qeresultmaps.h"

#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;

namespace {

HRESULT createEntry(CQEError** ppError, auto&& initialise) noexcept {
    if (!ppError)
        return E_POINTER;
    *ppError = nullptr;
    CComObject<CQEError>* entry = nullptr;
    HRESULT hr = CComObject<CQEError>::CreateInstance(&entry);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves the count at 0. Taking the reference before the strings are copied
    // lets the Release below destroy a half-filled entry when memory runs out.
    entry->AddRef();
    try {
        initialise(*entry);
    } catch (const std::bad_alloc&) {
        entry->Release();
        return E_OUTOFMEMORY;
    }
    *ppError = entry;
    return S_OK;
}

} // namespace

void CQEError::init(CQESession* session, const char* file, int32_t line, HRESULT hr,
                    const SWCharString& message, int32_t native) {
    // The string copies below may throw std::bad_alloc, which createEntry catches; init must
    // therefore run only inside it, as its callers are noexcept.
    attachSession(session);
    errorCode = hr;
    errorMessage = message;
    sourceFile = file ? SWCharString::fromUtf8(file) : SWCharString();
    sourceLine = line;
    nativeError = native;
}

HRESULT CQEError::Create(CQEError** ppError, CQESession* session, const char* file, int32_t line,
                         HRESULT hr, const SWCharString& message, bool mark) noexcept {
    return createEntry(ppError, [&](CQEError& entry) {
        entry.init(session, file, line, hr, message, mark ? kMarkedNativeError : 0);
    });
}

HRESULT CQEError::CreateFromDbError(CQEError** ppError, CQESession* session, const char* file,
                                    int32_t line, DbResult driverResult,
                                    const SWCharString& message, int32_t native) noexcept {
    return createEntry(ppError, [&](CQEError& entry) {
        entry.init(session, file, line, DbErrToHResult(driverResult), message, native);
    });
}

HRESULT CQEError::get_ErrorCode(HRESULT* pErrorCode) {
    // The stored failure goes to the out parameter and the call itself succeeds. A null pointer
    // gives a bare E_POINTER, without raising a new error.
    if (!pErrorCode)
        return E_POINTER;
    *pErrorCode = errorCode;
    return S_OK;
}

HRESULT CQEError::get_ErrorMessage(BSTR* pErrorMessage) {
    if (!pErrorMessage)
        return E_POINTER;
    *pErrorMessage = SysAllocStringLen(errorMessage.data(), UINT(errorMessage.length()));
    return *pErrorMessage ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQEError::get_NativeError(LONG* pNativeError) {
    if (!pNativeError)
        return E_POINTER;
    *pNativeError = nativeError;
    return S_OK;
}
