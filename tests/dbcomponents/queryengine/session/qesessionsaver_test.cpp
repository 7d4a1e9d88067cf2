// The session saver's and loader's states and refusals, on sessions of the fake driver and of no
// driver at all.
#include "sessionsavetesting.h"

#include "iqetable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zxtest::Destination;
using zxtest::SavedBytes;

// Both helpers make their object from the current session_. Tests that load replace session_ with
// a new session first, so a loader made afterwards works on the new one. The saver and loader keep
// the result of their last operation until told that it is finished, and most refusals tested here
// depend on that state.
class SessionSaverTest : public zxtest::DriverConnectionTest {
protected:
    CComPtr<IQESessionSaver> saver() {
        CComPtr<IQESessionSaver> made;
        EXPECT_EQ(S_OK, session_->CreateSessionSaver(&made));
        return made;
    }
    CComPtr<IQESessionLoader> loader() {
        CComPtr<IQESessionLoader> made;
        EXPECT_EQ(S_OK, session_->CreateSessionLoader(&made));
        return made;
    }
    // The failure's code and the message raised with it.
    static std::pair<HRESULT, std::u16string> failure(HRESULT hr) {
        // The call under test is the argument, so it has already run and raised its error by the
        // time the message is taken here.
        return {hr, zxtest::takeRaised().message};
    }
};

// Walks one saver through save, refusal, finish and save again, then repeats the refusal after a
// save that failed.
TEST_F(SessionSaverTest, ASaveIsKeptUntilItIsFinished) {
    CComPtr<IQEConnection> connection = connect(u"");
    CComPtr<IQESessionSaver> s = saver();
    zxtest::TempFolder folder;
    CComBSTR file(NQLib500::SWCharString::fromUtf8(folder.file("a.sav")).view());
    ASSERT_EQ(S_OK, s->put_FileName(file));
    // The cast selects the variant constructor for IUnknown; the variant holds its own reference
    // to the connection.
    const CComVariant one(static_cast<IUnknown*>(connection.p));
    ASSERT_EQ(S_OK, s->Save(one, QESaveFormat_Tslv, QESave_Default));
    // Ids count from 1 and the session takes the first, although only the connection was passed.
    LONG id = 0;
    EXPECT_EQ(S_OK, s->GetSaveIDForObject(connection, &id));
    EXPECT_EQ(2, id) << "the session first, then the connection";
    EXPECT_EQ(S_OK, s->GetSaveIDForObject(session_, &id));
    EXPECT_EQ(1, id);

    const std::u16string busy = u"Unable to save until the previous save operation is finished.";
    EXPECT_EQ(std::make_pair(HRESULT(0x80049203), busy),
              failure(s->Save(one, QESaveFormat_Tslv, QESave_Default)));
    // Finishing drops the ids, so the lookup after it reports E_FAIL, as it does when nothing was
    // ever saved. The file name survives, which lets the next save succeed without a new
    // destination.
    EXPECT_EQ(S_OK, s->SaveFinished());
    EXPECT_EQ(E_FAIL, s->GetSaveIDForObject(connection, &id));
    EXPECT_EQ(S_OK, s->Save(one, QESaveFormat_Xml, QESave_Default)) << "accepted again";

    // A failed save is kept as well.
    ASSERT_EQ(S_OK, s->SaveFinished());
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
    CComPtr<IUnknown> notPersistable;
    notPersistable = logon; // a collection is no persistable object
    // The refusal comes from within a started save, so the saver counts as busy afterwards. A
    // caller has to call SaveFinished after such a failure too, or the valid save below is turned
    // down.
    EXPECT_EQ(HRESULT(0x80049207),
              s->Save(CComVariant(notPersistable.p), QESaveFormat_Tslv, QESave_Default));
    EXPECT_EQ(u"The specified object cannot be persisted.", zxtest::takeRaised().message);
    EXPECT_EQ(HRESULT(0x80049203), s->Save(one, QESaveFormat_Tslv, QESave_Default));
}

// The order of the calls matters: some refusals leave the saver busy and need SaveFinished before
// the next attempt.
TEST_F(SessionSaverTest, RefusesWhatItCannotSave) {
    CComPtr<IQEConnection> connection = connect(u"");
    CComPtr<IQESessionSaver> s = saver();
    const CComVariant one(static_cast<IUnknown*>(connection.p));
    // A missing destination is refused without making the saver busy: the next Save, with no
    // SaveFinished in between, gets as far as checking its argument.
    EXPECT_EQ(std::make_pair(HRESULT(0x80049201),
                             std::u16string(u"No destination has been specified.")),
              failure(s->Save(one, QESaveFormat_Tslv, QESave_Default)));
    CComPtr<zxtest::MemoryIStream> stream;
    // Attach takes over the reference that create returns without adding another.
    stream.Attach(zxtest::MemoryIStream::create());
    ASSERT_EQ(S_OK, s->put_Stream(stream));
    EXPECT_EQ(E_INVALIDARG, s->Save(CComVariant(int32_t(5)), QESaveFormat_Tslv, QESave_Default));
    ASSERT_EQ(S_OK, s->SaveFinished());
    // A variant that claims to be an array but has no array behind it. Its type is put back to
    // VT_EMPTY afterwards so that the destructor finds no array to clear.
    CComVariant noArray;
    noArray.vt = VT_ARRAY | VT_VARIANT;
    noArray.parray = nullptr;
    EXPECT_EQ(E_INVALIDARG, s->Save(noArray, QESaveFormat_Tslv, QESave_Default));
    noArray.vt = VT_EMPTY;
    ASSERT_EQ(S_OK, s->SaveFinished());

    // Not persistable; not saved; null.
    LONG id = 0;
    EXPECT_EQ(E_FAIL, s->GetSaveIDForObject(connection, &id)) << "no save";
    EXPECT_EQ(E_POINTER, s->GetSaveIDForObject(nullptr, &id));
    EXPECT_EQ(E_POINTER, s->GetSaveIDForObject(connection, nullptr));
    // It belongs to the same session as the saved connection, yet saving one connection does not
    // bring in its siblings. The code differs from the E_FAIL above, which means that there is no
    // save to look in.
    CComPtr<IQEConnection> other = connect(u"");
    ASSERT_EQ(S_OK, s->Save(one, QESaveFormat_Tslv, QESave_Default));
    EXPECT_EQ(std::make_pair(HRESULT(0x80049208),
                             std::u16string(u"The specified object was not saved.")),
              failure(s->GetSaveIDForObject(other, &id)));
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
    // An object of a kind that can't be saved gets its own code, not the one for an object that
    // was merely left out.
    EXPECT_EQ(HRESULT(0x80049207), s->GetSaveIDForObject(logon, &id));
    EXPECT_FALSE(stream->bytes.empty());
    EXPECT_EQ(E_POINTER, s->get_FileName(nullptr));
    EXPECT_EQ(E_POINTER, s->get_Stream(nullptr));
}

TEST_F(SessionSaverTest, FileNameAndStreamClearEachOther) {
    CComPtr<IQESessionSaver> s = saver();
    CComPtr<IQESessionLoader> l = loader();
    CComPtr<zxtest::MemoryIStream> stream;
    stream.Attach(zxtest::MemoryIStream::create());
    // The lambda is generic because saver and loader are different interfaces with the same four
    // accessors. Each call sets name, stream and name again, so it ends with the stream released,
    // which the count after both calls relies on.
    const auto check = [&](auto* target) {
        CComBSTR file(u"some.sav");
        ASSERT_EQ(S_OK, target->put_FileName(file));
        ASSERT_EQ(S_OK, target->put_Stream(stream));
        BSTR name = nullptr;
        ASSERT_EQ(S_OK, target->get_FileName(&name));
        EXPECT_EQ(u"", zxtest::takeText(name)) << "the stream clears the name";
        CComPtr<IUnknown> held;
        ASSERT_EQ(S_OK, target->get_Stream(&held));
        EXPECT_TRUE(held.IsEqualObject(stream));
        ASSERT_EQ(S_OK, target->put_FileName(file));
        // Released first because the pointer is about to be filled through &, which would
        // overwrite a held reference without letting it go.
        held.Release();
        ASSERT_EQ(S_OK, target->get_Stream(&held));
        EXPECT_EQ(nullptr, held.p) << "the name drops the stream";
        ASSERT_EQ(S_OK, target->get_FileName(&name));
        EXPECT_EQ(u"some.sav", zxtest::takeText(name));
    };
    check(s.p);
    check(l.p);
    // The one reference left is the test's own.
    EXPECT_EQ(1u, stream->refCount()) << "both let the stream go";
}

// Lookups are tried before, during and after a load. Without a load they give E_FAIL, and the load
// itself is refused for want of a source.
TEST_F(SessionSaverTest, ALoadIsKeptUntilItIsFinished) {
    CComPtr<IQEConnection> first = connect(u"");
    CComPtr<IQEConnection> second = connect(u"");
    const SavedBytes bytes = zxtest::saveObjects(
        session_, zxtest::objectArray({second.p, first.p}), QESaveFormat_Tslv, QESave_Default,
        Destination::Stream);
    ASSERT_FALSE(bytes.empty());

    CComPtr<IQESessionLoader> l = loader();
    CComPtr<IUnknown> object;
    EXPECT_EQ(E_FAIL, l->GetObjectForSaveID(1, &object)) << "no load";
    CComPtr<IQEObjects> objects;
    EXPECT_EQ(E_FAIL, l->get_PersistedObjects(&objects));
    EXPECT_EQ(
        std::make_pair(HRESULT(0x80049202), std::u16string(u"No source has been specified.")),
        failure(l->Load(QESaveFormat_Tslv)));

    // The session is replaced before loading, so the loaded objects can't be confused with the
    // ones just saved. The loader is replaced as well, since the earlier one belongs to the old
    // session.
    session_ = newSession();
    l = zxtest::loadBytes(session_, bytes, QESaveFormat_Tslv, Destination::Stream);
    ASSERT_TRUE(l);
    ASSERT_EQ(S_OK, l->get_PersistedObjects(&objects));
    LONG count = 0;
    ASSERT_EQ(S_OK, objects->get_Count(&count));
    EXPECT_EQ(3, count) << "the session and the two connections";
    CComPtr<IQEBase> item;
    // Positions start at 0 and save ids at 1, so the session is item 0 here but has id 1.
    ASSERT_EQ(S_OK, objects->get_Item(0, &item));
    EXPECT_TRUE(CComPtr<IQEBase>(item).IsEqualObject(session_));
    // Three objects were loaded, so 99 is beyond every id given out.
    EXPECT_EQ(E_FAIL, l->GetObjectForSaveID(99, &object));
    EXPECT_EQ(E_POINTER, l->GetObjectForSaveID(1, nullptr));
    ASSERT_EQ(S_OK, l->GetObjectForSaveID(2, &object));
    CComQIPtr<IQEConnection> loaded(object);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(std::make_pair(HRESULT(0x80049204),
                             std::u16string(
                                 u"Unable to load until the previous load operation is finished.")),
              failure(l->Load(QESaveFormat_Tslv)));
    // After this the id that was just resolved is unknown again, as with the saver.
    EXPECT_EQ(S_OK, l->LoadFinished());
    EXPECT_EQ(E_FAIL, l->GetObjectForSaveID(2, &object));
}

TEST_F(SessionSaverTest, ASessionWithoutConnectionsStillWritesItsCollections) {
    const SavedBytes bytes = zxtest::saveObjects(session_, CComVariant(session_.p),
                                                 QESaveFormat_Xml, QESave_Default,
                                                 Destination::Stream);
    // The elements have to be present even though the collections are empty; the load below then
    // shows that an empty list is read back as one.
    for (const char16_t* element : {u"Connections", u"SummaryFields", u"Links", u"QueryInfos"})
        EXPECT_TRUE(zxtest::holdsText(bytes, element)) << zxtest::utf8Of(element);
    session_ = newSession();
    CComPtr<IQESessionLoader> l =
        zxtest::loadBytes(session_, bytes, QESaveFormat_Xml, Destination::Stream);
    CComPtr<IQEConnections> list;
    ASSERT_EQ(S_OK, session_->get_Connections(&list));
    // Starts at -1 so that a count left unwritten is not taken for zero.
    LONG count = -1;
    ASSERT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(0, count);
}

TEST_F(SessionSaverTest, AConnectionWithoutADriverRoundTrips) {
    CComPtr<IQEConnection> connection = connect(u"");
    const SavedBytes bytes = zxtest::saveObjects(session_, CComVariant(connection.p),
                                                 QESaveFormat_Xml, QESave_Default,
                                                 Destination::Stream);
    session_ = newSession();
    CComPtr<IQESessionLoader> l =
        zxtest::loadBytes(session_, bytes, QESaveFormat_Xml, Destination::Stream);
    CComPtr<IUnknown> object;
    // The connection has id 2 because the session is written ahead of it.
    ASSERT_EQ(S_OK, l->GetObjectForSaveID(2, &object));
    CComQIPtr<IQEConnection> loaded(object);
    ASSERT_TRUE(loaded);
    BSTR driver = nullptr;
    ASSERT_EQ(S_OK, loaded->get_DatabaseDLL(&driver));
    EXPECT_EQ(u"", zxtest::takeText(driver));
}

} // namespace
