// The helpers of persistable classes over the binary archive: child collections prepared and
// saved (all elements or only the registered ones), lists of save ids written and resolved
// again, the check of a record's tag by id and by name, enumerations, and both passes of a save
// and a load end to end.
#include "persistnode.h"
#include "qepersisterrors.h"
#include "qepersisthelpers.h"
#include "sessiontesting.h"

#include <gtest/gtest.h>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::LoadArchive;
using zxtest::PersistNode;
using zxtest::SaveArchive;
using zxtest::thrownBy;

// The base fixture supplies owner(), node() and newState(), which the tests use to build object
// graphs and the state of a save.
class QEPersistHelpersTest : public zxtest::PersistTest {
protected:
    // A collection of new nodes named n0, n1 ...
    zxtest::ObjectsPtr collectionOf(size_t count, std::vector<PersistNode*>* made = nullptr) {
        zxtest::ObjectsPtr collection = zxtest::ObjectsPtr::make(owner());
        for (size_t i = 0; i < count; ++i) {
            // The position is added to the character '0', so the names end in a digit only for up
            // to ten elements.
            PersistNode* n = node(u"n" + std::u16string(1, char16_t(u'0' + i)));
            collection->append(n->base());
            // The caller may ask for the nodes in collection order, to reach their counters and
            // settings later.
            if (made)
                made->push_back(n);
        }
        return collection;
    }
};

TEST_F(QEPersistHelpersTest, PreparingACollectionPreparesEachElementInOrder) {
    SaveArchive saving;
    auto state = newState(&saving.archive);
    std::vector<PersistNode*> elements;
    auto collection = collectionOf(3, &elements);
    // Preparing gives out save ids in collection order, starting at 1 in a new state: n0 gets 1,
    // n1 gets 2 and n2 gets 3.
    PrepareCollectionToSave(collection.get(), *state);
    for (size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(i + 1, state->getSaveId(elements[i]->persist()));
    // A null collection is accepted as having nothing to prepare; an exception here would fail the
    // test.
    PrepareCollectionToSave(static_cast<CQEObjects*>(nullptr), *state);

    // An element that cannot be persisted: 0x80049207 before any element is prepared.
    std::vector<PersistNode*> mixed;
    auto withPlain = collectionOf(1, &mixed);
    CComPtr<IQEBase> plain(new zxtest::PlainObject);
    // The plain object comes after a good node. If elements were checked one at a time while
    // preparing, the node would already be prepared when the plain one is found; its count of 0
    // below shows that the check comes first.
    withPlain->append(plain);
    const auto refused = thrownBy([&] { PrepareCollectionToSave(withPlain.get(), *state); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(kQENotPersistable, refused->hr);
    EXPECT_EQ(kQENotPersistableMessage, refused->resId);
    EXPECT_EQ(0, mixed[0]->prepared);

    // An element's failure comes as its HRESULT, without a message of the helper's.
    std::vector<PersistNode*> failing;
    auto withFailure = collectionOf(2, &failing);
    // The first of two elements fails, so the untouched second one shows that preparing stops at
    // the first failure. Unlike the type check above, this can happen after earlier elements were
    // prepared.
    failing[0]->prepareFailure = E_ACCESSDENIED;
    const auto failed = thrownBy([&] { PrepareCollectionToSave(withFailure.get(), *state); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(E_ACCESSDENIED, failed->hr);
    EXPECT_EQ(0u, failed->resId);
    EXPECT_EQ(0, failing[1]->prepared);
}

TEST_F(QEPersistHelpersTest, SavingACollectionWritesTheRecordsItCounts) {
    // prepared lists the positions registered before saving, null passes no collection at all, and
    // written holds the names expected back in order. A null collection must still write an empty
    // one, because the reading side below always opens a collection.
    struct Case {
        const char* what;
        size_t elements;
        std::vector<size_t> prepared;
        bool onlyRegistered;
        bool null;
        std::vector<std::u16string> written;
    };
    const Case cases[] = {
        {"every element", 3, {}, false, false, {u"n0", u"n1", u"n2"}},
        {"the registered ones", 4, {3, 1}, true, false, {u"n1", u"n3"}},
        {"none registered", 3, {}, true, false, {}},
        {"an empty collection", 0, {}, false, false, {}},
        {"no collection", 0, {}, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveArchive saving;
        auto state = newState(&saving.archive);
        std::vector<PersistNode*> elements;
        auto collection = collectionOf(c.elements, &elements);
        // The second case registers 3 before 1 but expects n1 before n3: the records follow the
        // order of the collection, not that of registration.
        for (size_t position : c.prepared)
            ASSERT_EQ(S_OK, state->registerObject(elements[position]->persist()));
        saving.archive.beginRecord(kQETagSession, 0, 2306);
        SaveCollection(c.null ? nullptr : collection.get(), *state, kQETagConnections,
                       c.onlyRegistered);
        // A value placed right behind the collection. If the written count and the number of
        // records disagreed, the reading side would not be standing on it after the collection.
        saving.archive.writeUInt32(u"After", 0xC0FFEE);
        saving.archive.endRecord();

        LoadArchive loading(saving.bytes());
        QELoadState loadState(owner());
        QEPersistTag tag{};
        uint32_t id = 0;
        uint16_t version = 0;
        loading.archive.readRecord(tag, id, version);
        // The count comes before the elements. In the second case it must be 2, the number of
        // registered elements, and not the 4 that the collection holds.
        const uint32_t count = loading.archive.readCollection(kQETagConnections);
        ASSERT_EQ(c.written.size(), count);
        for (size_t i = 0; i < count; ++i) {
            auto loaded = PersistNode::load(owner(), loadState, loading.archive);
            EXPECT_EQ(c.written[i], loaded->name);
            EXPECT_TRUE(loaded->getIsOffline());
        }
        loading.archive.endReadCollection();
        uint32_t after = 0;
        loading.archive.readUInt32(u"After", after);
        EXPECT_EQ(0xC0FFEEu, after);
    }
}

TEST_F(QEPersistHelpersTest, ReferencesAreWrittenAsIdsAndResolvedAgain) {
    SaveArchive saving;
    auto state = newState(&saving.archive);
    std::vector<PersistNode*> targets;
    auto referenced = collectionOf(3, &targets);
    PersistNode* holder = node(u"holder");
    // The order differs from that of saving and one target appears twice, so sorting the
    // references or dropping duplicates would be noticed.
    for (PersistNode* target : {targets[2], targets[0], targets[2]})
        holder->references->append(target->base());
    // The targets are saved before the holder, which refers to them.
    PersistNode* root = node(u"root");
    // The children are visited in this order, which settles the ids: root 1, the three targets 2,
    // 3 and 4, and the holder 5.
    for (PersistNode* target : targets)
        root->children->append(target->base());
    root->children->append(holder->base());
    // The first pass has to finish before ids are asked for, since an object gets its save id when
    // it is prepared.
    ASSERT_EQ(S_OK, root->persist()->PrepareToSave(state->getCookie()));
    std::vector<uint32_t> ids;
    GetCollectionObjectIds(holder->references.get(), *state, ids);
    // References to targets 2, 0 and 2 become 4, 2 and 4: one id per entry, repeated where the
    // object is.
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 4}), ids);
    ASSERT_EQ(S_OK, root->persist()->SaveObject(state->getCookie()));

    LoadArchive loading(saving.bytes());
    QELoadState loadState(owner());
    auto loaded = PersistNode::load(owner(), loadState, loading.archive);
    ASSERT_EQ(4u, loaded->children->size());
    // The holder was appended after the three targets, so it is at position 3.
    PersistNode* loadedHolder = PersistNode::at(loaded->children, 3);
    ASSERT_EQ(3u, loadedHolder->references->size());
    // Pointers are compared, not names: a reference must lead to the very object loaded as a
    // child, and both entries with id 4 must lead to the same one.
    EXPECT_EQ(PersistNode::at(loaded->children, 2), PersistNode::at(loadedHolder->references, 0));
    EXPECT_EQ(PersistNode::at(loaded->children, 0), PersistNode::at(loadedHolder->references, 1));
    EXPECT_EQ(PersistNode::at(loaded->children, 2), PersistNode::at(loadedHolder->references, 2));

    // A referenced object that was not prepared cannot be written.
    PersistNode* stranger = node();
    // The list now has three entries with ids and a last one without, and that single entry is
    // enough to make the whole call fail.
    holder->references->append(stranger->base());
    std::vector<uint32_t> more;
    EXPECT_EQ(E_UNEXPECTED, zxtest::failureOf([&] {
                  GetCollectionObjectIds(holder->references.get(), *state, more);
              }));
    // Writing the references meets the same missing id and reports it with the same code.
    EXPECT_EQ(E_UNEXPECTED, zxtest::failureOf([&] {
                  SaveObjectReferences(holder->references.get(), *state, kQETagFields, u"Field");
              }));
}

TEST_F(QEPersistHelpersTest, LoadingReferencesFailsCleanly) {
    // A list of ids 1 and 9, of which only 1 is loaded.
    SaveArchive saving;
    saving.archive.beginRecord(kQETagQueryInfo, 0, 2304);
    // The list is put together by hand as a collection of plain numbers, so it can name an id that
    // no saved object has.
    saving.archive.beginCollection(kQETagRequiredFields, 2, 2304);
    saving.archive.writeUInt32(u"Field", 1);
    saving.archive.writeUInt32(u"Field", 9);
    saving.archive.endCollection();
    saving.archive.endRecord();
    const Bytes bytes = saving.bytes();

    PersistNode* one = node();
    CComPtr<IQEBase> plain(new zxtest::PlainObject);
    // Each case has one thing wrong and the rest in order, so the expected code can have only that
    // cause. With no target, for example, both ids are loaded.
    struct Case {
        const char* what;
        bool nullTarget;
        bool readOnlyTarget;
        bool nineLoaded;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no target", true, false, true, E_INVALIDARG},
        {"an id of no loaded object", false, false, false, E_UNEXPECTED},
        {"a target that refuses the element", false, true, true, ZX_HR(0x80049006u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadArchive loading(bytes);
        QELoadState loadState(owner());
        // Registering under id 1 stands in for having loaded that object from an archive. The load
        // state is new in each case, so it has to be done again.
        ASSERT_EQ(S_OK, loadState.registerObject(one->persist(), 1));
        PersistNode* nine = node();
        if (c.nineLoaded) {
            // Without this, id 1 still resolves and the failure comes from the second entry of the
            // list.
            ASSERT_EQ(S_OK, loadState.registerObject(nine->persist(), 9));
        }
        zxtest::ObjectsPtr target = zxtest::ObjectsPtr::make(owner());
        // A read-only collection refuses the append, and its own error code must reach the caller
        // unchanged.
        target->setReadOnly(c.readOnlyTarget);
        QEPersistTag tag{};
        uint32_t id = 0;
        uint16_t version = 0;
        // LoadObjectReferences starts at the collection, so the header of the enclosing record has
        // to be read first.
        loading.archive.readRecord(tag, id, version);
        EXPECT_EQ(c.expected, zxtest::failureOf([&] {
                      LoadObjectReferences<IQEBase>(c.nullTarget ? nullptr : target.get(),
                                                    loadState, loading.archive,
                                                    kQETagRequiredFields, u"Field");
                  }));
        zxtest::takeRaised();
    }
}

// The binary archive as an archive that names its records instead of numbering them, as the
// XML archive does: record tags come back with their name and no id.
class NamingArchive final : public QERecordArchiveBase {
public:
    // Only a reference is kept, so the binary archive must outlive this object. The two share one
    // read position: a read through either moves both.
    explicit NamingArchive(QERecordArchiveBase& binary)
        : QERecordArchiveBase(false), inner(binary) {}

    uint32_t getFormat() override { return 2; }
    void readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) override {
        inner.readRecord(tag, id, version);
        // The binary archive identifies the tag by its id, so the name is looked up in the table
        // of known tags. An id that is not in the table leaves the tag as it was read.
        for (const QEPersistTag* known : kQEPersistTags) {
            if (known->id == tag.id) {
                tag = *known;
                break;
            }
        }
        // Cleared after the lookup, because copying the table entry brings the id back. With it in
        // place, the tag could still be matched by id and the comparison by name would go
        // untested.
        tag.id = 0;
    }
    void endReadRecord() override { inner.endReadRecord(); }
    uint32_t readCollection(const QEPersistTag& tag) override { return inner.readCollection(tag); }
    void endReadCollection() override { inner.endReadCollection(); }
    void readBytes(std::u16string_view n, std::unique_ptr<BYTE[]>& b, uint32_t& c) override {
        inner.readBytes(n, b, c);
    }
    void readVariant(std::u16string_view n, VARIANT& v, IGetObjectForId* o) override {
        inner.readVariant(n, v, o);
    }
    void readBool(std::u16string_view n, bool& v) override { inner.readBool(n, v); }
    void readDouble(std::u16string_view n, double& v) override { inner.readDouble(n, v); }
    void readInt64(std::u16string_view n, int64_t& v) override { inner.readInt64(n, v); }
    void readUInt32(std::u16string_view n, uint32_t& v) override { inner.readUInt32(n, v); }
    void readInt32(std::u16string_view n, int32_t& v) override { inner.readInt32(n, v); }
    void readUInt16(std::u16string_view n, uint16_t& v) override { inner.readUInt16(n, v); }
    void readInt16(std::u16string_view n, int16_t& v) override { inner.readInt16(n, v); }
    void readUInt8(std::u16string_view n, uint8_t& v) override { inner.readUInt8(n, v); }
    void readInt8(std::u16string_view n, int8_t& v) override { inner.readInt8(n, v); }
    void readString(std::u16string_view n, SWCharString& v) override { inner.readString(n, v); }

    // A loading archive: no writer is called.
    void beginRecord(const QEPersistTag&, uint32_t, uint16_t) override { refuse(); }
    void endRecord() override { refuse(); }
    void beginCollection(const QEPersistTag&, uint32_t, uint16_t) override { refuse(); }
    void endCollection() override { refuse(); }
    void writeBytes(std::u16string_view, const BYTE*, uint32_t) override { refuse(); }
    void writeVariant(std::u16string_view, const VARIANT&, IGetIdForObject*) override { refuse(); }
    void writeBool(std::u16string_view, bool) override { refuse(); }
    void writeDouble(std::u16string_view, double) override { refuse(); }
    void writeInt64(std::u16string_view, int64_t) override { refuse(); }
    void writeUInt32(std::u16string_view, uint32_t) override { refuse(); }
    void writeInt32(std::u16string_view, int32_t) override { refuse(); }
    void writeUInt16(std::u16string_view, uint16_t) override { refuse(); }
    void writeInt16(std::u16string_view, int16_t) override { refuse(); }
    void writeUInt8(std::u16string_view, uint8_t) override { refuse(); }
    void writeInt8(std::u16string_view, int8_t) override { refuse(); }
    void writeString(std::u16string_view, const SWCharString&) override { refuse(); }

private:
    // Throwing makes a write during loading fail the test, where an empty body would let it pass
    // unseen.
    [[noreturn]] static void refuse() { throw QEException(E_UNEXPECTED); }
    QERecordArchiveBase& inner;
};

TEST_F(QEPersistHelpersTest, ARecordOfAnotherTagIsSkippedAndRefused) {
    // A Table record (version 2309) with values, then a Link record of the first version.
    SaveArchive saving;
    saving.archive.setMasking(true);
    saving.archive.beginRecord(kQETagTable, 5, 2309);
    saving.archive.writeString(u"Name", SWCharString(u"orders"));
    // A record inside the Table record, so skipping has to follow the nesting. Stopping at the
    // first end of a record would leave the archive inside Table and not in front of Link.
    saving.archive.beginRecord(kQETagDatabaseField, 0, 2304);
    saving.archive.endRecord();
    saving.archive.endRecord();
    saving.archive.beginRecord(kQETagLink, 6, 2304);
    saving.archive.endRecord();
    const Bytes bytes = saving.bytes();

    struct Case {
        const char* what;
        bool byName;
    };
    // Both runs read the same bytes; only the way in which the record announces its tag differs.
    for (const Case c : {Case{"by id", false}, Case{"by name", true}}) {
        SCOPED_TRACE(c.what);
        LoadArchive loading(bytes);
        NamingArchive naming(loading.archive);
        QERecordArchiveBase& archive =
            c.byName ? static_cast<QERecordArchiveBase&>(naming) : loading.archive;
        // 99 is neither an id nor a version in these bytes, so finding it unchanged after the
        // mismatch shows that the refused record's values were not handed out.
        uint32_t id = 99;
        uint16_t version = 99;
        // Link is asked for while Table comes first in the archive.
        const auto mismatch = thrownBy([&] { ExpectRecord(archive, kQETagLink, id, version); });
        ASSERT_TRUE(mismatch);
        EXPECT_EQ(E_FAIL, mismatch->hr);
        EXPECT_EQ(0u, mismatch->resId);
        EXPECT_EQ(99u, id);
        // The refused record is already closed, so the caller must not call endReadRecord for it.
        // After a match the record stays open and the caller does end it, as below.
        EXPECT_EQ(0u, loading.archive.openRecordCount());
        // The archive stands after the whole Table record: the Link record comes next.
        ExpectRecord(archive, kQETagLink, id, version);
        EXPECT_EQ(6u, id);
        EXPECT_EQ(2304, version);
        archive.endReadRecord();
    }

    // A tag with neither id nor name matches any record.
    LoadArchive loading(bytes);
    // With nothing to compare, the first record is accepted: the Table record with id 5 and
    // version 2309, which was refused above.
    const QEPersistTag anything{0, u""};
    uint32_t id = 0;
    uint16_t version = 0;
    ExpectRecord(loading.archive, anything, id, version);
    EXPECT_EQ(5u, id);
    EXPECT_EQ(2309, version);
}

TEST_F(QEPersistHelpersTest, EnumerationValuesWithoutNamesRoundTrip) {
    // Negative numbers and both limits of int32_t are included, so a narrower or unsigned form on
    // the way would change a value.
    const int32_t values[] = {0, 3, -1, 12345, INT32_MIN, INT32_MAX};
    SaveArchive saving;
    auto state = newState(&saving.archive);
    saving.archive.beginRecord(kQETagLink, 0, 2304);
    for (const int32_t value : values)
        saving.archive.writeEnum(u"Join", value, state->getEnumNames(QEPersistedEnum::JoinType));
    saving.archive.endRecord();

    LoadArchive loading(saving.bytes());
    QELoadState loadState(owner());
    uint32_t id = 0;
    uint16_t version = 0;
    ExpectRecord(loading.archive, kQETagLink, id, version);
    // The values share one name and are read back in the order in which they were written.
    for (const int32_t value : values) {
        // 7 is not among the values, so a read that leaves its target alone is noticed.
        int32_t read = 7;
        loading.archive.readEnum(u"Join", read, loadState.getEnumValues());
        EXPECT_EQ(value, read);
    }
}

TEST_F(QEPersistHelpersTest, BothPassesEndToEnd) {
    // root
    //   a (needs p first)  b (newer record)  c (registered only when something refers to it)
    //   d refers to p and a
    // p is not a child of root: it is written where it is prepared, inside a's children.
    SaveArchive saving;
    saving.archive.setMasking(true);
    auto state = newState(&saving.archive);
    PersistNode* root = node(u"root");
    PersistNode* a = node(u"a");
    PersistNode* b = node(u"b");
    PersistNode* d = node(u"d");
    PersistNode* p = node(u"p");
    PersistNode* c = node(u"c");
    // Makes p be prepared on behalf of a, so it is registered by the time a saves its children.
    a->before = {p->persist()};
    a->children->append(p->base());
    // Only registered children of a are written; p passes this filter because it has been
    // prepared.
    a->childrenOnlyRegistered = true;
    b->newer = true;
    // Both targets are written before d, p inside a and a as the first child of root, so their ids
    // are known when d is loaded.
    d->references->append(p->base());
    d->references->append(a->base());
    for (PersistNode* child : {a, b, d})
        root->children->append(child->base());
    root->childrenOnlyRegistered = true;
    // The first pass walks the graph and registers the objects; the second relies on the ids given
    // here and on who is registered.
    ASSERT_EQ(S_OK, root->persist()->PrepareToSave(state->getCookie()));
    // c was never prepared: the root's registered-only collection leaves it out.
    root->children->append(c->base());
    ASSERT_EQ(S_OK, root->persist()->SaveObject(state->getCookie()));
    EXPECT_EQ(0, c->saved);
    // d refers to p as well, but a reference writes only the id, so p is saved once.
    EXPECT_EQ(1, p->saved);

    LoadArchive loading(saving.bytes());
    QELoadState loadState(owner());
    auto loaded = PersistNode::load(owner(), loadState, loading.archive);
    EXPECT_EQ(0u, loading.archive.openRecordCount());
    // The stream was read to its last byte, so no record or value was left over or passed by.
    EXPECT_EQ(loading.stream.length(), loading.stream.tell());

    ASSERT_EQ(3u, loaded->children->size());
    PersistNode* la = PersistNode::at(loaded->children, 0);
    PersistNode* lb = PersistNode::at(loaded->children, 1);
    PersistNode* ld = PersistNode::at(loaded->children, 2);
    EXPECT_EQ(u"a", la->name);
    EXPECT_EQ(u"b", lb->name);
    EXPECT_EQ(u"d", ld->name);
    // The extra value of the newer record was skipped.
    EXPECT_EQ(PersistNode::kNewerVersion, lb->loadedVersion);
    ASSERT_EQ(1u, la->children->size());
    PersistNode* lp = PersistNode::at(la->children, 0);
    EXPECT_EQ(u"p", lp->name);
    ASSERT_EQ(2u, ld->references->size());
    // The reference leads to the object loaded inside a's children, one level below d's own
    // siblings, so ids are resolved across the whole graph.
    EXPECT_EQ(lp, PersistNode::at(ld->references, 0));
    EXPECT_EQ(la, PersistNode::at(ld->references, 1));

    // Every loaded object under the id it was saved with, in load order.
    std::vector<IQEPersist*> loadedObjects;
    loadState.getLoadedObjects(loadedObjects);
    // The order is depth first: a is followed by its child p before b comes. c is missing because
    // it was not saved, and the size check below would catch it as a sixth object.
    const std::vector<std::pair<PersistNode*, PersistNode*>> pairs = {
        {root, loaded}, {a, la}, {p, lp}, {b, lb}, {d, ld}};
    ASSERT_EQ(pairs.size(), loadedObjects.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [original, copy] = pairs[i];
        SCOPED_TRACE(std::string(original->name.begin(), original->name.end()));
        EXPECT_EQ(copy->persist(), loadedObjects[i]);
        // Ids are carried through the archive and not given out anew on loading.
        EXPECT_EQ(state->getSaveId(original->persist()), copy->loadedId);
        EXPECT_EQ(static_cast<IUnknown*>(copy->persist()),
                  loadState.GetObjectForId(copy->loadedId));
        // Starts as false, so the call has to set it for the check to pass.
        VARIANT_BOOL offline = VARIANT_FALSE;
        EXPECT_EQ(S_OK, copy->persist()->get_IsOffline(&offline));
        EXPECT_EQ(VARIANT_TRUE, offline);
    }
}

} // namespace
