// The saved record of an expression field: its tables as their save ids.
#include "qeexpressionfield.h"

#include "qecollectioncreate.h"
#include "qeconnection.h"
#include "qepersisthelpers.h"
#include "qerecordio.h"
#include "simpleqetables.h"

#include "atl/comptr.h"
#include "collectioniter.h"

#include <vector>

namespace {

constexpr const char* kSourceFile = "QEExpressionField";
// Saved with every record. It equals the highest number that load passes to its reader, 2307 for
// Id, so a field added to the record needs a new number both here and in load.
constexpr uint16_t kExpressionFieldVersion = 2307;

} // namespace

// Registers this field together with the objects it refers to: the connection first, then whatever
// AppendPersistables adds for the tables. If the tables cannot be added, nothing is registered and
// E_UNEXPECTED is raised.
HRESULT CQEExpressionField::prepareToSave(QESaveState& state) {
    std::vector<IQEPersist*> before{static_cast<IQEPersist*>(connectionObject)};
    const bool persistable = AppendPersistables(static_cast<IQETables*>(tables), before);
    QE_ASSERT(persistable);
    if (!persistable)
        return raise(E_UNEXPECTED);
    return state.registerObject(this, before);
}

HRESULT CQEExpressionField::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagExpressionField, this, kExpressionFieldVersion);
    // load reads the values under the same names and in the same order, so a change to this
    // sequence has to be made there too.
    archive.writeString(u"Name", name);
    archive.writeString(u"ExpressionText", expressionText);
    archive.writeEnum(u"DataType", int32_t(dataType), nullptr);
    archive.writeUInt32(u"FieldSize", fieldSize);
    archive.writeBool(u"IsParsed", isParsed);
    SaveObjectReferences(static_cast<IQETables*>(tables), state, kQETagTables, u"Table");
    archive.writeInt32(u"Attributes", attributes);
    archive.writeInt32(u"Precision", precision);
    archive.writeString(u"Id", id);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEExpressionField::CreateFromArchive(CQEExpressionField** ppObject, CQESession* session,
                                              CQEConnection& owner, QELoadState& state,
                                              QERecordArchiveBase& archive) noexcept {
    return CreateQECollection(ppObject, session, kSourceFile, [&](CQEExpressionField& made) {
        made.setQESession(session, true);
        // Both connection members refer to the same owner and are set before load runs.
        made.connectionObject = &owner;
        made.connection = static_cast<IQEConnection*>(&owner);
        // load reports failure by throwing, and an exception leaving this noexcept function would
        // end the process, so it runs inside RunPersistStep.
        return RunPersistStep(session, [&] {
            made.load(state, archive);
            return S_OK;
        });
    });
}

void CQEExpressionField::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagExpressionField, this);
    QERecordReader reader(archive, version);
    reader.text(u"Name", name);
    reader.text(u"ExpressionText", expressionText);
    reader.enumeration(u"DataType", dataType);
    reader.u32(u"FieldSize", fieldSize);
    reader.flag(u"IsParsed", isParsed);
    // The ids are only collected here; they are turned into tables after the record has been read
    // to its end.
    std::vector<uint32_t> ids;
    zx::qe::readReferenceIds(archive, kQETagTables, u"Table", ids);
    reader.i32(u"Attributes", attributes, 2305);
    reader.i32(u"Precision", precision, 2306);
    reader.text(u"Id", id, 2307);
    archive.endReadRecord();
    // A record without table references leaves the tables member as it was, with no collection
    // created for it.
    if (ids.empty())
        return;
    QE_ASSERT(tables == NULL);
    ThrowIfFailed(ensureTables());
    for (const uint32_t tableId : ids) {
        // The pointer is null when the referenced object does not offer IQETable. That fails the
        // whole load with E_UNEXPECTED, so no table is silently dropped from the field.
        CComQIPtr<IQETable> table(zx::qe::referencedObject(state, tableId));
        QE_ASSERT(table != NULL);
        if (!table)
            throw QEException(E_UNEXPECTED);
        ThrowIfFailed(tables->append(table));
    }
}
