// A persistable test class over the persistence protocol: a named object that registers itself
// with prerequisites and followers, and whose record holds its name, its children (each child's
// own record) and its references (the save ids of objects saved elsewhere). Tests own the
// nodes: the lists of prerequisites and followers hold no references, so that cycles of them
// can be built.
#ifndef ZX_TESTS_PERSISTNODE_H
#define ZX_TESTS_PERSISTNODE_H

#include "comfake.h"
#include "persisttesting.h"
#include "qememorydatastream.h"
#include "qeobjects.h"
#include "qepersisthelpers.h"
#include "qepersistimpl.h"
#include "qetslvrecordarchive.h"
#include "sessiontesting.h"

#include "atl/comptr.h"

#include <functional>
#include <string>
#include <vector>

namespace zxtest {

// A collection of the objects of a session (CQEObjects), writable, held through its interface.
class ObjectsPtr {
public:
    static ObjectsPtr make(CQESession* session) {
        ObjectsPtr made;
        CQEObjects::Create(&made.object, session);
        made.face.Attach(made.object);
        made.object->setReadOnly(false);
        return made;
    }
    CQEObjects* get() const noexcept { return object; }
    CQEObjects* operator->() const noexcept { return object; }

private:
    CComPtr<IQEObjects> face;
    CQEObjects* object = nullptr;
};

class PersistNode final : public ComFake<IQEBase>, public IQEPersistImpl {
public:
    // The record's version: the first one, or a newer one with a further value.
    static constexpr uint16_t kVersion = 2304;
    static constexpr uint16_t kNewerVersion = 2305;

    static CComPtr<PersistNode> make(CQESession* session, std::u16string nodeName = {}) {
        CComPtr<PersistNode> node(new PersistNode);
        node->name = std::move(nodeName);
        node->children = ObjectsPtr::make(session);
        node->references = ObjectsPtr::make(session);
        return node;
    }

    IQEPersist* persist() { return static_cast<IQEPersist*>(this); }
    IQEBase* base() { return static_cast<IQEBase*>(this); }

    // The IUnknown of both interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IQEPersist) {
            *ppv = persist();
            AddRef();
            return S_OK;
        }
        return ComFake<IQEBase>::QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ComFake<IQEBase>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComFake<IQEBase>::Release(); }

    HRESULT prepareToSave(QESaveState& state) override {
        ++prepared;
        if (onPrepare)
            onPrepare();
        if (FAILED(prepareFailure))
            return prepareFailure;
        const HRESULT hr = state.registerObject(persist(), before, after);
        if (FAILED(hr))
            return hr;
        PrepareCollectionToSave(children.get(), state);
        return S_OK;
    }

    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override {
        ++saved;
        archive.beginRecord(kQETagLink, state.getSaveId(persist()),
                            newer ? kNewerVersion : kVersion);
        archive.writeString(u"Name", NQLib500::SWCharString(name));
        SaveCollection(children.get(), state, kQETagLinks, childrenOnlyRegistered);
        SaveObjectReferences(references.get(), state, kQETagRequiredFields, u"Field");
        if (newer)
            archive.writeUInt32(u"Extra", 77);
        archive.endRecord();
        return S_OK;
    }

    // Reads a node's record and its children's, registering each with the load state.
    static CComPtr<PersistNode> load(CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) {
        uint32_t id = 0;
        uint16_t version = 0;
        ExpectRecord(archive, kQETagLink, id, version);
        CComPtr<PersistNode> node = make(session);
        node->setIsOffline(true);
        node->loadedId = id;
        node->loadedVersion = version;
        if (FAILED(state.registerObject(node->persist(), id)))
            throw QEException(E_FAIL);
        NQLib500::SWCharString text;
        archive.readString(u"Name", text);
        node->name = text.view();
        const uint32_t count = archive.readCollection(kQETagLinks);
        for (uint32_t i = 0; i < count; ++i)
            node->children->append(load(session, state, archive)->base());
        archive.endReadCollection();
        LoadObjectReferences<IQEBase>(node->references.get(), state, archive, kQETagRequiredFields,
                                      u"Field");
        archive.endReadRecord();
        return node;
    }

    // The node a collection holds at the position.
    static PersistNode* at(const ObjectsPtr& collection, size_t position) {
        return static_cast<PersistNode*>(collection->at(position));
    }

    std::u16string name;
    std::vector<IQEPersist*> before;
    std::vector<IQEPersist*> after;
    ObjectsPtr children;
    ObjectsPtr references;
    bool childrenOnlyRegistered = false;
    bool newer = false;
    HRESULT prepareFailure = S_OK;
    std::function<void()> onPrepare;
    int prepared = 0;
    int saved = 0;
    uint32_t loadedId = 0;
    uint16_t loadedVersion = 0;

private:
    PersistNode() = default;
};

// An engine-like object that cannot be persisted.
class PlainObject final : public ComFake<IQEBase> {};

// A saving binary archive over memory, and the bytes it wrote.
struct SaveArchive {
    QEMemoryDataStream stream{4096};
    QETslvRecordArchive archive{stream, true};

    Bytes bytes() { return Bytes(stream.getData(), stream.getData() + stream.length()); }
};

// A loading binary archive over bytes.
struct LoadArchive {
    explicit LoadArchive(Bytes data)
        : bytes(std::move(data)), stream(bytes.data(), bytes.size(), 0), archive(stream, false) {}
    Bytes bytes;
    QEMemoryDataStream stream;
    QETslvRecordArchive archive;
};

// Tests of a session's persistence: new save states and nodes the test keeps.
class PersistTest : public SessionTest {
protected:
    std::unique_ptr<QESaveState> newState(QERecordArchiveBase* archive = nullptr,
                                          uint32_t options = QESave_Default) {
        std::unique_ptr<QESaveState> state;
        EXPECT_EQ(S_OK, QESaveState::Create(owner(), options, archive, state));
        return state;
    }
    PersistNode* node(std::u16string name = {}) {
        nodes.push_back(PersistNode::make(owner(), std::move(name)));
        return nodes.back();
    }

    std::vector<CComPtr<PersistNode>> nodes;
};

} // namespace zxtest

#endif
