/*
 * Holds the steps that persisted collections and references share. For saving, a collection
 * gathers its elements as IQEPersist pointers, prepares each one and then writes them, or just
 * their ids, between a begin and an end call on the archive of the save state. For loading, ids
 * are read back and turned into objects through the load state. Failed HRESULTs become QEException
 * here, except in registerForSaveAfter, which returns its result.
 */
#include "qepersisthelpers.h"

#include "qepersisterrors.h"

#include <new>

namespace {

[[noreturn]] void throwNotPersistable() {
    QE_ASSERT(!"an object that cannot be persisted");
    throw QEException(kQENotPersistable, kQENotPersistableMessage);
}

// The archive is needed only by the steps that write; a state without one ends them with
// E_UNEXPECTED.
QERecordArchiveBase& archiveOf(const QESaveState& state) {
    QERecordArchiveBase* archive = state.getArchive();
    QE_ASSERT(archive != NULL);
    if (!archive)
        throw QEException(E_UNEXPECTED);
    return *archive;
}

// The name of a tag up to its terminator, which a tag read from data may lack.
std::u16string_view nameOf(const QEPersistTag& tag) noexcept {
    size_t length = 0;
    while (length <= QEPersistTag::kMaxNameLength && tag.name[length] != u'\0')
        ++length;
    return std::u16string_view(tag.name, length);
}

} // namespace

namespace zx::qe {

// Gives back the references that add obtained through QueryInterface.
PersistElements::~PersistElements() {
    for (IQEPersist* element : elements)
        element->Release();
}

void PersistElements::expect(LONG count) {
    if (count < 0)
        throw QEException(E_UNEXPECTED);
    // Remembered so that requireExpected can tell whether the caller added exactly as many
    // elements as announced.
    expected = size_t(count);
    try {
        elements.reserve(expected);
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}

void PersistElements::add(IUnknown* element) {
    IQEPersist* persist = nullptr;
    if (FAILED(element->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist))) ||
        !persist)
        throwNotPersistable();
    try {
        elements.push_back(persist);
    } catch (const std::bad_alloc&) {
        // The list did not take the pointer, so the destructor would not release it.
        persist->Release();
        throw QEException(E_OUTOFMEMORY);
    }
}

void PersistElements::requireExpected() const {
    QE_ASSERT(elements.size() == expected);
    if (elements.size() != expected)
        throw QEException(E_UNEXPECTED);
}

// Stops at the first failure; the elements before it have then already been prepared.
void prepareElements(std::span<IQEPersist* const> elements, QESaveState& state) {
    for (IQEPersist* element : elements) {
        const HRESULT hr = element->PrepareToSave(state.getCookie());
        if (FAILED(hr))
            throw QEException(hr);
    }
}

void saveElements(std::span<IQEPersist* const> elements, QESaveState& state,
                  const QEPersistTag& tag, bool onlyRegistered) {
    QERecordArchiveBase& archive = archiveOf(state);
    uint32_t count = uint32_t(elements.size());
    // The count goes out ahead of the elements, so the registered ones are counted in a pass of
    // their own. The loop below must skip by the same test, or the count would not match what
    // follows: for save ids 4, 0 and 7 it writes 2 and saves the first and third.
    if (onlyRegistered) {
        count = 0;
        for (IQEPersist* element : elements)
            count += state.getSaveId(element) != 0 ? 1 : 0;
    }
    archive.beginCollection(tag, count, QERecordArchiveBase::kFirstVersion);
    for (IQEPersist* element : elements) {
        if (onlyRegistered && state.getSaveId(element) == 0)
            continue;
        const HRESULT hr = element->SaveObject(state.getCookie());
        if (FAILED(hr))
            throw QEException(hr);
    }
    archive.endCollection();
}

void appendElementIds(std::span<IQEPersist* const> elements, const QESaveState& state,
                      std::vector<uint32_t>& ids) {
    try {
        // Reserving up front means that the push_back calls below need no memory. If an element
        // turns out to have no id, the ids before it remain in the list.
        ids.reserve(ids.size() + elements.size());
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
    for (IQEPersist* element : elements) {
        const uint32_t id = state.getSaveId(element);
        QE_ASSERT(id != 0);
        if (id == 0)
            throw QEException(E_UNEXPECTED);
        ids.push_back(id);
    }
}

// Writes the ids as a collection of plain integers that share one item name; readReferenceIds
// reads the same layout and must change along with it.
void saveReferenceIds(std::span<const uint32_t> ids, QESaveState& state, const QEPersistTag& tag,
                      std::u16string_view itemName) {
    QERecordArchiveBase& archive = archiveOf(state);
    archive.beginCollection(tag, uint32_t(ids.size()), QERecordArchiveBase::kFirstVersion);
    for (const uint32_t id : ids)
        archive.writeUInt32(itemName, id);
    archive.endCollection();
}

void readReferenceIds(QERecordArchiveBase& archive, const QEPersistTag& tag,
                      std::u16string_view itemName, std::vector<uint32_t>& ids) {
    // The count is bounded by the data; the list grows only as ids are read.
    const uint32_t count = archive.readCollection(tag);
    try {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            archive.readUInt32(itemName, id);
            // Ids are appended, so whatever the caller's list already held stays in front of them.
            ids.push_back(id);
        }
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
    archive.endReadCollection();
}

// Returns the pointer as the load state gives it, without adding a reference. The IQEPersist
// pointer is asked for only as a check and is released on return.
IUnknown* referencedObject(QELoadState& state, uint32_t id) {
    IUnknown* object = state.GetObjectForId(id);
    CComPtr<IQEPersist> persist;
    if (!object ||
        FAILED(object->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist))) ||
        !persist) {
        QE_ASSERT(!"a reference to no loaded object");
        throw QEException(E_UNEXPECTED);
    }
    return object;
}

// A null object gives 0, which stands for no reference. An object without IQEPersist is refused
// rather than written as 0, which would read back as null.
uint32_t referenceId(IUnknown* object, QESaveState& state) {
    if (!object)
        return 0;
    CComQIPtr<IQEPersist> persist(object);
    QE_ASSERT(persist != NULL);
    if (!persist)
        throw QEException(E_UNEXPECTED);
    return state.getSaveId(persist);
}

} // namespace zx::qe

HRESULT registerForSaveAfter(QESaveState& state, IQEPersist* object,
                             IQEPersist* prerequisite) noexcept {
    // The array lives only for this call and names the one object that is passed as the
    // prerequisite.
    IQEPersist* const before[] = {prerequisite};
    return state.registerObject(object, before);
}

// An id of 0 or an empty name counts as not given and matches anything. Id 5 without a name
// matches id 5 named "A", and also a tag with id 0 named "A"; id 5 against id 6 fails even when
// the names are equal.
bool TagsMatch(const QEPersistTag& found, const QEPersistTag& expected) noexcept {
    const bool idsDiffer = found.id != 0 && expected.id != 0 && found.id != expected.id;
    const std::u16string_view foundName = nameOf(found);
    const std::u16string_view expectedName = nameOf(expected);
    const bool namesDiffer =
        !foundName.empty() && !expectedName.empty() && foundName != expectedName;
    return !idsDiffer && !namesDiffer;
}

void ExpectRecord(QERecordArchiveBase& archive, const QEPersistTag& expected, uint32_t& id,
                  uint16_t& version) {
    QEPersistTag found{};
    uint32_t foundId = 0;
    uint16_t foundVersion = QERecordArchiveBase::kFirstVersion;
    archive.readRecord(found, foundId, foundVersion);
    if (!TagsMatch(found, expected)) {
        // The record is closed before the throw, so the archive does not stay inside a record
        // nobody will read. On a match it stays open, and the caller has to end it.
        archive.endReadRecord();
        throw QEException(E_FAIL);
    }
    // The caller's id and version are set only after the tag has matched.
    id = foundId;
    version = foundVersion;
}
