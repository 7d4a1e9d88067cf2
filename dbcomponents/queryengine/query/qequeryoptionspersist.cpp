// The saved records of query options and of their SQL modifications. Only CaseSensitive and the
// modifications are saved; the other switches load at their values of a new object.
#include "qequerymodifications.h"
#include "qequeryoptions.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

namespace {

constexpr const char* kOptionsSourceFile = "QEQueryOptions";
constexpr const char* kModificationsSourceFile = "QEQueryModifications";
// Both kinds of record in these functions are written with this same version number.
constexpr uint16_t kRecordVersion = 2304;

} // namespace

// One list serves both directions: with a writer the members are the source, with a reader they
// are filled. That keeps the saved and loaded order identical, so an item added, removed or moved
// here changes the record layout for both. The template body can stay in this source because its
// two uses are here.
template <class Io>
void CQEQueryModifications::persistItems(Io& io) {
    io.text(u"FromPrefix", fromPrefix);
    io.text(u"FromSuffix", fromSuffix);
    io.flag(u"OverrideFrom", overrideFrom);
    io.text(u"WherePrefix", wherePrefix);
    io.text(u"WhereSuffix", whereSuffix);
    io.flag(u"OverrideWhere", overrideWhere);
    io.text(u"OrderByPrefix", orderByPrefix);
    io.text(u"OrderBySuffix", orderBySuffix);
    io.flag(u"OverrideOrderBy", overrideOrderBy);
}

HRESULT CQEQueryModifications::prepareToSave(QESaveState& state) {
    return state.registerObject(this);
}

// The items must lie between the begin call and endRecord, which closes the record.
HRESULT CQEQueryModifications::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagQueryModifications, this, kRecordVersion);
    QERecordWriter writer(archive);
    persistItems(writer);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEQueryModifications::CreateFromArchive(CQEQueryModifications** ppObject,
                                                 CQESession* session, QELoadState& state,
                                                 QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kModificationsSourceFile, state, archive);
}

void CQEQueryModifications::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    // The begin call runs as an argument of the reader's constructor, so the record is entered
    // before persistItems asks for its first item.
    QERecordReader reader(archive,
                          BeginLoadedRecord(archive, state, kQETagQueryModifications, this));
    persistItems(reader);
    archive.endReadRecord();
}

// Only the options object registers itself here; the modifications are not registered by this
// call.
HRESULT CQEQueryOptions::prepareToSave(QESaveState& state) {
    return state.registerObject(this);
}

// Failures of the nested steps leave as exceptions rather than as a returned HRESULT.
HRESULT CQEQueryOptions::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagQueryOptions, this, kRecordVersion);
    archive.writeBool(u"CaseSensitive", caseSensitive);
    CComPtr<IQEQueryModifications> held;
    // Going through the getter instead of the member creates the modifications when nobody has
    // asked for them yet. The nested record is therefore written even for untouched options, which
    // load relies on, since it reads one unconditionally.
    ThrowIfFailed(get_SQLModifications(&held));
    CComQIPtr<IQEPersist> persist(held);
    QE_ASSERT(persist != NULL);
    if (!persist)
        throw QEException(E_UNEXPECTED);
    // Saved before endRecord, so the modifications' record lies inside the options' record.
    ThrowIfFailed(persist->SaveObject(state.getCookie()));
    archive.endRecord();
    return S_OK;
}

HRESULT CQEQueryOptions::CreateFromArchive(CQEQueryOptions** ppObject, CQESession* session,
                                           QELoadState& state,
                                           QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kOptionsSourceFile, state, archive);
}

void CQEQueryOptions::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    BeginLoadedRecord(archive, state, kQETagQueryOptions, this);
    archive.readBool(u"CaseSensitive", caseSensitive);
    CQEQueryModifications* loaded = nullptr;
    // Read at the same place where saveObject wrote it, after CaseSensitive and before the end of
    // the options' record. A failure throws before the member is touched.
    ThrowIfFailed(CQEQueryModifications::CreateFromArchive(&loaded, getQESession(), state,
                                                           archive));
    // Takes over the loaded object's reference without adding one.
    modifications.Attach(loaded);
    archive.endReadRecord();
}
