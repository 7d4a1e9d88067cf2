// The session's three locales: the product locale (whose language the session's messages and
// property names use), the preferred view locale and the process locale; changes reach the
// driver instances of its connections, and the drivers tell whether data must be fetched again.
#include "qesession.h"

#include "bstrtext.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qelocalechangeresult.h"
#include "qelogging.h"

#include "nqlib/slocale.h"

#include <new>

namespace {

constexpr const char* kSourceFile = "QESession";
constexpr int32_t kLocaleLogLevel = 20;

enum : uint32_t { kProductLocaleCode = 0, kPreferredViewLocaleCode = 1, kProcessLocaleCode = 2 };

} // namespace

HRESULT CQESession::get_LanguageCode(BSTR* pLanguageCode) {
    if (!pLanguageCode)
        return raise(E_POINTER);
    try {
        return CopyToBstr(getLanguageId(), pLanguageCode);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQESession::put_LanguageCode(BSTR languageCode) {
    if (!languageCode)
        return raise(E_POINTER);
    // The driver instances keep their locales.
    productLocale = NQLib500::SLocale::LanguageIdToLCID(BstrView(languageCode));
    return S_OK;
}

HRESULT CQESession::get_ProductLocale(ULONG* pLocale) {
    if (!pLocale)
        return raise(E_POINTER);
    *pLocale = productLocale;
    return S_OK;
}

HRESULT CQESession::get_PreferredViewLocale(ULONG* pLocale) {
    if (!pLocale)
        return raise(E_POINTER);
    *pLocale = preferredViewLocale;
    return S_OK;
}

void CQESession::setDriverLocales(uint32_t code, LCID locale) {
    try {
        for (CQEConnection* connection : getConnections()) {
            if (DbDll* instance = connection->getDbDll())
                instance->setLocale(code, locale);
        }
    } catch (const std::bad_alloc&) {
        raise(E_OUTOFMEMORY);
    }
}

HRESULT CQESession::changeLocale(uint32_t code, LCID newLocale, IQELocaleChangeResult** ppResult) {
    static constexpr const char16_t* kLogLines[] = {u"Set Product View Locale: %d",
                                                    u"Set Preferred View Locale: %d",
                                                    u"Set Process Locale: %d"};
    LCID* const locales[] = {&productLocale, &preferredViewLocale, &processLocale};
    *locales[code] = newLocale;
    LogRuntimeInfoFormat(kSourceFile, __LINE__, kLogLines[code], kLocaleLogLevel, int(newLocale));
    setDriverLocales(code, newLocale);
    // What the drivers answer is asked only for a caller who wants it.
    if (!ppResult)
        return S_OK;
    *ppResult = nullptr;
    CQELocaleChangeResult* made = nullptr;
    const HRESULT hr = CQELocaleChangeResult::Create(&made, this, code);
    if (FAILED(hr))
        return hr;
    *ppResult = made;
    return S_OK;
}

HRESULT CQESession::set_ProductLocale(ULONG newLocale, IQELocaleChangeResult** ppResult) {
    return changeLocale(kProductLocaleCode, newLocale, ppResult);
}

HRESULT CQESession::set_PreferredViewLocale(ULONG newLocale, IQELocaleChangeResult** ppResult) {
    return changeLocale(kPreferredViewLocaleCode, newLocale, ppResult);
}

HRESULT CQESession::set_ProcessLocale(ULONG newLocale) {
    return changeLocale(kProcessLocaleCode, newLocale, nullptr);
}
