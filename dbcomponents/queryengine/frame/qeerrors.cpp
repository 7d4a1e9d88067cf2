/*
 * Builds the error collection of a failure and answers IErrorInfo calls from it. Both factories
 * start with createEmpty, set the description, add entries through appendEntry and hand the result
 * over only when everything worked. Until then a CComPtr owns the collection, so an early return
 * destroys it and the caller's pointer stays null.
 */
#include "qeerrors.h"

#include "qeschemacells.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_records.h"

#include <new>

using NQLib500::SWCharString;
using namespace zx::qe;

namespace {

using E = IQEError;

// The cells read through the same getters that clients call, so the schema shows the values the
// interface gives.
constexpr QESchemaColumn<E> kColumns[] = {
    {u"ErrorCode", QEInt32sValue, IntCell<E, &E::get_ErrorCode>},
    {u"ErrorMessage", QEStringValue, TextOrEmptyCell<E, &E::get_ErrorMessage>},
    {u"NativeError", QEInt32sValue, IntCell<E, &E::get_NativeError>},
};

// A new, empty, read-only collection attached to the session, with one reference.
HRESULT createEmpty(CQEErrors** ppErrors, CComPtr<CComObject<CQEErrors>>& errors,
                    CQESession* session) noexcept {
    if (!ppErrors)
        return E_POINTER;
    *ppErrors = nullptr;
    CComObject<CQEErrors>* created = nullptr;
    const HRESULT hr = CComObject<CQEErrors>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves the count at 0; this assignment takes the first reference, which
    // Detach later passes to the caller.
    errors = created;
    errors->attachSession(session);
    // Set before any entry is added, so the factories depend on append working on a read-only
    // collection.
    errors->setReadOnly(true);
    return S_OK;
}

HRESULT emptyBstr(BSTR* out) noexcept {
    // Callers get an allocated zero-length string, not a null BSTR, and must free it.
    if (!out)
        return E_POINTER;
    *out = SysAllocString(u"");
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// A null entry gives E_POINTER without error information.
const QESchemaTable<IQEError> kQEErrorsTable = {"QEErrors.cpp", u"QEErrors", kColumns,
                                                nullptr,        nullptr,     false};

HRESULT CQEErrors::appendEntry(CQEError* entry) noexcept {
    // Uses up the caller's reference whether or not append succeeds, so the entry survives only by
    // a reference that append takes. The cast picks one COM base, as Release is inherited through
    // more than one interface.
    const HRESULT hr = append(entry);
    static_cast<IQEError*>(entry)->Release();
    return hr;
}

HRESULT CQEErrors::Create(CQEErrors** ppErrors, CQESession* session, const char* sourceFile,
                          int32_t sourceLine, HRESULT hr, const SWCharString& message,
                          bool mark) noexcept {
    CComPtr<CComObject<CQEErrors>> errors;
    HRESULT result = createEmpty(ppErrors, errors, session);
    if (FAILED(result))
        return result;
    try {
        errors->description = message;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // S_OK gives a collection with a description and no entries; other codes give one entry.
    if (hr != S_OK) {
        CQEError* entry = nullptr;
        result = CQEError::Create(&entry, session, sourceFile, sourceLine, hr, message, mark);
        if (SUCCEEDED(result))
            result = errors->appendEntry(entry);
        if (FAILED(result))
            return result;
    }
    *ppErrors = errors.Detach();
    return S_OK;
}

HRESULT CQEErrors::CreateFromDbError(CQEErrors** ppErrors, CQESession* session,
                                     const char* sourceFile, int32_t sourceLine,
                                     DbResult driverResult, const DbErrorInfo* chain) noexcept {
    CComPtr<CComObject<CQEErrors>> errors;
    HRESULT result = createEmpty(ppErrors, errors, session);
    if (FAILED(result))
        return result;
    try {
        // Without a chain, driverResult supplies the single entry's code. With one, each record
        // supplies its own code, message and native error, and driverResult is not used: three
        // records give three entries.
        if (!chain) {
            CQEError* entry = nullptr;
            result = CQEError::CreateFromDbError(&entry, session, sourceFile, sourceLine,
                                                 driverResult, SWCharString(), 0);
            if (SUCCEEDED(result))
                result = errors->appendEntry(entry);
        } else {
            errors->description = SWCharString(chain->message);
            // Stops at the first entry that cannot be made or added. The whole collection is then
            // dropped, so callers never see a partial chain.
            for (const DbErrorInfo* record = chain; record && SUCCEEDED(result);
                 record = record->next) {
                CQEError* entry = nullptr;
                result = CQEError::CreateFromDbError(
                    &entry, session, sourceFile, sourceLine, record->errorCode,
                    SWCharString(record->message), int32_t(record->nativeError));
                if (SUCCEEDED(result))
                    result = errors->appendEntry(entry);
            }
        }
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    if (FAILED(result))
        return result;
    *ppErrors = errors.Detach();
    return S_OK;
}

HRESULT CQEErrors::GetGUID(GUID* pGUID) {
    if (!pGUID)
        return E_POINTER;
    *pGUID = GUID{};
    return S_OK;
}

HRESULT CQEErrors::GetSource(BSTR* pBstrSource) {
    return emptyBstr(pBstrSource);
}

HRESULT CQEErrors::GetDescription(BSTR* pBstrDescription) {
    if (!pBstrDescription)
        return E_POINTER;
    *pBstrDescription = SysAllocStringLen(description.data(), UINT(description.length()));
    return *pBstrDescription ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQEErrors::GetHelpFile(BSTR* pBstrHelpFile) {
    return emptyBstr(pBstrHelpFile);
}

HRESULT CQEErrors::GetHelpContext(DWORD* pdwHelpContext) {
    if (!pdwHelpContext)
        return E_POINTER;
    *pdwHelpContext = 0;
    return S_OK;
}
