// The saved record of a table, with its fields, parameters, indexes and properties.
#include "qetable.h"

#include "iqeparameters.h"
#include "qeconnection.h"
#include "qedatabasefield.h"
#include "qefields.h"
#include "qeindex.h"
#include "qeindexes.h"
#include "qeparameter.h"
#include "qeparameters.h"
#include "qepersisthelpers.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qerecordio.h"

#include "atl/comptr.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Writes a table as one versioned record and reads it back. Saving first registers the connection
// and the table in prepareToSave, then saveObject writes the plain values, the collections and the
// remaining values in a fixed order. Loading follows that same order, and the version found in the
// record decides which of the later entries are read. Load failures are thrown, not returned. This
// number goes into each saved table record and has to match the newest entry that load expects.
constexpr uint16_t kTableVersion = 2309;

// The collection a getter gives; null when it fails.
template <class Collection, class Getter>
CComPtr<Collection> collectionOf(Getter&& get) {
    CComPtr<Collection> collection;
    if (FAILED(get(&collection)))
        collection.Release();
    return collection;
}

// The elements loaded from a collection of records, each made by load; the first failure is
// thrown.
template <class Element, class Load>
std::vector<Element*> loadElements(QERecordArchiveBase& archive, const QEPersistTag& tag,
                                   Load&& load) {
    // The elements are gathered first and handed back after the collection's end has been read, so
    // the caller adds nothing to the table until the whole collection has loaded.
    std::vector<Element*> loaded;
    const uint32_t count = archive.readCollection(tag);
    for (uint32_t i = 0; i < count; ++i) {
        Element* element = nullptr;
        ThrowIfFailed(load(&element));
        loaded.push_back(element);
    }
    archive.endReadCollection();
    return loaded;
}

} // namespace

template <class Io>
void CQETable::persistHead(Io& io) {
    // The writer and the reader both run through this one list, so names and order agree on both
    // sides. A change of order here changes the layout for both.
    io.text(u"Name", name);
    io.text(u"Description", description);
    io.text(u"QualifiedName", qualifiedName);
    io.textList(kQETagQualifiers, u"Qualifier", qualifiers);
    io.enumeration(u"Type", tableType);
    io.text(u"Alias", alias);
    io.flag(u"IsFlat", isFlat);
    io.flag(u"IsLinkable", isLinkable);
}

template <class Io>
void CQETable::persistTail(Io& io) {
    io.text(u"CommandText", commandText);
    // The number is the record version that brought the entry in. A record of version 2306 has the
    // external indexes and the overridden name, but no fileName.
    io.text(u"ExternalIndexes", externalIndexes, 2305);
    io.text(u"OverriddenQualifiedTableName", overriddenQualifiedTableName, 2306);
    io.text(u"fileName", fileName, 2307);
}

HRESULT CQETable::prepareToSave(QESaveState& state) {
    QE_ASSERT(connection != NULL);
    if (!connection)
        return raise(E_UNEXPECTED);
    IQEPersist* owner = static_cast<IQEPersist*>(connection);
    // The connection is registered first, because the table is then registered to be saved after
    // it.
    HRESULT hr = RegisterTableConnection(state, owner, this);
    if (SUCCEEDED(hr))
        hr = registerForSaveAfter(state, this, owner);
    // With the default option the work ends here, and the collections are not prepared. With
    // another option the getters below may fetch fields and parameters from the driver, so
    // preparing can call out.
    if (FAILED(hr) || state.getSaveOptions() == QESave_Default)
        return hr;
    PrepareCollectionToSave(
        collectionOf<IQEFields>([&](IQEFields** out) { return get_Fields(out); }).p, state);
    PrepareCollectionToSave(
        collectionOf<IQEParameters>([&](IQEParameters** out) { return get_Parameters(out); }).p,
        state);
    // The member is passed directly and not through get_Indexes, which could fetch.
    PrepareCollectionToSave(static_cast<IQEIndexes*>(indexes), state);
    PrepareCollectionToSave(
        collectionOf<IQEProperties>([&](IQEProperties** out) { return get_Properties(out); }).p,
        state);
    return S_OK;
}

HRESULT CQETable::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // The same option that ends prepareToSave early limits the collections here to elements
    // already registered, since the others were not prepared.
    const bool onlyRegistered = state.getSaveOptions() == QESave_Default;
    BeginSavedRecord(archive, state, kQETagTable, this, kTableVersion);
    QERecordWriter writer(archive);
    persistHead(writer);
    SaveCollection(
        collectionOf<IQEFields>([&](IQEFields** out) { return get_Fields(out); }).p, state,
        kQETagFields, onlyRegistered);
    SaveCollection(
        collectionOf<IQEParameters>([&](IQEParameters** out) { return get_Parameters(out); }).p,
        state, kQETagParameters, onlyRegistered);
    // Indexes are not fetched for saving.
    SaveCollection(static_cast<IQEIndexes*>(indexes), state, kQETagIndexes, onlyRegistered);
    persistTail(writer);
    // From here on the entries are written without version numbers, but load reads them by
    // version: the binary data from 2307, the table id from 2308 and the properties from 2309. A
    // new entry belongs after these, with a higher version.
    archive.writeBytes(u"binaryData", binaryData, binaryDataLength);
    archive.writeString(u"TableId", tableId);
    CComPtr<IQEProperties> properties;
    const HRESULT hr = get_Properties(&properties);
    if (FAILED(hr))
        return hr;
    // Properties are restricted to registered ones whatever the save option, unlike the three
    // collections above.
    SaveCollection(properties.p, state, kQETagProperties, true);
    archive.endRecord();
    return S_OK;
}

HRESULT CQETable::CreateFromArchive(CQETable** ppTable, CQESession* session, CQEConnection& owner,
                                    QELoadState& state, QERecordArchiveBase& archive) noexcept {
    return CreateChildFromArchive(ppTable, owner, session, state, archive);
}

void CQETable::load(QELoadState& state, QERecordArchiveBase& archive) {
    // A loaded table is offline from the start, so the getters fetch for it only when the
    // connection is open.
    setIsOffline(true);
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagTable, this);
    CQESession* session = getQESession();
    QERecordReader reader(archive, version);
    persistHead(reader);

    QE_ASSERT(fields == NULL);
    ThrowIfFailed(ensureFields());
    // The table is handed to CreateFromArchive as the owner, so the fields are only appended here
    // and do not go through adoptField. The indexes and parameters below are treated the same way.
    for (CQEDatabaseField* field : loadElements<CQEDatabaseField>(
             archive, kQETagFields, [&](CQEDatabaseField** made) {
                 return CQEDatabaseField::CreateFromArchive(made, session, *this, state, archive);
             }))
        ThrowIfFailed(fields->append(field));

    ThrowIfFailed(adoptLoadedParameters(loadElements<CQEParameter>(
        archive, kQETagParameters, [&](CQEParameter** made) {
            return CQEParameter::CreateFromArchive(made, session, this, this, state, archive);
        })));

    QE_ASSERT(indexes == NULL);
    ThrowIfFailed(ensureIndexes());
    for (CQEIndex* index : loadElements<CQEIndex>(archive, kQETagIndexes, [&](CQEIndex** made) {
             return CQEIndex::CreateFromArchive(made, session, *this, state, archive);
         }))
        ThrowIfFailed(indexes->append(index));

    persistTail(reader);
    if (reader.holds(2307)) {
        // The old buffer is freed and both members are reset before the read, so a throw from it
        // leaves a null pointer and a zero length, not a freed buffer.
        std::free(std::exchange(binaryData, nullptr));
        binaryDataLength = 0;
        binaryData = ReadHeapBytes(archive, u"binaryData", binaryDataLength);
    }
    reader.text(u"TableId", tableId, 2308);
    if (reader.holds(2309)) {
        std::vector<CComPtr<IQEProperty>> loaded;
        const uint32_t count = archive.readCollection(kQETagProperties);
        for (uint32_t i = 0; i < count; ++i) {
            CQEProperty* property = nullptr;
            ThrowIfFailed(CQEProperty::CreateFromArchive(&property, session, state, archive));
            // Attach takes over the reference without adding one. If a later property fails to
            // load, the exception releases those already gathered.
            loaded.emplace_back().Attach(property);
        }
        archive.endReadCollection();
        // Without loaded properties the collection is not made, so tableProperties stays null, and
        // initCopy then has none to copy.
        if (!loaded.empty()) {
            QE_ASSERT(tableProperties == NULL);
            ThrowIfFailed(ensureProperties());
            for (const CComPtr<IQEProperty>& property : loaded)
                ThrowIfFailed(tableProperties->appendProperty(property, true));
        }
    }
    archive.endReadRecord();
}

// Returns the first failure for load to throw. Parameters appended before it stay in the
// collection.
HRESULT CQETable::adoptLoadedParameters(const std::vector<CQEParameter*>& loaded) {
    QE_ASSERT(parameters == NULL);
    HRESULT hr = ensureParameters();
    for (size_t i = 0; SUCCEEDED(hr) && i < loaded.size(); ++i)
        hr = parameters->append(loaded[i]);
    return hr;
}
