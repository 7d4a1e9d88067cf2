// The session's password map: the hidden values of its password properties.
#include "qesession.h"

#include "win/oleauto.h"

HRESULT CQESession::setPasswordPropertyValue(IQEProperty* property, VARIANT* value) noexcept {
    if (!property || !value)
        return raise(E_POINTER);
    try {
        const std::lock_guard<std::mutex> guard(passwordsLock);
        // The map keeps the pointer and not a copy, so the VARIANT must live until its entry is
        // removed or replaced. A second call for the same property replaces the first.
        passwordValues[property] = value;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQESession::getPasswordPropertyValue(IQEProperty* property, VARIANT* value) noexcept {
    if (!property || !value)
        return raise(E_POINTER);
    HRESULT hr;
    {
        const std::lock_guard<std::mutex> guard(passwordsLock);
        const auto found = passwordValues.find(property);
        if (found == passwordValues.end() || !found->second) {
            hr = E_FAIL;
        } else {
            // Overwrites the target without freeing what it held, so the caller must pass a
            // VARIANT that owns nothing. The copy is made under the lock, so the entry cannot be
            // removed meanwhile.
            VariantInit(value);
            hr = VariantCopy(value, found->second);
            if (FAILED(hr)) {
                // A failed copy leaves an error value carrying the code, so the caller never reads
                // a half-made one.
                value->vt = VT_ERROR;
                value->scode = hr;
            }
        }
    }
    return FAILED(hr) ? raise(hr) : S_OK;
}

// Removing a property that has no entry does nothing.
void CQESession::removePasswordPropertyValue(IQEProperty* property) noexcept {
    const std::lock_guard<std::mutex> guard(passwordsLock);
    passwordValues.erase(property);
}
