// QESaveState: one save in progress. The prepare pass registers every object to save, each
// under the next save id (1, 2, 3 ... in registration order, one id per object); the save pass
// writes the objects' records through the state's archive, references as save ids.
//
// Objects reach the state through IQEPersist by its cookie, a key into the table of the live
// save states: never 0, and a key whose save has finished names no state. The state holds a
// reference on each registered object until it is destroyed, and one on its session.
//
// Besides the ids it collects what the session record writes: the summary fields, links and
// query infos reached in the prepare pass, and the tables each connection record lists. Each
// comes out in a fixed order (the sets in save-id order, the tables in the order they were
// recorded), and only objects that did get their id.
//
// A save belongs to the thread that runs it.
#ifndef ZXQE_QESAVESTATE_H
#define ZXQE_QESAVESTATE_H

#include "igetidforobject.h"
#include "iqepersist.h"
#include "qebase.h"
#include "qeenummaps.h"
#include "qetypelibenums.h"

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class QERecordArchiveBase;

class QESaveState final : public QEBase, public QEEnumValueToNameMaps, public IGetIdForObject {
public:
    // How deeply preparations may nest (an object prepares what it refers to, which prepares
    // what it refers to ...); a deeper chain, or a cycle, fails with E_UNEXPECTED.
    static constexpr uint32_t kMaxPrepareDepth = 1024;

    // A new state over the session (held with a reference), the options and the archive the
    // save pass writes to (not owned; may be null for a state that only prepares), entered
    // into the table of live states. E_OUTOFMEMORY when that fails.
    static HRESULT Create(CQESession* session, uint32_t saveOptions, QERecordArchiveBase* archive,
                          std::unique_ptr<QESaveState>& made) noexcept;
    // Leaves the table of live states, then releases every registered object.
    ~QESaveState();
    QESaveState(const QESaveState&) = delete;
    QESaveState& operator=(const QESaveState&) = delete;

    // The key that names this state to IQEPersist::PrepareToSave and SaveObject.
    UINT getCookie() const noexcept { return cookie; }
    // The live state a key names; null for 0 and for an unknown or finished key.
    static QESaveState* fromCookie(UINT cookie) noexcept;

    uint32_t getSaveOptions() const noexcept { return saveOptions; }
    QERecordArchiveBase* getArchive() const noexcept { return archive; }

    // Registers the object under the next id: first the objects of before (each prepared
    // through its own PrepareToSave unless registered), then the object, then those of after.
    // An object registered already keeps its id and nothing else happens. A null object:
    // E_POINTER; a null element of a list: E_POINTER, what was registered stays registered. The
    // first failure of a preparation is returned.
    HRESULT registerObject(IQEPersist* object, std::span<IQEPersist* const> before = {},
                           std::span<IQEPersist* const> after = {}) noexcept;
    // Whether the object, through any of its interfaces, has a save id; false for null and for
    // an object that cannot be persisted.
    bool isRegistered(IUnknown* object) const noexcept;
    // The save id of the object through any of its interfaces; 0 when it has none.
    uint32_t GetIdForObject(IUnknown* object) override;
    // The save id of the object given by its IQEPersist; 0 when it has none.
    uint32_t getSaveId(IQEPersist* object) const noexcept;

    // The objects that the session record writes as its summary fields, links and query infos.
    // Adding one present already changes nothing. Null: E_POINTER.
    HRESULT addSummaryFieldToSave(IQEPersist* object) noexcept;
    HRESULT addLinkToSave(IQEPersist* object) noexcept;
    HRESULT addQueryInfoToSave(IQEPersist* object) noexcept;
    // Each set's registered members in save-id order. Throw a QEException on failure.
    std::vector<IQEPersist*> getSummaryFieldsToSave() const;
    std::vector<IQEPersist*> getLinksToSave() const;
    std::vector<IQEPersist*> getQueryInfosToSave() const;

    // The registered tables recorded under the connection, in the order they were recorded.
    // Throws a QEException on failure.
    std::vector<IQEPersist*> getTablesOfConnection(IQEPersist* connection) const;

    // Counts the preparations in progress while it lives; admitted() is false when it is one
    // too many.
    class PrepareNesting {
    public:
        explicit PrepareNesting(QESaveState& state) noexcept : depth(state.prepareDepth) {
            ++depth;
        }
        ~PrepareNesting() { --depth; }
        PrepareNesting(const PrepareNesting&) = delete;
        PrepareNesting& operator=(const PrepareNesting&) = delete;
        bool admitted() const noexcept { return depth <= kMaxPrepareDepth; }

    private:
        uint32_t& depth;
    };

private:
    QESaveState(CQESession* session, uint32_t saveOptions, QERecordArchiveBase* archive) noexcept;

    // Prepares the elements of a list that are not registered yet.
    HRESULT prepareEach(std::span<IQEPersist* const> objects) noexcept;
    static HRESULT addToSet(std::set<IQEPersist*>& set, IQEPersist* object) noexcept;
    std::vector<IQEPersist*> inSaveIdOrder(const std::set<IQEPersist*>& set) const;

    friend HRESULT RegisterTableConnection(QESaveState& state, IQEPersist* connection,
                                           IQEPersist* table) noexcept;

    UINT cookie = 0;
    const uint32_t saveOptions;
    uint32_t nextId = 1;
    uint32_t prepareDepth = 0;
    // Every registered object with its id, each holding one reference.
    std::unordered_map<IQEPersist*, uint32_t> objectIds;
    // No references of their own: their members are registered, or are left out.
    std::set<IQEPersist*> summaryFieldsToSave;
    std::set<IQEPersist*> linksToSave;
    std::set<IQEPersist*> queryInfosToSave;
    std::set<IQEPersist*> savedTables;
    std::vector<std::pair<IQEPersist*, IQEPersist*>> tableConnections;
    QERecordArchiveBase* const archive;
};

// Records that the table belongs to the connection, so that the connection's record lists it:
// a table not yet among the saved tables joins them, and the pair is appended to the list of
// (connection, table) pairs. Null: E_POINTER; E_OUTOFMEMORY.
HRESULT RegisterTableConnection(QESaveState& state, IQEPersist* connection,
                                IQEPersist* table) noexcept;

#endif
