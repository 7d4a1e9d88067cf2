/*
 * Sets up and tears down a session, keeps its last errors, and creates the objects that belong to
 * it. Its constructor and FinalConstruct prepare it; its destructor detaches the anchor and
 * dependents before releasing what the session owns. Shared pointers are swapped or copied under a
 * lock and released outside it. The creation methods pass through handOut, with a lambda that
 * makes the engine object for this session.
 */
#include "qesession.h"
#include "qesessionloader.h"
#include "qesessionsaver.h"

#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "dbdllmodulemap.h"
#include "qeassert.h"
#include "qeclientbindinginfo.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qeerrors.h"
#include "qepersistedrowset.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qerangeinfonode.h"
#include "qerangevalue.h"
#include "qesummaryfield.h"

#include "nqlib/slocale.h"
#include "win/errorinfo.h"
#include "win/threadlocale.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QESession";

} // namespace

CQESession::CQESession() noexcept {
    // The session is its own session and holds no reference on itself.
    setQESession(this, false);
    countSessionIn();
    // The creating thread's locale seeds all three settings; getLanguageId later depends on
    // productLocale alone.
    const LCID locale = GetThreadLocale();
    productLocale = locale;
    preferredViewLocale = locale;
    processLocale = locale;
}

// The anchor is made here, after the constructor, so the destructor has to allow for a session
// whose anchor was never made.
HRESULT CQESession::FinalConstruct() {
    anchor = std::make_shared<QESessionAnchor>(this);
    return S_OK;
}

CQESession::~CQESession() {
    // The anchor is shared and can outlive the session, so it is cleared before anything else is
    // taken down.
    if (anchor)
        anchor->clear();
    // Dependents hold the session without a reference and must forget it while it is still usable.
    // A property that outlives the session then skips its session calls when it is destroyed.
    releaseDependentObjects();
    CQEProperties* properties = nullptr;
    {
        // The lock covers only the swap. Releasing may destroy the collection and its properties,
        // and that code should not run with the lock held.
        const std::lock_guard<std::mutex> guard(propertiesLock);
        std::swap(properties, sessionProperties);
    }
    if (properties)
        static_cast<IQEProperties*>(properties)->Release();
    // No connection or explorer is left: each holds the session alive.

    // The thread's pending error information may describe this session's last failure.
    IErrorInfo* pending = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it from the thread, so the
    // Release drops it. Only the thread running the destructor is affected.
    if (GetErrorInfo(0, &pending) == S_OK && pending)
        pending->Release();

    countSessionOut();

    IQESessionLoaderCallback* callback = nullptr;
    IKZXOrbitaneSessionManager* manager = nullptr;
    {
        const std::lock_guard<std::mutex> guard(slotsLock);
        std::swap(callback, loaderCallback);
        std::swap(manager, sessionManager);
    }
    if (callback)
        callback->Release();
    if (manager)
        manager->Release();
    setErrors(nullptr);
}

HRESULT CQESession::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, const_cast<CQESession*>(this));
}

SWCharString CQESession::getLanguageId() const {
    return NQLib500::SLocale::LCIDToLanguageId(productLocale);
}

// The reference is added while the lock is held, so another thread that replaces the errors cannot
// free the collection before the caller has it.
CComPtr<IQEErrors> CQESession::getErrors() const noexcept {
    const std::lock_guard<std::mutex> guard(errorsLock);
    return CComPtr<IQEErrors>(errors);
}

void CQESession::setErrors(IQEErrors* newErrors) noexcept {
    IQEErrors* previous = nullptr;
    {
        const std::lock_guard<std::mutex> guard(errorsLock);
        // Setting the collection already held changes no reference count.
        if (errors == newErrors)
            return;
        if (newErrors)
            newErrors->AddRef();
        // The old collection is carried out of the locked block because its Release may be the
        // last one and run its destructor.
        previous = errors;
        errors = newErrors;
    }
    if (previous)
        previous->Release();
}

// Hands out the kept collection with a reference for the caller. Until an error has been kept, two
// calls give two different empty collections.
HRESULT CQESession::get_Errors(IQEErrors** ppErrors) {
    if (!ppErrors)
        return E_POINTER;
    *ppErrors = nullptr;
    if (CComPtr<IQEErrors> kept = getErrors()) {
        *ppErrors = kept.Detach();
        return S_OK;
    }
    // Before the first error: a new empty collection, not kept.
    CQEErrors* empty = nullptr;
    const HRESULT hr = CQEErrors::Create(&empty, this, nullptr, 0, S_OK, SWCharString(), false);
    if (FAILED(hr))
        return hr;
    *ppErrors = empty;
    return S_OK;
}

HRESULT CQESession::NewDatabaseDllInstalled() {
    // A connection whose driver module was missing tries it again on its next call.
    try {
        for (CQEConnection* connection : getConnections()) {
            // A connection that has no driver instance yet is passed over.
            if (DbDll* instance = connection->getDbDll())
                instance->resetIfNotLoaded();
        }
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
    }
    // Reached even when listing the connections ran out of memory, so the record of failed modules
    // is cleared in either case and the call still returns S_OK.
    ClearFailedDriverModules();
    return S_OK;
}

HRESULT CQESession::Tidy() {
    DeleteKeepAliveDbDlls();
    return S_OK;
}

HRESULT CQESession::CreateProperty(IQEProperty** ppProperty) {
    return handOut<CQEProperty>(ppProperty, [this](CQEProperty** made) {
        return CQEProperty::CreateInstance(made, this);
    });
}

// The new range value starts without bounds; the caller fills it in afterwards.
HRESULT CQESession::CreateRangeValue(IQERangeValue** ppRangeValue) {
    return handOut<CQERangeValue>(ppRangeValue, [this](CQERangeValue** made) {
        return CQERangeValue::CreateInstance(made, this, nullptr, nullptr, true, true, false);
    });
}

// The new summary field starts with the sum operation.
HRESULT CQESession::CreateSummaryField(IQESummaryField** ppSummaryField) {
    return handOut<CQESummaryField>(ppSummaryField, [this](CQESummaryField** made) {
        return CQESummaryField::CreateInstance(made, this, nullptr, QESummaryOp_Sum);
    });
}

HRESULT CQESession::CreateRangeInfoNode(IQERangeInfoNode** ppRangeInfoNode) {
    return handOut<CQERangeInfoNode>(ppRangeInfoNode, [this](CQERangeInfoNode** made) {
        return CQERangeInfoNode::CreateInstance(made, this);
    });
}

// The buffer pointer, size and field name go on to the binding info as given; nothing is copied
// here.
HRESULT CQESession::CreateClientBindingInfo(BYTE* pBuffer, LONG bufferSize, BSTR fieldName,
                                            IQEClientBindingInfo** ppBindingInfo) {
    return handOut<CQEClientBindingInfo>(ppBindingInfo, [&](CQEClientBindingInfo** made) {
        return CQEClientBindingInfo::CreateInstance(made, this, pBuffer, bufferSize, fieldName);
    });
}


HRESULT CQESession::CreateSessionSaver(IQESessionSaver** ppSaver) {
    return handOut<CQESessionSaver>(
        ppSaver, [&](CQESessionSaver** made) { return CQESessionSaver::Create(made, this); });
}

HRESULT CQESession::CreateSessionLoader(IQESessionLoader** ppLoader) {
    return handOut<CQESessionLoader>(
        ppLoader, [&](CQESessionLoader** made) { return CQESessionLoader::Create(made, this); });
}

// The lambda passes the address of this call's own parameter, so the pointer is good only until
// LoadRowset returns.
HRESULT CQESession::LoadRowset(VARIANT rowsetData, QESaveFormatEnum format,
                               IQERowset** ppRowset) {
    return handOut<CQEPersistedRowset>(ppRowset, [&](CQEPersistedRowset** made) {
        return CQEPersistedRowset::CreateInstance(made, this, &rowsetData, uint32_t(format));
    });
}

