#include "qeerrors.h"

#include "qeassert.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_records.h"

#include <new>

using NQLib500::SWCharString;

namespace {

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
    errors = created;
    errors->attachSession(session);
    errors->setReadOnly(true);
    return S_OK;
}

HRESULT emptyBstr(BSTR* out) noexcept {
    if (!out)
        return E_POINTER;
    *out = SysAllocString(u"");
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT CQEErrors::appendEntry(CQEError* entry) noexcept {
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
        if (!chain) {
            CQEError* entry = nullptr;
            result = CQEError::CreateFromDbError(&entry, session, sourceFile, sourceLine,
                                                 driverResult, SWCharString(), 0);
            if (SUCCEEDED(result))
                result = errors->appendEntry(entry);
        } else {
            errors->description = SWCharString(chain->message);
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

HRESULT CQEErrors::describeSchema(SWCharString& tableName, std::vector<SWCharString>& fieldNames,
                                  std::vector<QEValueTypeEnum>& fieldTypes) {
    tableName = u"QEErrors";
    fieldNames = {u"ErrorCode", u"ErrorMessage", u"NativeError"};
    fieldTypes = {QEInt32sValue, QEStringValue, QEInt32sValue};
    return S_OK;
}

HRESULT CQEErrors::getRowValue(IQEError* element, uint32_t column, uint32_t rowNForObject,
                               VARIANT* value) {
    if (!element)
        return E_POINTER;
    QE_ASSERT(rowNForObject == 0);
    switch (column) {
    case 1: {
        HRESULT code = S_OK;
        if (SUCCEEDED(element->get_ErrorCode(&code))) {
            value->vt = VT_I4;
            value->lVal = code;
        }
        return S_OK;
    }
    case 2: {
        BSTR message = nullptr;
        if (SUCCEEDED(element->get_ErrorMessage(&message))) {
            value->vt = VT_BSTR;
            value->bstrVal = message;
        }
        return S_OK;
    }
    case 3: {
        LONG nativeError = 0;
        if (SUCCEEDED(element->get_NativeError(&nativeError))) {
            value->vt = VT_I4;
            value->lVal = nativeError;
        }
        return S_OK;
    }
    default:
        QE_ASSERT(false);
        return S_OK;
    }
}
