/*
 * Keeps the books of one save: the id of each registered object, the sets of objects to write, and
 * the tables of each connection. Create enters the state in a process-wide table under a cookie;
 * PrepareToSave passes objects that number, and fromCookie turns it back into the state.
 * registerObject prepares prerequisites before it gives out an id, so they can take smaller ones.
 * The getters return only registered objects, the sets in id order.
 */
#include "qesavestate.h"

#include "qeassert.h"
#include "qeexception.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// The save states alive in the process, by cookie. Never destroyed, so that a state that
// outlives the statics at exit still finds it.
struct LiveSaveStates {
    // Guards the table and the counter, not the contents of the states it points to.
    std::mutex lock;
    std::unordered_map<UINT, QESaveState*> states;
    // The cookie given out last. Zero is not given out, as it stands for a state that is not in
    // the table.
    UINT lastKey = 0;
};

LiveSaveStates& liveSaveStates() {
    static LiveSaveStates* const table = new LiveSaveStates;
    return *table;
}

// The identity of an object as the save state keys it: its IQEPersist. Null when it has none.
IQEPersist* persistOf(IUnknown* object) noexcept {
    if (!object)
        return nullptr;
    IQEPersist* persist = nullptr;
    if (FAILED(object->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist))) ||
        !persist)
        return nullptr;
    // The object is kept alive by the caller; the identity is only compared.
    persist->Release();
    return persist;
}

} // namespace

QESaveState::QESaveState(CQESession* session, uint32_t options,
                         QERecordArchiveBase* saveArchive) noexcept
    : QEBase(session, true), saveOptions(options), archive(saveArchive) {}

HRESULT QESaveState::Create(CQESession* session, uint32_t saveOptions, QERecordArchiveBase* archive,
                            std::unique_ptr<QESaveState>& made) noexcept {
    // Cleared first, so that the caller holds no state after a failure.
    made.reset();
    std::unique_ptr<QESaveState> state(new (std::nothrow)
                                           QESaveState(session, saveOptions, archive));
    if (!state)
        return E_OUTOFMEMORY;
    LiveSaveStates& live = liveSaveStates();
    try {
        std::lock_guard<std::mutex> guard(live.lock);
        // Keys are not reused until the counter wraps, and never while in use.
        UINT key = live.lastKey;
        // After 4294967295 the counter wraps to 0, which is skipped, and the search goes on from 1
        // past cookies still in use.
        do {
            ++key;
        } while (key == 0 || live.states.contains(key));
        // If this throws, the cookie is still 0, so the destructor of the dropped state leaves the
        // table alone.
        live.states.emplace(key, state.get());
        live.lastKey = key;
        state->cookie = key;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    made = std::move(state);
    return S_OK;
}

QESaveState::~QESaveState() {
    // The cookie goes first, so the state can no longer be found while it is torn down. The lock
    // ends with this block, and the releases below run without it.
    if (cookie != 0) {
        LiveSaveStates& live = liveSaveStates();
        std::lock_guard<std::mutex> guard(live.lock);
        live.states.erase(cookie);
    }
    for (const auto& [object, id] : objectIds)
        object->Release();
}

// The lock covers the lookup only. The pointer returned is not owned, so the caller relies on the
// state outliving its use.
QESaveState* QESaveState::fromCookie(UINT cookie) noexcept {
    if (cookie == 0)
        return nullptr;
    LiveSaveStates& live = liveSaveStates();
    std::lock_guard<std::mutex> guard(live.lock);
    const auto found = live.states.find(cookie);
    return found == live.states.end() ? nullptr : found->second;
}

// Stops at the first failure; objects prepared before it keep their ids.
HRESULT QESaveState::prepareEach(std::span<IQEPersist* const> objects) noexcept {
    for (IQEPersist* object : objects) {
        QE_ASSERT(object != NULL);
        if (!object)
            return E_POINTER;
        // An object that has its id already is not prepared again, which also ends a circle of
        // references once one of its members is registered.
        if (objectIds.contains(object))
            continue;
        const HRESULT hr = object->PrepareToSave(cookie);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Gives the object its id between those of its neighbours. With 5 as the next id, A before and C
// after, each registering only itself, A gets 5, the object 6 and C 7.
HRESULT QESaveState::registerObject(IQEPersist* object, std::span<IQEPersist* const> before,
                                    std::span<IQEPersist* const> after) noexcept {
    if (!object)
        return E_POINTER;
    if (objectIds.contains(object))
        return S_OK;
    HRESULT hr = prepareEach(before);
    if (FAILED(hr))
        return hr;
    // A prerequisite that refers back to the object may have registered it meanwhile: it keeps
    // that id.
    if (!objectIds.contains(object)) {
        try {
            objectIds.emplace(object, nextId);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Counted on only after the insertion worked, so a failed one uses up no id. The reference
        // is taken once per entry, to match the single Release in the destructor.
        ++nextId;
        object->AddRef();
    }
    // When this fails the object stays registered, with its id and reference.
    hr = prepareEach(after);
    return FAILED(hr) ? hr : S_OK;
}

bool QESaveState::isRegistered(IUnknown* object) const noexcept {
    IQEPersist* persist = persistOf(object);
    QE_ASSERT(persist != NULL);
    return persist && objectIds.contains(persist);
}

uint32_t QESaveState::GetIdForObject(IUnknown* object) {
    IQEPersist* persist = persistOf(object);
    QE_ASSERT(persist != NULL);
    return getSaveId(persist);
}

// Zero means null or not registered.
uint32_t QESaveState::getSaveId(IQEPersist* object) const noexcept {
    if (!object)
        return 0;
    const auto found = objectIds.find(object);
    return found == objectIds.end() ? 0 : found->second;
}

// Adding an object twice changes nothing and succeeds. The set takes no reference.
HRESULT QESaveState::addToSet(std::set<IQEPersist*>& set, IQEPersist* object) noexcept {
    if (!object)
        return E_POINTER;
    try {
        set.insert(object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT QESaveState::addSummaryFieldToSave(IQEPersist* object) noexcept {
    return addToSet(summaryFieldsToSave, object);
}

HRESULT QESaveState::addLinkToSave(IQEPersist* object) noexcept {
    return addToSet(linksToSave, object);
}

HRESULT QESaveState::addQueryInfoToSave(IQEPersist* object) noexcept {
    return addToSet(queryInfosToSave, object);
}

std::vector<IQEPersist*> QESaveState::inSaveIdOrder(const std::set<IQEPersist*>& set) const {
    try {
        // The set is ordered by address, which can differ between runs, so the ids decide instead:
        // objects with ids 7, none and 2 come out as 2, 7.
        std::vector<std::pair<uint32_t, IQEPersist*>> byId;
        byId.reserve(set.size());
        for (IQEPersist* object : set) {
            if (const uint32_t id = getSaveId(object))
                byId.emplace_back(id, object);
        }
        std::sort(byId.begin(), byId.end());
        std::vector<IQEPersist*> ordered;
        ordered.reserve(byId.size());
        for (const auto& [id, object] : byId)
            ordered.push_back(object);
        return ordered;
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}

std::vector<IQEPersist*> QESaveState::getSummaryFieldsToSave() const {
    return inSaveIdOrder(summaryFieldsToSave);
}

std::vector<IQEPersist*> QESaveState::getLinksToSave() const {
    return inSaveIdOrder(linksToSave);
}

std::vector<IQEPersist*> QESaveState::getQueryInfosToSave() const {
    return inSaveIdOrder(queryInfosToSave);
}

std::vector<IQEPersist*> QESaveState::getTablesOfConnection(IQEPersist* connection) const {
    try {
        std::vector<IQEPersist*> tables;
        for (const auto& [owner, table] : tableConnections) {
            // Whether a table is registered is tested at the time of the call, so a table linked
            // here but without an id is left out.
            if (owner == connection && objectIds.contains(table))
                tables.push_back(table);
        }
        return tables;
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}

HRESULT RegisterTableConnection(QESaveState& state, IQEPersist* connection,
                                IQEPersist* table) noexcept {
    if (!connection || !table)
        return E_POINTER;
    try {
        // A table stays with the first connection named for it; a later call with another
        // connection succeeds and changes nothing.
        if (state.savedTables.contains(table))
            return S_OK;
        // The room is made first, so that nothing can throw between the insertion and the append,
        // and the set and the list stay in step.
        state.tableConnections.reserve(state.tableConnections.size() + 1);
        state.savedTables.insert(table);
        state.tableConnections.emplace_back(connection, table);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
