// The session's list of connections: every live connection of the session in the order it was
// made or loaded, held without references; and the search of that list for a connection that can
// serve instead of another one, so that a data source is logged on to once.
#include "qesession.h"

#include "qeassert.h"
#include "qeconnection.h"
#include "qeconnections.h"
#include "qeomnivarconnection.h"
#include "qeerrorraise.h"
#include "qepropertyitems.h"
#include "qestringreaders.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqetable.h"
#include "nqlib/swcharstring.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace {

// The source name that CreateConnection hands to SetQEError with each error it raises itself.
constexpr const char* kSourceFile = "QESession";

} // namespace

using NQLib500::SWCharString;

// An error raised here names this session as its owner, while a failure from CreateInstance or
// addConnection is passed on as it came. The out pointer is cleared early and set only at the end,
// so a failed call leaves it null.
HRESULT CQESession::CreateConnection(IQEConnection** ppConnection) {
    if (!ppConnection)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, this);
    *ppConnection = nullptr;
    CQEConnection* connection = nullptr;
    HRESULT hr = CQEConnection::CreateInstance(&connection, this);
    if (FAILED(hr))
        return hr;
    if (!connection)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, this);
    IQEConnection* face = connection;
    // The session's list holds no references, so the one taken here is what the caller receives.
    // It is taken before the connection is listed, and the failure path below gives it back with
    // Release.
    face->AddRef();
    hr = addConnection(connection);
    if (FAILED(hr)) {
        face->Release();
        return hr;
    }
    cacheDteObjects();
    *ppConnection = face;
    return S_OK;
}

// The view's id is set before the session lists the connection; a null id is an empty one.
HRESULT CQESession::CreateOmnivarConnection(BSTR repositoryObjectId,
                                            IQEConnection** ppConnection) {
    if (!ppConnection)
        return raise(E_POINTER);
    *ppConnection = nullptr;
    CQEOmnivarConnection* connection = nullptr;
    HRESULT hr = CQEOmnivarConnection::Create(this, &connection);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEConnection> made;
    // Attach takes over the reference without adding one. From here each early return releases the
    // connection, and Detach at the end passes that same reference to the caller.
    made.Attach(static_cast<IQEConnection*>(connection));
    hr = connection->setQuorixID(repositoryObjectId);
    if (FAILED(hr))
        return hr;
    hr = addConnection(connection);
    if (FAILED(hr))
        return hr;
    *ppConnection = made.Detach();
    return S_OK;
}

// Lists the connection first and then registers the session as its dependent, which is how
// dependencyDestroyed later hears of its end. If the registration fails, the entry is taken off
// again, because nothing would remove it when the connection dies.
HRESULT CQESession::addConnection(CQEConnection* connection) noexcept {
    if (!connection)
        return E_POINTER;
    {
        const std::lock_guard<std::mutex> guard(connectionsLock);
        try {
            connections.push_back(connection);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // Called with the lock released: connectionsLock is not recursive, and dependencyDestroyed
    // takes it too.
    const HRESULT hr = connection->addDependentObject(this);
    if (FAILED(hr)) {
        // Another thread may have added its connection meanwhile: this one leaves by identity.
        const std::lock_guard<std::mutex> guard(connectionsLock);
        // The search runs from the back, where the new entry is most likely to be. A reverse
        // iterator's base() points one element past it, hence the std::next: in a list A, X, B the
        // search for X stops at index 1, base() alone would give index 2, and
        // std::next(found).base() gives index 1.
        const auto found = std::find(connections.rbegin(), connections.rend(), connection);
        if (found != connections.rend())
            connections.erase(std::next(found).base());
    }
    return hr;
}

// Returns a copy made under the lock, so callers can walk it while the list changes. The copied
// pointers carry no references, and the copy can throw std::bad_alloc, which callers in this file
// catch.
std::vector<CQEConnection*> CQESession::getConnections() const {
    const std::lock_guard<std::mutex> guard(connectionsLock);
    return connections;
}

CQEConnection* CQESession::findConnection(IQEConnection* connection) const noexcept {
    if (!connection)
        return nullptr;
    // COM guarantees one IUnknown pointer per object, whichever interface is asked, so identities
    // are compared rather than interface pointers. The query goes out before the lock is taken,
    // which keeps a call into a foreign object from running under connectionsLock.
    CComPtr<IUnknown> identity;
    if (FAILED(connection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return nullptr;
    const std::lock_guard<std::mutex> guard(connectionsLock);
    for (CQEConnection* candidate : connections) {
        if (!candidate) {
            QE_ASSERT(false);
            continue;
        }
        // The session's own connections answer their identity without a call.
        if (candidate->GetUnknown() == identity.p)
            return candidate;
    }
    return nullptr;
}

CQEConnection* CQESession::findConnectionOfTable(IQETable* table) const noexcept {
    if (!table)
        return nullptr;
    CComPtr<IQEConnection> connection;
    if (FAILED(table->get_Connection(&connection)) || !connection)
        return nullptr;
    return findConnection(connection);
}

// Walks a copy of the list, so a connection added during the walk is not visited. The lock is held
// only for the membership check and is free again before get_State and the callback run; a
// callback may therefore create or release connections without blocking on it. Without stopOnError
// a callback's failure is dropped and the walk still ends with S_OK.
HRESULT CQESession::enumConnections(QEConnectionCallback callback, void* context, bool onlyOpen,
                                    bool stopOnError) {
    if (!callback)
        return raise(E_POINTER);
    std::vector<CQEConnection*> walk;
    try {
        walk = getConnections();
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    for (CQEConnection* connection : walk) {
        {
            // A callback may have ended a connection further down the list.
            const std::lock_guard<std::mutex> guard(connectionsLock);
            if (std::find(connections.begin(), connections.end(), connection) ==
                connections.end())
                continue;
        }
        if (onlyOpen) {
            QEConnectionStateEnum state = QEConnectionClosed;
            if (FAILED(connection->get_State(&state)))
                state = QEConnectionClosed;
            if (state != QEConnectionOpen && state != QEConnectionOpenDesignOnly)
                continue;
        }
        const HRESULT hr = callback(connection, context);
        if (hr == S_FALSE)
            return S_OK;
        if (FAILED(hr) && stopOnError)
            return hr;
    }
    return S_OK;
}

// The object may be an explorer or a connection, so the explorer set is tried first.
// forgetExplorer runs before the lock is taken here.
void CQESession::dependencyDestroyed(QEBase* object) {
    if (forgetExplorer(object))
        return;
    const std::lock_guard<std::mutex> guard(connectionsLock);
    const auto found =
        std::find_if(connections.begin(), connections.end(), [object](CQEConnection* connection) {
            // Each listed connection is converted up to QEBase for the comparison. The pointer
            // that came in is never cast down, since the object behind it is already going away
            // and may be of another class.
            return static_cast<QEBase*>(connection) == object;
        });
    if (found != connections.end())
        connections.erase(found);
}

HRESULT CQESession::CreateConnections(IQEConnections** ppConnections) {
    return handOut<CQEConnections>(ppConnections, [this](CQEConnections** made) {
        return CQEConnections::Create(made, this);
    });
}

// Builds a new collection on each call and fills it in list order. If an Add fails, the partly
// filled collection is released and the caller's pointer stays null.
HRESULT CQESession::get_Connections(IQEConnections** ppConnections) {
    if (!ppConnections)
        return raise(E_POINTER);
    *ppConnections = nullptr;
    CComPtr<IQEConnections> made;
    HRESULT hr = CreateConnections(&made);
    if (FAILED(hr))
        return hr;
    try {
        for (CQEConnection* connection : getConnections()) {
            hr = made->Add(connection);
            if (FAILED(hr))
                return hr;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    *ppConnections = made.Detach();
    return S_OK;
}

// ---- Connection reuse -------------------------------------------------------------------------

namespace {

// The names under which logon properties carry the user's identification.
constexpr std::u16string_view kUserIdNames[] = {u"UserId", u"User Id", u"UID", u"User",
                                                u"UserName"};

// Compares the whole name without regard to case: "uid" and "USERID" match, "User Name" with a
// space does not.
bool isUserIdName(const SWCharString& name) noexcept {
    for (std::u16string_view candidate : kUserIdNames) {
        if (name.equalsNoCase(candidate))
            return true;
    }
    return false;
}

// Returns an empty text when the name cannot be read, which findMatchingConnection treats as
// having no driver. SysStringLen gives 0 for a null BSTR and SysFreeString accepts one, so the
// failure path needs no branch of its own.
SWCharString driverNameOf(IQEConnection* connection) {
    BSTR name = nullptr;
    if (FAILED(connection->get_DatabaseDLL(&name)))
        name = nullptr;
    SWCharString text(std::u16string_view(name ? name : u"", SysStringLen(name)));
    SysFreeString(name);
    return text;
}

// A state that cannot be read counts as closed; a caller that must tell this from a really closed
// connection passes the failure pointer.
QEConnectionStateEnum stateOf(IQEConnection* connection, HRESULT* failure = nullptr) {
    QEConnectionStateEnum state = QEConnectionClosed;
    const HRESULT hr = connection->get_State(&state);
    if (failure)
        *failure = hr;
    return SUCCEEDED(hr) ? state : QEConnectionClosed;
}

// Turns a success without a collection into E_FAIL, so callers need to test only hr.
CComPtr<IQEProperties> logonPropertiesOf(IQEConnection* connection, HRESULT& hr) {
    CComPtr<IQEProperties> properties;
    hr = connection->get_LogonProperties(&properties);
    if (SUCCEEDED(hr) && !properties)
        hr = E_FAIL;
    return properties;
}

} // namespace

HRESULT CQESession::FindMatchingConnection(IQEConnection* pConnection,
                                           QEMatchConnectionOptionEnum matchOptions,
                                           IQEConnection** ppMatchingConnection) {
    if (!pConnection || !ppMatchingConnection)
        return raise(E_POINTER);
    *ppMatchingConnection = nullptr;
    CQEConnection* found = nullptr;
    // The reference that findMatchingConnection puts on the found connection goes to the caller
    // unchanged, so no AddRef follows.
    const HRESULT hr = findMatchingConnection(pConnection, &found, matchOptions, true);
    if (FAILED(hr))
        return hr;
    *ppMatchingConnection = found;
    return S_OK;
}

HRESULT CQESession::findMatchingConnection(IQEConnection* connection, CQEConnection** found,
                                           QEMatchConnectionOptionEnum matchOptions,
                                           bool takeOver) {
    if (!connection || !found)
        return raise(E_POINTER);
    *found = nullptr;
    try {
        const SWCharString driver = driverNameOf(connection);
        if (driver.isEmpty())
            return raise(E_FAIL);
        CComPtr<IUnknown> given;
        if (FAILED(connection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&given))))
            return raise(E_FAIL);

        // The candidates are held while they are asked: another thread may release them.
        std::vector<std::pair<CQEConnection*, CComPtr<IQEConnection>>> candidates;
        {
            const std::lock_guard<std::mutex> guard(connectionsLock);
            // Only references are collected under the lock; the calls to the connections come
            // after it. The vector outlives the locked block on purpose: dropping a last reference
            // ends a connection, and dependencyDestroyed then needs the same lock.
            candidates.reserve(connections.size());
            for (CQEConnection* candidate : connections) {
                if (candidate && candidate->GetUnknown() != given.p)
                    candidates.emplace_back(candidate, static_cast<IQEConnection*>(candidate));
            }
        }
        // The first open match wins; without one, the last match.
        CComPtr<IQEConnection> match;
        CQEConnection* matchObject = nullptr;
        for (const auto& [candidate, face] : candidates) {
            if (!driverNameOf(face).equalsNoCase(driver))
                continue;
            VARIANT_BOOL matches = VARIANT_FALSE;
            if (FAILED(face->MatchesConnection(connection, matchOptions, &matches)) ||
                matches != VARIANT_TRUE)
                continue;
            // Each match overwrites the one before, and only an open one ends the loop. With
            // matches A closed, B open and C open the result is B; with A and B both closed it is
            // B, the last.
            match = face;
            matchObject = candidate;
            if (stateOf(face) == QEConnectionOpen)
                break;
        }
        if (!match)
            return E_FAIL;

        if (takeOver) {
            HRESULT hr = S_OK;
            // Unlike the ranking above, a state that cannot be read stops the take-over here
            // instead of passing for closed.
            const QEConnectionStateEnum state = stateOf(match, &hr);
            if (FAILED(hr))
                return hr;
            // A connection open for design only also counts as not open here and receives the
            // logon properties.
            if (state != QEConnectionOpen) {
                hr = copyUserIdProperties(connection, match);
                if (FAILED(hr))
                    return hr;
            }
            // The tables the caller holds now belong to the connection that serves them.
            if (CQEConnection* source = findConnection(connection)) {
                // Reached only when the given connection is in this session's list; for one of
                // another session findConnection gives null and its tables stay where they are.
                hr = source->moveTablesTo(matchObject);
                if (FAILED(hr))
                    return hr;
            }
        }
        *found = matchObject;
        // Gives up the smart pointer's reference without releasing it; it now belongs to the
        // caller through *found. Every earlier return lets match release it.
        match.Detach();
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQESession::copyUserIdProperties(IQEConnection* from, IQEConnection* to) {
    if (!from || !to)
        return raise(E_POINTER);
    HRESULT hr = S_OK;
    CComPtr<IQEProperties> source = logonPropertiesOf(from, hr);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> target = logonPropertiesOf(to, hr);
    if (FAILED(hr))
        return hr;
    try {
        const std::vector<CComPtr<IQEProperty>> items = PropertyItems(source);
        CComPtr<IQEProperty> password;
        // Walks backwards and stops at the first hit, which makes it the last qualifying property
        // in collection order. Properties whose attributes cannot be read are passed over.
        for (auto it = items.rbegin(); it != items.rend() && !password; ++it) {
            LONG attributes = 0;
            if (SUCCEEDED((*it)->get_Attributes(&attributes)) &&
                (attributes & QEPropAttribute_Password) &&
                !(attributes & QEPropAttribute_ReadOnlyValue))
                password = *it;
        }
        // Without a password the user's identification alone is not taken over.
        if (!password)
            return S_OK;
        const SWCharString passwordName = GetNameString(password.p);
        // The result is ignored, so a target that has no property of this name is not an error;
        // the Add that follows decides.
        target->Remove(CComVariant(passwordName.c_str()));
        hr = target->Add(password);
        if (FAILED(hr))
            return hr;
        for (const CComPtr<IQEProperty>& property : items) {
            if (!isUserIdName(GetNameString(property.p)))
                continue;
            hr = replaceProperty(target, property);
            if (FAILED(hr))
                return hr;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

// Looks the name up first, so an absent item leads straight to Add, while a failure to remove an
// item that is present is returned and nothing is added.
HRESULT CQESession::replaceProperty(IQEProperties* collection, IQEProperty* property) {
    if (!collection || !property)
        return raise(E_POINTER);
    const CComVariant name(GetNameString(property).c_str());
    CComPtr<IQEProperty> present;
    if (SUCCEEDED(collection->get_Item(name, &present)) && present) {
        const HRESULT hr = collection->Remove(name);
        if (FAILED(hr))
            return hr;
    }
    return collection->Add(property);
}
