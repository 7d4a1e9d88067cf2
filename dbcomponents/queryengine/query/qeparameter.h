// CQEParameter: a value a data source asks for (an argument of a procedure or command, a prompt
// of a table, a parameter of a whole connection), with the settings of the prompt a report
// shows for it. It is a field whose value is the parameter's current value.
//
// A parameter belongs to a table (kept as a plain pointer, without a reference) or, for a
// connection parameter, to none; it is a connected child of its owner. The prompt settings are
// stored, compared, copied and saved, never interpreted; the six prompt-group properties are
// only stored.
#ifndef ZXQE_QUERY_QEPARAMETER_H
#define ZXQE_QUERY_QEPARAMETER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeparameter.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "qepersistimpl.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

class QEConnectedObject;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

// What a parameter compares, copies and takes over from another: everything but its table and
// its prompt-group properties. The initial values are those of a new parameter.
struct QEParameterDescription {
    NQLib500::SWCharString id;
    NQLib500::SWCharString name;
    NQLib500::SWCharString description;
    QEParameterDirectionEnum direction = QEParameterDirectionEnum(0);
    QEValueTypeEnum dataType = QEUnknownValue;
    int32_t fieldSize = 0;
    int32_t attributes = 0;
    int32_t precision = 0;
    bool isNullable = true;
    bool allowsMultipleValues = false;
    bool allowsRanges = false;
    CComVariant defaultValue;
    bool allowDiscreteValues = false;
    bool isPartOfGroup = false;
    uint16_t groupNumber = 0;
    bool isMutuallyExclusiveGroup = false;
    bool isRadioButton = false;
    bool isCheckBox = false;
    CComVariant defaultValueDescriptions;
    QEParameterPromptingTimeEnum promptingTime = QEParameterSchemaFetchingPrompting;
    CComVariant maximumValue;
    CComVariant minimumValue;
    NQLib500::SWCharString editMask;
    bool allowCustomCurrentValues = true;
    QEParameterSortOrderEnum defaultValueSortOrder = QEParameterNoSort;
    QEParameterSortMethodEnum defaultValueSortMethod = QEParameterSortBasedOnValue;
    QEParameterDefaultValueDisplayTypeEnum defaultValueDisplayType = QEParameterDescriptionAndValue;

    // Everything another parameter's getters give; a getter that fails leaves the initial
    // value.
    static QEParameterDescription readFrom(IQEParameter* other);
    // Whether the two differ, compared in a fixed order up to the first difference: texts
    // case-sensitively, the default, minimum and maximum values under this dataType and the
    // default values' descriptions as text. Only an equal comparison counts as no difference.
    bool differsFrom(const QEParameterDescription& other) const;
    // Back to the initial values for what a driver record does not carry (the prompt settings),
    // keeping the Id.
    void keepDriverPart();
};

class CQEParameter : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CQEParameter, &CLSID_QEParameter>,
                     public ISupportErrorInfoImpl<&IID_IQEParameter>,
                     public QEBaseImpl<IQEParameter>,
                     public QEConnectedObject,
                     public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEParameter)
    COM_INTERFACE_ENTRY(IQEParameter)
    COM_INTERFACE_ENTRY2(IQEField, IQEParameter)
    COM_INTERFACE_ENTRY2(IQEBase, IQEParameter)
    COM_INTERFACE_ENTRY2(IDispatch, IQEParameter)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new parameter of the table (null for a connection parameter), holding its session, with
    // no reference for the caller: the caller registers it as its owner's child or takes a
    // reference. Made from the driver's record (none: the initial values; members from offset
    // 64 on are read only when the record's size covers them), or as a copy of what a driver
    // record carries of another parameter, plus its Id.
    static HRESULT CreateInstance(CQEParameter** ppParameter, CQESession* session, IQETable* table,
                                  const DbParameter* record) noexcept;
    static HRESULT CreateCopy(CQEParameter** ppParameter, CQESession* session, IQETable* table,
                              IQEParameter* other) noexcept;

    // The body of Update: compares with the other parameter and, unless compareOnly, takes
    // over everything it has (see QEParameterDescription) when anything differs. Unless
    // compareOnly the parameter is no longer offline.
    HRESULT update(IQEParameter* other, bool compareOnly, VARIANT_BOOL* changed);

    void setId(const NQLib500::SWCharString& id) { desc.id = id; }
    const QEParameterDescription& description() const noexcept { return desc; }

    // IQEField
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE get_IsConstant(VARIANT_BOOL* pIsConstant) override;
    HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) override;
    HRESULT STDMETHODCALLTYPE get_FieldSize(LONG* pFieldSize) override;
    HRESULT STDMETHODCALLTYPE get_FieldKind(QEFieldKindEnum* pFieldKind) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pFullName) override;
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) override;
    HRESULT STDMETHODCALLTYPE get_Precision(LONG* pPrecision) override;
    HRESULT STDMETHODCALLTYPE get_Id(BSTR* pId) override;
    HRESULT STDMETHODCALLTYPE get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE get_FieldLineage(ULONG* pFieldLineage) override;
    HRESULT STDMETHODCALLTYPE reserved3() override;
    HRESULT STDMETHODCALLTYPE reserved2() override;
    HRESULT STDMETHODCALLTYPE reserved1() override;

    // IQEParameter
    HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_direction(QEParameterDirectionEnum* pDirection) override;
    HRESULT STDMETHODCALLTYPE get_GroupNumber(USHORT* pGroupNumber) override;
    HRESULT STDMETHODCALLTYPE
    get_promptingTime(QEParameterPromptingTimeEnum* pPromptingTime) override;
    HRESULT STDMETHODCALLTYPE get_IsNullable(VARIANT_BOOL* pIsNullable) override;
    HRESULT STDMETHODCALLTYPE get_AllowsMultipleValues(VARIANT_BOOL* pAllows) override;
    HRESULT STDMETHODCALLTYPE get_AllowsRanges(VARIANT_BOOL* pAllowsRanges) override;
    HRESULT STDMETHODCALLTYPE get_AllowsDiscreteValues(VARIANT_BOOL* pAllows) override;
    HRESULT STDMETHODCALLTYPE get_IsPartOfGroup(VARIANT_BOOL* pIsPartOfGroup) override;
    HRESULT STDMETHODCALLTYPE get_IsMutuallyExclusiveGroup(VARIANT_BOOL* pExclusive) override;
    HRESULT STDMETHODCALLTYPE get_IsRadioButton(VARIANT_BOOL* pIsRadioButton) override;
    HRESULT STDMETHODCALLTYPE get_IsCheckBox(VARIANT_BOOL* pIsCheckBox) override;
    HRESULT STDMETHODCALLTYPE get_DefaultValue(VARIANT* pDefaultValue) override;
    HRESULT STDMETHODCALLTYPE Update(IQEParameter* pParam, VARIANT_BOOL* pChanged) override;
    HRESULT STDMETHODCALLTYPE get_DefaultValueDescriptions(VARIANT* pDescriptions) override;
    HRESULT STDMETHODCALLTYPE put_DefaultValueDescriptions(VARIANT descriptions) override;
    HRESULT STDMETHODCALLTYPE get_MinimumValue(VARIANT* pMinimumValue) override;
    HRESULT STDMETHODCALLTYPE put_MinimumValue(VARIANT minimumValue) override;
    HRESULT STDMETHODCALLTYPE get_MaximumValue(VARIANT* pMaximumValue) override;
    HRESULT STDMETHODCALLTYPE put_MaximumValue(VARIANT maximumValue) override;
    HRESULT STDMETHODCALLTYPE
    put_promptingTime(QEParameterPromptingTimeEnum promptingTime) override;
    HRESULT STDMETHODCALLTYPE get_AllowDiscreteValues(VARIANT_BOOL* pAllow) override;
    HRESULT STDMETHODCALLTYPE put_AllowDiscreteValues(VARIANT_BOOL allow) override;
    HRESULT STDMETHODCALLTYPE get_AllowCustomCurrentValues(VARIANT_BOOL* pAllow) override;
    HRESULT STDMETHODCALLTYPE put_AllowCustomCurrentValues(VARIANT_BOOL allow) override;
    HRESULT STDMETHODCALLTYPE get_EditMask(BSTR* pEditMask) override;
    HRESULT STDMETHODCALLTYPE put_EditMask(BSTR editMask) override;
    HRESULT STDMETHODCALLTYPE get_DefaultValueSortOrder(QEParameterSortOrderEnum* pOrder) override;
    HRESULT STDMETHODCALLTYPE put_DefaultValueSortOrder(QEParameterSortOrderEnum order) override;
    HRESULT STDMETHODCALLTYPE
    get_DefaultValueSortMethod(QEParameterSortMethodEnum* pMethod) override;
    HRESULT STDMETHODCALLTYPE put_DefaultValueSortMethod(QEParameterSortMethodEnum method) override;
    HRESULT STDMETHODCALLTYPE
    get_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum* pDisplayType) override;
    HRESULT STDMETHODCALLTYPE
    put_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum displayType) override;
    // The prompt-group getters answer a null out pointer with S_OK and do nothing; their texts
    // are kept as given, a null one as null.
    HRESULT STDMETHODCALLTYPE get_PromptGroupReference(BSTR* pReference) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupReference(BSTR reference) override;
    HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintDescription(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintDescription(BSTR description) override;
    HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintMandatory(VARIANT_BOOL* pMandatory) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintMandatory(VARIANT_BOOL mandatory) override;
    HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintStartingLevel(LONG* pLevel) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintStartingLevel(LONG level) override;
    HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintFinishingLevel(LONG* pLevel) override;
    HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintFinishingLevel(LONG level) override;


    // ---- Saved data: the record "Parameter" ---------------------------------------------

    // Registers the parameter after its table; a parameter without a table (a connection
    // parameter) cannot be prepared: E_UNEXPECTED.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A new parameter of the table (null for a connection parameter) read from the next record,
    // offline, without a reference for the caller: a child of the parent (the table) when there
    // is one, else kept by the load state. Null and the failure (raised for the session) when
    // the record does not load.
    static HRESULT CreateFromArchive(CQEParameter** ppParameter, CQESession* session,
                                     IQETable* table, QEConnectedObject* parent,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEParameter() noexcept = default;
    ~CQEParameter() override;

private:
    template <class Init>
    static HRESULT create(CQEParameter** ppParameter, CQESession* session, Init&& init) noexcept;

    void initFromDbParameter(const DbParameter& record);
    HRESULT raise(HRESULT hr) const noexcept;

    IQETable* table = nullptr;
    QEParameterDescription desc;
    BSTR promptGroupReference = nullptr;
    BSTR promptGroupConstraintName = nullptr;
    BSTR promptGroupConstraintDescription = nullptr;
    VARIANT_BOOL promptGroupConstraintMandatory = VARIANT_FALSE;
    int32_t promptGroupConstraintStartingLevel = -1;
    int32_t promptGroupConstraintFinishingLevel = -1;
};

#endif
