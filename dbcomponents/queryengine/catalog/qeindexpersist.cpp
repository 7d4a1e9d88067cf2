// The saved record of an index: its key columns as the save ids of the table's fields.
#include "qeindex.h"

#include "qefields.h"
#include "qepersisthelpers.h"
#include "qerecordio.h"
#include "qetable.h"

#include "atl/comptr.h"
#include "collectioniter.h"

#include <vector>

namespace {

constexpr uint16_t kIndexVersion = 2304;

} // namespace

HRESULT CQEIndex::prepareToSave(QESaveState& state) {
    // A null table gives a null owner as well, so an index without table ends here with
    // E_UNEXPECTED, before get_Fields could report E_FAIL.
    CComQIPtr<IQEPersist> owner(table);
    QE_ASSERT(owner != NULL);
    if (!owner)
        return raise(E_UNEXPECTED);
    CComPtr<IQEFields> keyFields;
    const HRESULT hr = get_Fields(&keyFields);
    if (FAILED(hr))
        return hr;
    // The table goes in first, then the key fields that get_Fields could resolve. Names the table
    // does not know are absent from that collection and so do not reach the saved record.
    std::vector<IQEPersist*> before{owner};
    const bool persistable = AppendPersistables(keyFields.p, before);
    QE_ASSERT(persistable);
    if (!persistable)
        return raise(E_UNEXPECTED);
    return state.registerObject(this, before);
}

HRESULT CQEIndex::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagIndex, this, kIndexVersion);
    archive.writeString(u"Name", name);
    archive.writeBool(u"IsPrimaryKey", isPrimaryKey);
    archive.writeBool(u"HasUniqueValues", hasUniqueValues);
    CComPtr<IQEFields> keyFields;
    // The names are resolved again here, so the fields match those registered in prepareToSave
    // only if the table's fields have not changed in between.
    ThrowIfFailed(get_Fields(&keyFields));
    SaveObjectReferences(keyFields.p, state, kQETagFields, u"Field");
    archive.endRecord();
    return S_OK;
}

HRESULT CQEIndex::CreateFromArchive(CQEIndex** ppObject, CQESession* session, CQETable& owner,
                                    QELoadState& state, QERecordArchiveBase& archive) noexcept {
    return CreateChildFromArchive(ppObject, owner, session, state, archive);
}

void CQEIndex::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    BeginLoadedRecord(archive, state, kQETagIndex, this);
    // The reads follow the order of the writes in saveObject: name, the two flags, then the field
    // references.
    archive.readString(u"Name", name);
    archive.readBool(u"IsPrimaryKey", isPrimaryKey);
    archive.readBool(u"HasUniqueValues", hasUniqueValues);
    std::vector<uint32_t> ids;
    zx::qe::readReferenceIds(archive, kQETagFields, u"Field", ids);
    for (const uint32_t id : ids) {
        // The id must lead to an object that is a field; otherwise the load is given up. Only the
        // field's name is kept: ids of the fields A and B give the names A and B.
        CComQIPtr<IQEField> field(zx::qe::referencedObject(state, id));
        QE_ASSERT(field != NULL);
        if (!field)
            throw QEException(E_UNEXPECTED);
        CComBSTR fieldName;
        ThrowIfFailed(field->get_Name(&fieldName));
        // Names are appended, so load() expects an object whose fieldNames is still empty. A null
        // BSTR has length 0 and gives an empty name.
        fieldNames.emplace_back(std::u16string_view(fieldName.m_str, fieldName.Length()));
    }
    archive.endReadRecord();
}
