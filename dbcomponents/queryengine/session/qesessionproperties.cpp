// The session properties: the six standard properties a session is made with, the properties a
// client adds, and the typed readers of the driver settings among them.
#include "qesession.h"

#include "qeerrorraise.h"
#include "qeproperties.h"
#include "qeversion.h"
#include "searchpath.h"

#include "atl/commodule.h"
#include "atl/comvariant.h"
#include "nqlib/sfilesys.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// The string-table ids of the session properties' names and descriptions.
enum : uint32_t {
    kRuntimeLocation = 130,
    kRuntimeLocationDescription = 131,
    kQueryEngineVersion = 132,
    kQueryEngineVersionDescription = 133,
    kDllSearchPath = 178,
    kDllSearchPathDescription = 179,
    kRecordPoolSize = 219,
    kRecordPoolSizeDescription = 220,
    kThreadSafeMode = 244,
    kThreadSafeModeDescription = 245,
    kTempPath = 260,
    kTempPathDescription = 261,
    // This id and the next have no description id and are not among the standard properties. Until
    // a client adds them, getEnabledDisabledDrivers works with false and an empty list.
    kCanDisableDllByDefault = 272,
    kEnabledDisabledDlls = 279,
};

constexpr char16_t kPathSeparator = u'/';

// Worked out from the place of this module. It serves both as the first value of the search path
// property and as the fallback when that property is empty.
SWCharString defaultSearchPath() {
    SWCharString searchPath;
    GetDefaultSearchPath(searchPath, g_AtlModule.GetModuleInstance());
    return searchPath;
}

// The six standard properties, in their order.
HRESULT addStandardProperties(CQEProperties& properties) {
    struct Standard {
        uint32_t nameId;
        uint32_t descriptionId;
        QEValueTypeEnum type;
        CComVariant value;
        bool readOnlyValue;
        // Set for the runtime location and the engine version, which describe the running process
        // and not the user's choices, so they do not belong in a saved session.
        bool doNotPersist;
    };
    // Building the table makes strings and variants and can throw; ensureProperties catches the
    // exceptions.
    const Standard standard[] = {
        {kRuntimeLocation, kRuntimeLocationDescription, QEInt32sValue,
         CComVariant(int32_t(QERuntimeLocation_Unknown)), false, true},
        {kQueryEngineVersion, kQueryEngineVersionDescription, QEStringValue,
         CComVariant(GetQEVersionString().view()), true, true},
        {kDllSearchPath, kDllSearchPathDescription, QEStringValue,
         CComVariant(defaultSearchPath().view()), false, false},
        {kRecordPoolSize, kRecordPoolSizeDescription, QEInt32sValue, CComVariant(int32_t(0)),
         false, false},
        {kThreadSafeMode, kThreadSafeModeDescription, QEBooleanValue, CComVariant(true), false,
         false},
        {kTempPath, kTempPathDescription, QEStringValue,
         CComVariant(NQLib500::SFileSys::getTempDirname().view()), false, false},
    };
    for (const Standard& property : standard) {
        const HRESULT hr =
            properties.addStandardProperty(property.nameId, property.descriptionId, property.type,
                                           property.value, property.readOnlyValue,
                                           property.doNotPersist, false);
        // Stops at the first failure and leaves the collection partly filled; ensureProperties
        // then discards it as a whole.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// Makes the collection on first need and publishes it only when it is complete. The lock is held
// throughout, so two threads cannot make two collections, and nothing called from here may ask the
// session for its properties, as the mutex is not recursive.
HRESULT CQESession::ensureProperties() noexcept {
    const std::lock_guard<std::mutex> guard(propertiesLock);
    if (sessionProperties)
        return S_OK;
    CQEProperties* made = nullptr;
    HRESULT hr = CQEProperties::Create(&made, this, false, false, false);
    if (FAILED(hr))
        return hr;
    try {
        hr = addStandardProperties(*made);
    } catch (const std::bad_alloc&) {
        hr = raise(E_OUTOFMEMORY);
    } catch (const CAtlException& failure) {
        hr = raise(failure);
    }
    if (FAILED(hr)) {
        // The unfinished collection is given up and the member stays null, so the next call tries
        // again from the start.
        static_cast<IQEProperties*>(made)->Release();
        return hr;
    }
    // The reference that Create gave is now the session's.
    sessionProperties = made;
    return S_OK;
}

// Returns null when the properties have not been made yet, and does not make them. No reference is
// added, so the pointer is good only while the session holds the collection.
CQEProperties* CQESession::peekProperties() const noexcept {
    const std::lock_guard<std::mutex> guard(propertiesLock);
    return sessionProperties;
}

// ensureProperties has let go of the lock by the time it is taken again here. A failure comes back
// as null without its code.
CComPtr<IQEProperties> CQESession::properties() noexcept {
    if (FAILED(ensureProperties()))
        return nullptr;
    const std::lock_guard<std::mutex> guard(propertiesLock);
    return CComPtr<IQEProperties>(sessionProperties);
}

HRESULT CQESession::get_Properties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = nullptr;
    // Called ahead of properties() for its error code, which the null from that method would hide.
    const HRESULT hr = ensureProperties();
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> made = properties();
    if (!made)
        return raise(E_FAIL);
    *ppProperties = made.Detach();
    return S_OK;
}

namespace {

// The session properties as their class, for the typed readers; the reference keeps them while
// they are read.
CQEProperties* asProperties(const CComPtr<IQEProperties>& properties) noexcept {
    // The cast holds because ensureProperties stores a CQEProperties; it must not be used on a
    // collection from elsewhere.
    return static_cast<CQEProperties*>(properties.p);
}

} // namespace

SWCharString CQESession::getDllSearchPath() {
    SWCharString searchPath;
    if (CComPtr<IQEProperties> held = properties())
        searchPath = asProperties(held)->getStringProperty(kDllSearchPath);
    // A client that empties the property gets the default path back, not a search in no folder.
    return searchPath.isEmpty() ? defaultSearchPath() : searchPath;
}

SWCharString CQESession::getTempPath() {
    SWCharString path;
    if (CComPtr<IQEProperties> held = properties())
        path = asProperties(held)->getStringProperty(kTempPath);
    if (path.isEmpty())
        path = NQLib500::SFileSys::getTempDirname();
    // Callers can append a file name directly: "/tmp" becomes "/tmp/", and "/tmp/" stays as it is.
    // The check follows the fallback, so it covers the system's folder too.
    if (path.last() != kPathSeparator)
        path.append(kPathSeparator);
    return path;
}

// Falls back to true, the standard value, when the properties cannot be made or read, so a failure
// does not switch the mode off.
bool CQESession::getThreadSafeMode() noexcept {
    try {
        if (CComPtr<IQEProperties> held = properties())
            return asProperties(held)->getBoolProperty(kThreadSafeMode, true);
    } catch (...) {
    }
    return true;
}

int32_t CQESession::getRuntimeLocation() noexcept {
    try {
        if (CComPtr<IQEProperties> held = properties())
            return asProperties(held)->getInt32Property(kRuntimeLocation, 0);
    } catch (...) {
    }
    return 0;
}

uint32_t CQESession::getRecordPoolSize() noexcept {
    int32_t size = 0;
    try {
        if (CComPtr<IQEProperties> held = properties())
            size = asProperties(held)->getInt32Property(kRecordPoolSize, 0);
    } catch (...) {
        size = 0;
    }
    // A negative setting counts as 0. Converted directly, -5 would become a pool size of
    // 4294967291.
    return size < 0 ? 0u : uint32_t(size);
}

// Gives the list and how to read it: onlyThese true means that just these drivers are allowed,
// false that they are left out. Without properties the result is an empty list and false, which
// filters out nothing in getDatabaseDllList.
void CQESession::getEnabledDisabledDrivers(std::vector<SWCharString>& names, bool& onlyThese) {
    names.clear();
    onlyThese = false;
    CComPtr<IQEProperties> held = properties();
    if (!held)
        return;
    onlyThese = asProperties(held)->getBoolProperty(kCanDisableDllByDefault, false);
    const SWCharString listed = asProperties(held)->getStringProperty(kEnabledDisabledDlls);
    // "a.dll;b.dll" gives two names. The entries are not trimmed or checked here;
    // getDatabaseDllList passes over the empty ones.
    if (!listed.isEmpty())
        names = listed.split(u';');
}
