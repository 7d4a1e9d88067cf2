// One description of a record's items for both directions: a class writes its items once, as a
// function template over the item visitor, and QERecordWriter writes them while QERecordReader
// reads them back. Each item names the first record version that holds it; the reader leaves an
// item the record's version does not reach at the value it has (the value of a new object).
// Failures are thrown as QEException, as the archive throws them.
#ifndef ZXQE_PERSIST_QERECORDIO_H
#define ZXQE_PERSIST_QERECORDIO_H

#include "collectioniter.h"
#include "iqepersist.h"
#include "qeassert.h"
#include "qecollectioncreate.h"
#include "qeconnectedobject.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qeloadstate.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qesavestate.h"
#include "qevaluearchive.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "nqlib/swcharstring.h"

#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>


class QERecordWriter {
public:
    // state and session: what value elements need (the save names objects by their ids).
    explicit QERecordWriter(QERecordArchiveBase& target, QESaveState* state = nullptr,
                            CQESession* session = nullptr) noexcept
        : archive(target), saveState(state), qeSession(session) {}

    void text(std::u16string_view name, const NQLib500::SWCharString& value, uint16_t = 0) {
        archive.writeString(name, value);
    }
    void flag(std::u16string_view name, const bool& value, uint16_t = 0) {
        archive.writeBool(name, value);
    }
    void u16(std::u16string_view name, const uint16_t& value, uint16_t = 0) {
        archive.writeUInt16(name, value);
    }
    // The 32-bit items take a member of either signedness: the record fixes the stored form.
    template <class Int>
    void u32(std::u16string_view name, const Int& value, uint16_t = 0) {
        static_assert(std::is_integral_v<Int> && sizeof(Int) == 4);
        archive.writeUInt32(name, uint32_t(value));
    }
    template <class Int>
    void i32(std::u16string_view name, const Int& value, uint16_t = 0) {
        static_assert(std::is_integral_v<Int> && sizeof(Int) == 4);
        archive.writeInt32(name, int32_t(value));
    }
    // An enumeration, stored as a signed 32-bit number.
    template <class Enum>
    void enumeration(std::u16string_view name, const Enum& value, uint16_t = 0) {
        static_assert(std::is_enum_v<Enum>);
        archive.writeEnum(name, int32_t(value), nullptr);
    }
    // A typed value; objects in it are not written (a value element carries those).
    void variant(std::u16string_view name, const CComVariant& value, uint16_t = 0) {
        archive.writeVariant(name, value, nullptr);
    }
    // A value element under the tag.
    void value(const QEPersistTag& tag, const CComVariant& item, uint16_t = 0) {
        QE_ASSERT(saveState != NULL);
        if (!saveState)
            throw QEException(E_UNEXPECTED);
        WriteValueToArchive(item, qeSession, *saveState, archive, tag);
    }
    // A collection under the tag of one text item each.
    void textList(const QEPersistTag& tag, std::u16string_view item,
                  const std::vector<NQLib500::SWCharString>& list, uint16_t = 0) {
        archive.beginCollection(tag, uint32_t(list.size()), QERecordArchiveBase::kFirstVersion);
        for (const NQLib500::SWCharString& text : list)
            archive.writeString(item, text);
        archive.endCollection();
    }

private:
    QERecordArchiveBase& archive;
    QESaveState* saveState;
    CQESession* qeSession;
};

class QERecordReader {
public:
    // version: the record's; state and session: what value elements need (the load resolves
    // the ids of objects).
    QERecordReader(QERecordArchiveBase& source, uint16_t recordVersion,
                   QELoadState* state = nullptr, CQESession* session = nullptr) noexcept
        : archive(source), version(recordVersion), loadState(state), qeSession(session) {}

    void text(std::u16string_view name, NQLib500::SWCharString& value, uint16_t since = 0) {
        if (holds(since))
            archive.readString(name, value);
    }
    void flag(std::u16string_view name, bool& value, uint16_t since = 0) {
        if (holds(since))
            archive.readBool(name, value);
    }
    void u16(std::u16string_view name, uint16_t& value, uint16_t since = 0) {
        if (holds(since))
            archive.readUInt16(name, value);
    }
    template <class Int>
    void u32(std::u16string_view name, Int& value, uint16_t since = 0) {
        static_assert(std::is_integral_v<Int> && sizeof(Int) == 4);
        if (!holds(since))
            return;
        uint32_t read = 0;
        archive.readUInt32(name, read);
        value = Int(read);
    }
    template <class Int>
    void i32(std::u16string_view name, Int& value, uint16_t since = 0) {
        static_assert(std::is_integral_v<Int> && sizeof(Int) == 4);
        if (!holds(since))
            return;
        int32_t read = 0;
        archive.readInt32(name, read);
        value = Int(read);
    }
    template <class Enum>
    void enumeration(std::u16string_view name, Enum& value, uint16_t since = 0) {
        static_assert(std::is_enum_v<Enum>);
        if (!holds(since))
            return;
        int32_t number = 0;
        archive.readEnum(name, number, nullptr);
        value = Enum(number);
    }
    void variant(std::u16string_view name, CComVariant& value, uint16_t since = 0) {
        if (!holds(since))
            return;
        CComVariant read;
        archive.readVariant(name, read, nullptr);
        value = static_cast<CComVariant&&>(read);
    }
    void value(const QEPersistTag& tag, CComVariant& item, uint16_t since = 0) {
        if (!holds(since))
            return;
        QE_ASSERT(loadState != NULL);
        if (!loadState)
            throw QEException(E_UNEXPECTED);
        CComVariant read;
        ReadValueFromArchive(read, qeSession, *loadState, archive, tag);
        item = static_cast<CComVariant&&>(read);
    }

    // The texts are appended to the list, which grows as they are read.
    void textList(const QEPersistTag& tag, std::u16string_view item,
                  std::vector<NQLib500::SWCharString>& list, uint16_t since = 0) {
        if (!holds(since))
            return;
        const uint32_t count = archive.readCollection(tag);
        for (uint32_t i = 0; i < count; ++i) {
            NQLib500::SWCharString text;
            archive.readString(item, text);
            list.push_back(static_cast<NQLib500::SWCharString&&>(text));
        }
        archive.endReadCollection();
    }

    bool holds(uint16_t since) const noexcept { return version >= since; }
    uint16_t getVersion() const noexcept { return version; }

private:
    QERecordArchiveBase& archive;
    const uint16_t version;
    QELoadState* loadState;
    CQESession* qeSession;
};

// Begins the object's record under the tag with its save id (0 when it has none).
void BeginSavedRecord(QERecordArchiveBase& archive, QESaveState& state, const QEPersistTag& tag,
                      IQEPersist* object, uint16_t version);

// Reads the header of the object's record (ExpectRecord) and registers the object in the load
// state under the record's id; the record's version (2304 when it stores none).
uint16_t BeginLoadedRecord(QERecordArchiveBase& archive, QELoadState& state,
                           const QEPersistTag& tag, IQEPersist* object);

// Runs a load step (which returns an HRESULT or throws), keeping what it throws inside: a
// QEException is raised for the session and its HRESULT returned.
template <class Step>
HRESULT RunPersistStep(CQESession* session, Step&& step) noexcept {
    try {
        return step();
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, session);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        QE_ASSERT(!"unexpected exception while loading");
        return E_UNEXPECTED;
    }
}

// Makes a connected child from saved data: create makes it empty (without a reference), it
// becomes the parent's child at once, so that the reference the load state takes on it keeps it
// in the parent's tree, and then its load(state, archive) reads it. On failure the child stays
// in the tree, unlisted, and goes with it; *ppChild is null.
template <class C, class Create>
HRESULT CreateConnectedFromArchive(C** ppChild, QEConnectedObject& parent, CQESession* session,
                                   QELoadState& state, QERecordArchiveBase& archive,
                                   Create&& create) noexcept {
    HRESULT hr = create(ppChild);
    if (FAILED(hr))
        return hr;
    C* made = *ppChild;
    parent.addChild(made);
    hr = RunPersistStep(session, [&] {
        made->load(state, archive);
        return S_OK;
    });
    if (FAILED(hr))
        *ppChild = nullptr;
    return hr;
}

// Makes an object that no parent holds (a link, a sort field ...) from saved data: a new object
// of the session whose load(state, archive) reads it. The caller gets it with one reference;
// on failure *ppObject is null and the object goes with the last reference (the load state's,
// when it was registered).
template <class C>
HRESULT CreateLooseFromArchive(C** ppObject, CQESession* session, const char* sourceFile,
                               QELoadState& state, QERecordArchiveBase& archive) noexcept {
    return CreateQECollection(ppObject, session, sourceFile, [&](C& made) {
        const HRESULT hr = made.setQESession(session, true);
        if (FAILED(hr))
            return hr;
        return RunPersistStep(session, [&] {
            made.load(state, archive);
            return S_OK;
        });
    });
}

// Reads a collection of records under the tag: each element is made by C::CreateFromArchive
// and handed to add (C&) -> HRESULT, which keeps what it needs; the first failure is thrown.
template <class C, class Add>
void LoadCollectionRecords(CQESession* session, QELoadState& state, QERecordArchiveBase& archive,
                           const QEPersistTag& tag, Add&& add) {
    const uint32_t count = archive.readCollection(tag);
    for (uint32_t i = 0; i < count; ++i) {
        C* made = nullptr;
        HRESULT hr = C::CreateFromArchive(&made, session, state, archive);
        if (FAILED(hr))
            throw QEException(hr);
        hr = add(*made);
        static_cast<IQEPersist*>(made)->Release();
        if (FAILED(hr))
            throw QEException(hr);
    }
    archive.endReadCollection();
}

// The same for a child that its owner (a table, a connection) makes from no driver record.
template <class C, class Owner>
HRESULT CreateChildFromArchive(C** ppChild, Owner& owner, CQESession* session, QELoadState& state,
                               QERecordArchiveBase& archive) noexcept {
    return CreateConnectedFromArchive(ppChild, owner, session, state, archive, [&](C** made) {
        return C::CreateFromDriverInfo(made, session, &owner, nullptr);
    });
}

// Appends every element of the collection (null: none) to the list as IQEPersist, without
// references (the collection's owner keeps them); false at the first that is not persistable.
template <class Collection>
bool AppendPersistables(Collection* collection, std::vector<IQEPersist*>& list) {
    for (CollectionIter<IUnknown> it(collection); it.current(); it.next()) {
        CComQIPtr<IQEPersist> persist(it.current());
        if (!persist)
            return false;
        list.push_back(persist);
    }
    return true;
}

// The objects as IQEPersist, without references (the list keeps them); one that is not
// persistable: E_UNEXPECTED (thrown).
template <class I>
std::vector<IQEPersist*> PersistablesOf(const std::vector<CComPtr<I>>& objects) {
    std::vector<IQEPersist*> list;
    list.reserve(objects.size());
    for (const CComPtr<I>& object : objects) {
        CComQIPtr<IQEPersist> persist(object);
        QE_ASSERT(persist != NULL);
        if (!persist)
            throw QEException(E_UNEXPECTED);
        list.push_back(persist);
    }
    return list;
}

// Reads bytes into a new buffer of the C heap; null for none.
BYTE* ReadHeapBytes(QERecordArchiveBase& archive, std::u16string_view name, uint32_t& length);

// Throws a failing HRESULT as a QEException without a message (the error raised for it stays
// the one reported).
inline void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr))
        throw QEException(hr);
}

#endif
