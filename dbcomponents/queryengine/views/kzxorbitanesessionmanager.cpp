/*
 * Obtains a report-server session on first demand, keeps it, and derives a logon token and a
 * metadata session from it. A session that was set is handed out as it is; otherwise a held token
 * is used, or else the user's logon information, with the interactive dialog as the further way in
 * client mode. The metadata getter goes through the session getter, so asking for metadata may log
 * on. The setters do not log on, so logon information has to be given before the first request if
 * that request is to use it.
 */
#include "kzxorbitanesessionmanager.h"

#include "bstrtext.h"
#include "logonoptionsconstant.h"
#include "qeassert.h"

#include "atl/comcritseclock.h"
#include "ikzxorbitanesdksession.h"
#include "ikzxorbitaneserver.h"
#include "win/comactivation.h"

#include <openssl/crypto.h>

namespace {

using Guard = CComCritSecLock<CComAutoCriticalSection>;

constexpr char16_t kDefaultAuthentication[] = u"secOrbitane";

// A BSTR of the text for the length of a call; wiped when it goes, as it may carry a secret.
struct CallText {
    // Copied by length, so the text needs no terminator; an empty text gives an empty BSTR, not a
    // null one.
    explicit CallText(std::u16string_view text)
        : bstr(SysAllocStringLen(text.data(), UINT(text.size()))) {}
    ~CallText() {
        // The wipe has to come before the free, and counts bytes, not characters, so that both
        // halves of each UTF-16 unit are cleared.
        if (bstr)
            OPENSSL_cleanse(bstr, SysStringByteLen(bstr));
        SysFreeString(bstr);
    }
    // A copy would hold the same BSTR and free it a second time.
    CallText(const CallText&) = delete;
    CallText& operator=(const CallText&) = delete;
    BSTR bstr;
};

template <class I>
HRESULT createByClassId(REFCLSID clsid, CComPtr<I>& made) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ZX_IID_OF(I),
                            reinterpret_cast<void**>(&made));
}

// The caller gets a counted reference beside the one the manager keeps; held must not be null.
HRESULT handOut(IUnknown* held, IUnknown** out) {
    *out = held;
    held->AddRef();
    return S_OK;
}

void copyText(BSTR from, NQLib500::SWCharString& to) {
    to.assign(BstrView(from));
}

} // namespace

CKZXOrbitaneSessionManager::CKZXOrbitaneSessionManager() = default;
CKZXOrbitaneSessionManager::~CKZXOrbitaneSessionManager() = default;

NQLib500::SWCharString CKZXOrbitaneSessionManager::authenticationType() const {
    return authentication.isEmpty() ? NQLib500::SWCharString(kDefaultAuthentication)
                                    : authentication;
}

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneSession(IUnknown* pSession) {
    const Guard guard(lock);
    // A metadata session belongs to the session it was made from, so it goes when the session
    // changes. The setter takes the lock again, which a critical section allows on the same
    // thread.
    put_MetaDataSession(nullptr);
    session = pSession;
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::get_OrbitaneSession(IUnknown** ppSession) {
    if (!ppSession)
        return E_POINTER;
    *ppSession = nullptr;
    const Guard guard(lock);
    if (session)
        return handOut(session, ppSession);

    CComPtr<IKZXOrbitaneServerSessionMgr> server;
    HRESULT hr = createByClassId(CLSID_KZXOrbitaneServerSessionMgr, server);
    if (FAILED(hr))
        return hr;
    CComPtr<IUnknown> made;
    // A token takes precedence over the logon information, and when its logon fails that failure
    // is returned: neither the password nor the dialog is tried after it.
    if (!token.isEmpty()) {
        const CallText logonToken(token.view());
        hr = server->LogonWithToken(logonToken.bstr, &made);
    } else if (!clientMode || SysStringLen(password.text) != 0) {
        const CallText user(userName.view());
        // Null when none was given, as the report server expects.
        const CallText secret(password.text ? password.view() : std::u16string_view());
        BSTR givenPassword = password.text ? secret.bstr : nullptr;
        const CallText serverText(serverName.view());
        const CallText type(authenticationType().view());
        CComPtr<IKZXOrbitaneLogonOptions> options;
        // Without an options object the logon still goes ahead, only without the client
        // identifier.
        if (FAILED(server->CreateLogonOptions(&options)) || !options) {
            hr = server->Logon(user.bstr, givenPassword, serverText.bstr, type.bstr, &made);
        } else {
            const CallText constant(LogonOptionsConstant().view());
            options->put_ClientIdentifier(constant.bstr);
            hr = server->LogonWithOptions(user.bstr, givenPassword, serverText.bstr, type.bstr,
                                          options, &made);
        }
        // In client mode the dialog gets its turn after a refused logon. Outside it
        // logonClientMode answers E_FAIL, which then becomes the result.
        if (FAILED(hr)) {
            made.Release();
            hr = logonClientMode(&made);
        }
    } else {
        // Reached in client mode with a null or empty password: the user is asked at once, without
        // a logon attempt first.
        hr = logonClientMode(&made);
    }
    // S_FALSE, a cancelled dialog, passes FAILED as a success and so needs its own test; nothing
    // is stored and the caller's pointer stays null.
    if (FAILED(hr) || hr == S_FALSE)
        return hr;
    // Catches a success that brought no session, as logonClientMode gives when the dialog object
    // cannot be made.
    if (!made) {
        QE_ASSERT(made != nullptr);
        return E_FAIL;
    }
    session = made;
    return handOut(session, ppSession);
}

HRESULT CKZXOrbitaneSessionManager::logonClientMode(IUnknown** ppSession) {
    if (!clientMode)
        return E_FAIL;
    CComPtr<IKZXOrbitaneInteractiveLogon> logon;
    if (FAILED(createByClassId(CLSID_KZXOrbitaneInteractiveLogon, logon)) || !logon) {
        QE_ASSERT(logon != nullptr);
        return S_OK;
    }
    if (!serverName.isEmpty()) {
        const CallText text(serverName.view());
        logon->put_ServerName(text.bstr);
    }
    if (!userName.isEmpty()) {
        const CallText text(userName.view());
        logon->put_UserName(text.bstr);
    }
    {
        const CallText type(authenticationType().view());
        logon->put_Authentication(type.bstr);
        const CallText constant(LogonOptionsConstant().view());
        logon->put_ClientIdentifier(constant.bstr);
    }
    LONG result = 0;
    const HRESULT ran = logon->Run(0, &result);
    QE_ASSERT(SUCCEEDED(ran));
    if (result == kOrbitaneLogonCancelled)
        return S_FALSE;
    CComPtr<IUnknown> given;
    const HRESULT hr = logon->get_Session(&given);
    if (FAILED(hr))
        return hr;
    // Only an object that answers the SDK session interface is handed on. Detach passes its
    // reference to the caller, so no AddRef is needed.
    CComPtr<IKZXOrbitaneSdkSession> sdkSession;
    if (given && SUCCEEDED(given->QueryInterface(IID_IKZXOrbitaneSdkSession,
                                                 reinterpret_cast<void**>(&sdkSession))) &&
        sdkSession) {
        if (!ppSession)
            return E_POINTER;
        *ppSession = sdkSession.Detach();
        return S_OK;
    }
    return hr;
}

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneToken(BSTR newToken) {
    const Guard guard(lock);
    copyText(newToken, token);
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::get_OrbitaneToken(BSTR* pToken) {
    const Guard guard(lock);
    // Does not log on by itself: with neither token nor session the text stays empty. A token read
    // from the session is kept, so later calls skip the query.
    if (token.isEmpty() && session) {
        CComPtr<IKZXOrbitaneSdkSession> sdkSession;
        if (FAILED(session->QueryInterface(IID_IKZXOrbitaneSdkSession,
                                           reinterpret_cast<void**>(&sdkSession))) ||
            !sdkSession) {
            QE_ASSERT(sdkSession != nullptr);
            return E_UNEXPECTED;
        }
        CComPtr<IKZXOrbitaneLogonTokenMgr> tokenMgr;
        sdkSession->get_LogonTokenMgr(&tokenMgr);
        if (tokenMgr) {
            SecretBstr given;
            tokenMgr->get_DefaultToken(&given.text);
            token.assign(given.view());
        }
    }
    if (!pToken)
        return E_POINTER;
    return CopyToBstr(token.view(), pToken);
}

HRESULT CKZXOrbitaneSessionManager::put_ClientMode(VARIANT_BOOL newClientMode) {
    const Guard guard(lock);
    // Only VARIANT_TRUE, which is -1, turns the mode on; a caller passing 1 leaves it off.
    clientMode = newClientMode == VARIANT_TRUE;
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::get_State(VARIANT_BOOL* pConnected) {
    if (!pConnected)
        return E_POINTER;
    const Guard guard(lock);
    *pConnected = session ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneLogonInfo(BSTR UserName, BSTR Password,
                                                          BSTR HNSName,
                                                          BSTR authenticationType) {
    const Guard guard(lock);
    copyText(UserName, userName);
    // A null Password leaves the text null, which get_OrbitaneSession passes on as null, while an
    // empty one is kept as an empty BSTR.
    password.clear();
    if (Password) {
        password.text = SysAllocStringLen(Password, SysStringLen(Password));
        if (!password.text)
            return E_OUTOFMEMORY;
    }
    copyText(HNSName, serverName);
    copyText(authenticationType, authentication);
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::put_MetaDataSession(IUnknown* pMetaDataSession) {
    const Guard guard(lock);
    metaDataSession = pMetaDataSession;
    return S_OK;
}

HRESULT CKZXOrbitaneSessionManager::get_MetaDataSession(IUnknown** ppMetaDataSession) {
    if (!ppMetaDataSession)
        return E_POINTER;
    *ppMetaDataSession = nullptr;
    const Guard guard(lock);
    if (metaDataSession)
        return handOut(metaDataSession, ppMetaDataSession);

    CComPtr<IUnknown> orbitaneSession;
    // Called with the lock held, which the same thread may enter again; no other thread can
    // therefore change the session before the metadata session made from it is stored.
    HRESULT hr = get_OrbitaneSession(&orbitaneSession);
    if (FAILED(hr))
        return hr;
    // A cancelled logon has no session to make one for.
    if (!orbitaneSession)
        return hr == S_OK ? E_FAIL : hr;
    CComPtr<IKZXOrbitaneSdkSession> sdkSession;
    orbitaneSession->QueryInterface(IID_IKZXOrbitaneSdkSession,
                                    reinterpret_cast<void**>(&sdkSession));
    CComPtr<IKZXMetaDataService> service;
    hr = createByClassId(CLSID_KZXMetaDataService, service);
    if (FAILED(hr))
        return hr;
    CComPtr<IUnknown> made;
    hr = service->GetMetaDataSession(sdkSession, &made);
    if (FAILED(hr))
        return hr;
    if (!made) {
        QE_ASSERT(made != nullptr);
        return E_FAIL;
    }
    metaDataSession = made;
    return handOut(metaDataSession, ppMetaDataSession);
}
