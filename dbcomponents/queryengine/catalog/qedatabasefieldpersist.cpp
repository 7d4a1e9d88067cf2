// The saved record of a database field.
#include "qedatabasefield.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"
#include "qetable.h"

#include "atl/comptr.h"

namespace {

// Written with each saved record. It equals the highest number in persistItems, that of
// FieldLineage, and the two must be kept in step.
constexpr uint16_t kFieldVersion = 2309;

} // namespace

// One list serves both the writer and the reader, so saving and loading cannot drift apart in
// names or order.
template <class Io>
void CQEDatabaseField::persistItems(Io& io) {
    io.text(u"Name", name);
    io.text(u"Description", description);
    io.enumeration(u"DataType", dataType);
    io.u32(u"FieldSize", fieldSize);
    io.i32(u"Attributes", attributes, 2305);
    io.i32(u"Precision", precision, 2306);
    io.text(u"Id", id, 2307);
    io.flag(u"CanBeProcessedOnServer", canBeProcessedOnServer, 2308);
    io.u32(u"FieldLineage", fieldLineage, 2309);
}

HRESULT CQEDatabaseField::prepareToSave(QESaveState& state) {
    // A null table, or one without IQEPersist, gives a null pointer here and ends in E_UNEXPECTED.
    // The field is registered after its owner.
    CComQIPtr<IQEPersist> owner(table);
    QE_ASSERT(owner != NULL);
    if (!owner)
        return raise(E_UNEXPECTED);
    return registerForSaveAfter(state, this, owner);
}

HRESULT CQEDatabaseField::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagDatabaseField, this, kFieldVersion);
    QERecordWriter writer(archive);
    persistItems(writer);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEDatabaseField::CreateFromArchive(CQEDatabaseField** ppObject, CQESession* session,
                                            CQETable& owner, QELoadState& state,
                                            QERecordArchiveBase& archive) noexcept {
    return CreateChildFromArchive(ppObject, owner, session, state, archive);
}

void CQEDatabaseField::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    // BeginLoadedRecord has to open the record first, because the reader is constructed from its
    // result. endReadRecord closes the record once the items are read.
    QERecordReader reader(archive, BeginLoadedRecord(archive, state, kQETagDatabaseField, this));
    persistItems(reader);
    archive.endReadRecord();
}
