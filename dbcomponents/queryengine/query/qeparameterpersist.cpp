// The saved record of a parameter, of a table or of a connection.
#include "qeparameter.h"

#include "iqetable.h"
#include "qeconnectedobject.h"
#include "qepersisthelpers.h"
#include "qerecordio.h"

#include "atl/comptr.h"

namespace {

constexpr const char* kSourceFile = "QEParameter";
// Equals the highest version among the items below, so a new item with a higher version needs this
// raised too.
constexpr uint16_t kParameterVersion = 2309;

// The record's items in their order, each from the version that added it.
template <class Io, class Description>
void parameterItems(Io& io, Description& d) {
    // The writer and the reader both run this one list, so they cannot disagree on the order.
    // Moving or removing an item changes the layout for records already saved as well.
    io.text(u"Name", d.name);
    io.text(u"Description", d.description);
    io.enumeration(u"Direction", d.direction);
    io.enumeration(u"DataType", d.dataType);
    io.u32(u"FieldSize", d.fieldSize);
    io.flag(u"IsNullable", d.isNullable);
    io.flag(u"AllowsMultipleValues", d.allowsMultipleValues);
    io.flag(u"AllowsRanges", d.allowsRanges);
    io.value(kQETagDefaultValue, d.defaultValue);
    io.i32(u"Attributes", d.attributes, 2305);
    io.i32(u"Precision", d.precision, 2306);
    // The versions do not fall going down the list: a record of version 2306 has the items up to
    // Precision and none from here on.
    io.flag(u"AllowDiscreteValues", d.allowDiscreteValues, 2307);
    io.flag(u"IsPartOfGroup", d.isPartOfGroup, 2307);
    io.u16(u"GroupNumber", d.groupNumber, 2307);
    io.flag(u"IsMutuallyExclusiveGroup", d.isMutuallyExclusiveGroup, 2307);
    io.flag(u"IsRadioButton", d.isRadioButton, 2307);
    io.flag(u"IsCheckBox", d.isCheckBox, 2307);
    io.text(u"Id", d.id, 2308);
    io.value(kQETagDefaultValueDesc, d.defaultValueDescriptions, 2309);
    io.enumeration(u"PromptingTime", d.promptingTime, 2309);
    io.variant(u"MaxValue", d.maximumValue, 2309);
    io.variant(u"MinValue", d.minimumValue, 2309);
    io.text(u"EditMask", d.editMask, 2309);
    io.flag(u"AllowCustomValues", d.allowCustomCurrentValues, 2309);
    io.enumeration(u"DefaultSortOrder", d.defaultValueSortOrder, 2309);
    io.enumeration(u"DefaultSortMethod", d.defaultValueSortMethod, 2309);
    io.enumeration(u"DefaultDisplayType", d.defaultValueDisplayType, 2309);
}

} // namespace

HRESULT CQEParameter::prepareToSave(QESaveState& state) {
    // Empty when there is no table, and also when the table does not offer IQEPersist; both end in
    // E_UNEXPECTED.
    CComQIPtr<IQEPersist> owner(table);
    QE_ASSERT(owner != NULL);
    if (!owner)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
    return registerForSaveAfter(state, this, owner);
}

HRESULT CQEParameter::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagParameter, this, kParameterVersion);
    QERecordWriter writer(archive, &state, getQESession());
    // Only desc is written. The prompt-group properties are not saved, and the table is given
    // again by the caller of CreateFromArchive.
    parameterItems(writer, desc);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEParameter::CreateFromArchive(CQEParameter** ppParameter, CQESession* session,
                                        IQETable* owner, QEConnectedObject* parent,
                                        QELoadState& state,
                                        QERecordArchiveBase& archive) noexcept {
    const auto create = [&](CQEParameter** made) {
        // Without a driver record the parameter starts from the initial values, which load then
        // overwrites.
        return CreateInstance(made, session, owner, nullptr);
    };
    if (parent)
        return CreateConnectedFromArchive(ppParameter, *parent, session, state, archive, create);
    // A parameter of no owner lives by its references: the load state's once it is registered.
    HRESULT hr = create(ppParameter);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves no reference for the caller, so this one keeps the object alive while
    // it loads and, after a failure, lets it go on return.
    const CComPtr<IQEParameter> held(*ppParameter);
    hr = RunPersistStep(session, [&] {
        (*ppParameter)->load(state, archive);
        // load returns nothing, so S_OK is reached only when it did not throw.
        return S_OK;
    });
    // The caller must not keep a pointer to an object that may die when held is released.
    if (FAILED(hr))
        *ppParameter = nullptr;
    return hr;
}

void CQEParameter::load(QELoadState& state, QERecordArchiveBase& archive) {
    // Stays set until update runs without compareOnly.
    setIsOffline(true);
    // The reader gets the version found in the record, not kParameterVersion, so that the same
    // list fits older records.
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagParameter, this);
    QERecordReader reader(archive, version, &state, getQESession());
    parameterItems(reader, desc);
    archive.endReadRecord();
}
