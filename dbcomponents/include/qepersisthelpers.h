// The helpers with which persistable classes save and load what they hold: their child
// collections (each element's own record, or a list of save ids of objects saved elsewhere),
// their prerequisites, and the check of a record's tag. A collection is any engine collection
// (Count and _NewEnum); its elements must answer IQEPersist, else 0x80049207 (message 233).
// Every helper throws a QEException on failure; an element's own failing HRESULT is thrown
// without a message, so that the error the element raised stays the one reported.
#ifndef ZXQE_QEPERSISTHELPERS_H
#define ZXQE_QEPERSISTHELPERS_H

#include "collectioniter.h"
#include "iqepersist.h"
#include "qeassert.h"
#include "qeexception.h"
#include "qeloadstate.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qesavestate.h"

#include "atl/comptr.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zx::qe {

// The elements of a collection as IQEPersist, in iteration order, each with a reference.
class PersistElements {
public:
    PersistElements() = default;
    ~PersistElements();
    PersistElements(const PersistElements&) = delete;
    PersistElements& operator=(const PersistElements&) = delete;

    // The collection's Count; an element that is not persistable: 0x80049207 (message 233).
    void expect(LONG count);
    void add(IUnknown* element);
    // A walk that did not give Count elements: E_UNEXPECTED (the records would not match the
    // count written before them).
    void requireExpected() const;

    std::span<IQEPersist* const> items() const noexcept { return elements; }

private:
    std::vector<IQEPersist*> elements;
    size_t expected = 0;
};

// Every element of the collection (none for null).
template <class Collection>
void collectPersistElements(Collection* collection, PersistElements& elements) {
    if (!collection)
        return;
    LONG count = 0;
    const HRESULT hr = collection->get_Count(&count);
    if (FAILED(hr))
        throw QEException(hr);
    elements.expect(count);
    for (CollectionIter<IUnknown> walk(collection); walk.current(); walk.next())
        elements.add(walk.current());
    elements.requireExpected();
}

void prepareElements(std::span<IQEPersist* const> elements, QESaveState& state);
void saveElements(std::span<IQEPersist* const> elements, QESaveState& state,
                  const QEPersistTag& tag, bool onlyRegistered);
void appendElementIds(std::span<IQEPersist* const> elements, const QESaveState& state,
                      std::vector<uint32_t>& ids);
void saveReferenceIds(std::span<const uint32_t> ids, QESaveState& state, const QEPersistTag& tag,
                      std::u16string_view itemName);
void readReferenceIds(QERecordArchiveBase& archive, const QEPersistTag& tag,
                      std::u16string_view itemName, std::vector<uint32_t>& ids);
// The persistable object loaded under the id; none: E_UNEXPECTED.
IUnknown* referencedObject(QELoadState& state, uint32_t id);
// The save id of an object a record refers to: 0 for none and for one the save did not
// register; an object that cannot be persisted: E_UNEXPECTED.
uint32_t referenceId(IUnknown* object, QESaveState& state);

// The object loaded under an id a record refers to, as I: null for 0 and, after an assertion,
// for an id of no loaded object or of one that is no I.
template <class I>
CComPtr<I> optionalReference(QELoadState& state, uint32_t id) {
    CComPtr<I> found;
    if (id == 0)
        return found;
    IUnknown* object = state.GetObjectForId(id);
    if (object)
        object->QueryInterface(ZX_IID_OF(I), reinterpret_cast<void**>(&found));
    QE_ASSERT(found != NULL);
    return found;
}

} // namespace zx::qe

// PrepareToSave on every element of the collection, in order (nothing for null).
template <class Collection>
void PrepareCollectionToSave(Collection* collection, QESaveState& state) {
    zx::qe::PersistElements elements;
    zx::qe::collectPersistElements(collection, elements);
    zx::qe::prepareElements(elements.items(), state);
}

// Writes the collection under the tag (version 2304) with each element's record inside. With
// onlyRegistered, only the elements that have a save id are counted and written. A null
// collection is written as an empty one.
template <class Collection>
void SaveCollection(Collection* collection, QESaveState& state, const QEPersistTag& tag,
                    bool onlyRegistered) {
    zx::qe::PersistElements elements;
    zx::qe::collectPersistElements(collection, elements);
    zx::qe::saveElements(elements.items(), state, tag, onlyRegistered);
}

// Appends the save id of every element; an element without one: E_UNEXPECTED.
template <class Collection>
void GetCollectionObjectIds(Collection* collection, const QESaveState& state,
                            std::vector<uint32_t>& ids) {
    zx::qe::PersistElements elements;
    zx::qe::collectPersistElements(collection, elements);
    zx::qe::appendElementIds(elements.items(), state, ids);
}

// Writes the collection under the tag as the save ids of its elements, each an unsigned 32-bit
// value under the item name. The elements must have been registered in the prepare pass.
template <class Collection>
void SaveObjectReferences(Collection* collection, QESaveState& state, const QEPersistTag& tag,
                          std::u16string_view itemName) {
    std::vector<uint32_t> ids;
    GetCollectionObjectIds(collection, state, ids);
    zx::qe::saveReferenceIds(ids, state, tag, itemName);
}

// Reads a list written by SaveObjectReferences and adds the objects, as Element, to the target
// with its Add. A null target: E_INVALIDARG; an id of no loaded object, or an object that is not
// an Element: E_UNEXPECTED; a failing Add: its HRESULT.
template <class Element, class Target>
void LoadObjectReferences(Target* target, QELoadState& state, QERecordArchiveBase& archive,
                          const QEPersistTag& tag, std::u16string_view itemName) {
    QE_ASSERT(target != NULL);
    if (!target)
        throw QEException(E_INVALIDARG);
    std::vector<uint32_t> ids;
    zx::qe::readReferenceIds(archive, tag, itemName, ids);
    for (const uint32_t id : ids) {
        CComPtr<Element> element;
        if (FAILED(zx::qe::referencedObject(state, id)->QueryInterface(
                ZX_IID_OF(Element), reinterpret_cast<void**>(&element))) ||
            !element) {
            QE_ASSERT(!"a referenced object of another kind");
            throw QEException(E_UNEXPECTED);
        }
        const HRESULT hr = target->Add(element);
        if (FAILED(hr))
            throw QEException(hr);
    }
}

// Registers the object after its prerequisite, which is prepared first unless it is registered
// already. A null prerequisite: E_POINTER.
HRESULT registerForSaveAfter(QESaveState& state, IQEPersist* object,
                             IQEPersist* prerequisite) noexcept;

// Whether a tag read from data is the expected one: not when both ids are non-zero and differ,
// nor when both names are non-empty and differ.
bool TagsMatch(const QEPersistTag& found, const QEPersistTag& expected) noexcept;

// Reads the next record header and checks its tag: it differs when both ids are non-zero and
// differ, or both names are non-empty and differ. A different record is ended (so the archive
// stands after it) and E_FAIL thrown; otherwise id and version are the record's (2304 when it
// stores none).
void ExpectRecord(QERecordArchiveBase& archive, const QEPersistTag& expected, uint32_t& id,
                  uint16_t& version);

#endif
