/*
 * Implements a query parameter that also answers as a field. Creation runs through one routine
 * that sets the session and then fills the description, either from a driver's record or from
 * another parameter. Most getters hand a member of that description to shared property helpers
 * with the session for error reporting. The prompt-group values are kept outside the description,
 * with their own helpers and with strings this object must free.
 */
#include "qeparameter.h"

#include "iqetable.h"
#include "qeassert.h"
#include "qeplainproperties.h"
#include "qestringreaders.h"
#include "qevalueconversion.h"

#include "atl/comobject.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstddef>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEParameter";

SWCharString textOf(const DbChar* text) {
    return SWCharString(text);
}

// A record's 16-bit flag: true exactly for the word 1.
bool flagOf(DbFlag word) noexcept {
    // Other nonzero words, such as 2 or 0xFFFF, read as false, so this differs from the usual test
    // of a VARIANT_BOOL.
    return word == 1;
}

// Whether the record's leading size covers the member at that offset and width.
bool sizeCovers(const DbParameter& record, size_t offset, size_t width) noexcept {
    // The whole member must fit: one at offset 40 with width 2 needs a size of at least 42, and at
    // 41 it counts as absent.
    return record.size >= offset + width;
}

// Expands to two arguments, the offset and the width, so that both calls for sizeCovers come from
// the same member name.
#define ZXQE_PARAMETER_MEMBER(member) offsetof(DbParameter, member), sizeof(DbParameter::member)

// A prompt-group text put: the same BSTR changes nothing, else a copy of the whole BSTR (by its
// byte length), null for null.
HRESULT putPromptText(BSTR& stored, BSTR value) noexcept {
    // This compares pointers, not text. It also covers putting null over null.
    if (value == stored)
        return S_OK;
    BSTR copy = nullptr;
    if (value) {
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(value), SysStringByteLen(value));
        if (!copy)
            return E_OUTOFMEMORY;
    }
    // The old string is freed only after the copy has succeeded, so running out of memory leaves
    // the stored text as it was.
    SysFreeString(stored);
    stored = copy;
    return S_OK;
}

// A prompt-group text get: a null out pointer does nothing.
HRESULT getPromptText(BSTR stored, BSTR* out) noexcept {
    if (!out)
        return S_OK;
    *out = nullptr;
    // Text that was never set, or was put as null, reads as a null BSTR with success. Otherwise
    // the caller gets a copy of its own to free.
    if (!stored)
        return S_OK;
    *out = SysAllocStringByteLen(reinterpret_cast<const char*>(stored), SysStringByteLen(stored));
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T, class Out>
HRESULT getPromptValue(T stored, Out* out) noexcept {
    // A null out pointer is accepted here as in getPromptText, so the prompt-group getters agree
    // with each other.
    if (out)
        *out = Out(stored);
    return S_OK;
}

} // namespace

// Reports the failure under this parameter's session and returns the code from SetQEError, so a
// caller can report and return in one statement.
HRESULT CQEParameter::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

// The common path of CreateInstance and CreateCopy. The out pointer is cleared first and set only
// when init has succeeded, so a failed creation leaves it null.
template <class Init>
HRESULT CQEParameter::create(CQEParameter** ppParameter, CQESession* session,
                             Init&& init) noexcept {
    if (!ppParameter)
        return E_POINTER;
    *ppParameter = nullptr;
    CComObject<CQEParameter>* parameter = nullptr;
    if (FAILED(CComObject<CQEParameter>::CreateInstance(&parameter)))
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // The temporary reference keeps the object from being destroyed if code called during setup
    // adds and releases a reference of its own.
    parameter->InternalAddRef();
    HRESULT hr;
    try {
        // The session comes first because init may report errors or convert values through
        // getQESession.
        hr = parameter->setQESession(session, true);
        if (SUCCEEDED(hr))
            hr = init(*parameter);
    } catch (const std::bad_alloc&) {
        // Copying texts during init may throw, and the exception must not leave this noexcept
        // function, so it becomes an error code here.
        hr = SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    // InternalRelease lowers the count without destroying the object. The count is back at zero,
    // which is why a failure deletes it directly and why a successful caller receives it without a
    // reference and must take one.
    parameter->InternalRelease();
    if (FAILED(hr)) {
        delete parameter;
        return hr;
    }
    *ppParameter = parameter;
    return S_OK;
}

HRESULT CQEParameter::CreateInstance(CQEParameter** ppParameter, CQESession* session,
                                     IQETable* owner, const DbParameter* record) noexcept {
    return create(ppParameter, session, [&](CQEParameter& parameter) {
        parameter.table = owner;
        // Without a record the description keeps its initial values and only the owner is set.
        if (record)
            parameter.initFromDbParameter(*record);
        return S_OK;
    });
}

HRESULT CQEParameter::CreateCopy(CQEParameter** ppParameter, CQESession* session, IQETable* owner,
                                 IQEParameter* other) noexcept {
    return create(ppParameter, session, [&](CQEParameter& parameter) {
        // The code returned here sends create down its failure path, which deletes the half-made
        // parameter.
        if (!other)
            return parameter.raise(E_POINTER);
        QE_ASSERT(owner != nullptr);
        parameter.table = owner;
        // The full description is read first and then reduced by keepDriverPart. The prompt-group
        // members lie outside the description, so the copy starts with their initial values.
        parameter.desc = QEParameterDescription::readFrom(other);
        parameter.desc.keepDriverPart();
        return S_OK;
    });
}

// Members up to the default value are read without a size test, so every record must have them.
// Those after it are tested one by one, which allows a record to end between any two. Members with
// no counterpart in the record, such as the edit mask and the minimum and maximum, are not
// touched.
void CQEParameter::initFromDbParameter(const DbParameter& record) {
    desc.name = textOf(record.parameterName);
    desc.description = textOf(record.description);
    desc.direction = QEParameterDirectionEnum(record.direction);
    desc.dataType = QEValueTypeEnum(record.valueType);
    desc.fieldSize = int32_t(record.fieldSize);
    desc.attributes = int32_t(record.attributes);
    desc.precision = int32_t(record.precision);
    desc.isNullable = flagOf(record.isNullable);
    desc.allowsMultipleValues = flagOf(record.allowsMultipleValues);
    desc.allowsRanges = flagOf(record.allowsRanges);
    if (record.defaultValue) {
        const HRESULT hr =
            ConvertDbValueToQEValue(record.defaultValue, desc.defaultValue, getQESession());
        QE_ASSERT(SUCCEEDED(hr));
        // The assertion does not replace this branch: where execution continues past it, a failed
        // conversion leaves an empty default, not a partly converted one, and the parameter is
        // still created.
        if (FAILED(hr))
            desc.defaultValue.Clear();
    }
    // The members an older driver's record does not have keep their initial values.
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(allowDiscreteValues)))
        desc.allowDiscreteValues = flagOf(record.allowDiscreteValues);
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(isPartOfGroup)))
        desc.isPartOfGroup = flagOf(record.isPartOfGroup);
    // The group number is copied as it stands, without the flag test its neighbours go through.
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(groupNumber)))
        desc.groupNumber = record.groupNumber;
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(isMutuallyExclusiveGroup)))
        desc.isMutuallyExclusiveGroup = flagOf(record.isMutuallyExclusiveGroup);
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(isRadioButton)))
        desc.isRadioButton = flagOf(record.isRadioButton);
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(isCheckBox)))
        desc.isCheckBox = flagOf(record.isCheckBox);
    if (sizeCovers(record, ZXQE_PARAMETER_MEMBER(allowCustomValues)))
        desc.allowCustomCurrentValues = flagOf(record.allowCustomValues);
}

// The three prompt-group texts are plain BSTR members that do not free themselves. SysFreeString
// ignores null, so texts never set need no test.
CQEParameter::~CQEParameter() {
    SysFreeString(promptGroupReference);
    SysFreeString(promptGroupConstraintName);
    SysFreeString(promptGroupConstraintDescription);
}

// ---- IQEField -------------------------------------------------------------------------------

HRESULT CQEParameter::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, desc.name, pName);
}

HRESULT CQEParameter::get_Description(BSTR* pDescription) {
    return GetTextProperty({kSourceFile, getQESession()}, desc.description, pDescription);
}

HRESULT CQEParameter::put_Description(BSTR value) {
    PutTextProperty(desc.description, value);
    return S_OK;
}

// A fixed answer that depends on no stored state, as for the field kind.
HRESULT CQEParameter::get_IsConstant(VARIANT_BOOL* pIsConstant) {
    return GetFlagProperty({kSourceFile, getQESession()}, true, pIsConstant);
}

HRESULT CQEParameter::get_DataType(QEValueTypeEnum* pDataType) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.dataType, pDataType);
}

HRESULT CQEParameter::get_FieldSize(LONG* pFieldSize) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.fieldSize, pFieldSize);
}

HRESULT CQEParameter::get_FieldKind(QEFieldKindEnum* pFieldKind) {
    return GetPlainProperty({kSourceFile, getQESession()}, QEFieldKind_Parameter, pFieldKind);
}

// Joins the table's full name and the parameter's name with a dot: a table "Orders" and a
// parameter "Year" give "Orders.Year". If the table's name is empty, the result is "Year" with no
// leading dot.
HRESULT CQEParameter::get_FullName(BSTR* pFullName) {
    if (!pFullName)
        return raise(E_POINTER);
    try {
        const SWCharString alias = GetFullNameString(table);
        if (alias.isEmpty())
            return CopyToBstr(desc.name.view(), pFullName);
        SWCharString fullName = alias;
        fullName += u'.';
        fullName += desc.name;
        return CopyToBstr(fullName.view(), pFullName);
    } catch (const std::bad_alloc&) {
        *pFullName = nullptr;
        // Returned directly, without raise, so this failure does not go through SetQEError as the
        // null pointer above does.
        return E_OUTOFMEMORY;
    }
}

HRESULT CQEParameter::get_Attributes(LONG* pAttributes) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.attributes, pAttributes);
}

HRESULT CQEParameter::get_Precision(LONG* pPrecision) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.precision, pPrecision);
}

HRESULT CQEParameter::get_Id(BSTR* pId) {
    return GetTextProperty({kSourceFile, getQESession()}, desc.id, pId);
}

HRESULT CQEParameter::get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) {
    return GetFlagProperty({kSourceFile, getQESession()}, true, pCanBeProcessed);
}

// The value is not stored, so the getter goes on answering true whatever was put.
HRESULT CQEParameter::put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) {
    // A parameter's value is always known before the query runs.
    QE_ASSERT(canBeProcessed != VARIANT_FALSE);
    return S_OK;
}

HRESULT CQEParameter::get_FieldLineage(ULONG* pFieldLineage) {
    return GetPlainProperty({kSourceFile, getQESession()}, 0u, pFieldLineage);
}

// The three reserved methods accept the call and do nothing; the interface requires them to be
// implemented.
HRESULT CQEParameter::reserved3() {
    return S_OK;
}

HRESULT CQEParameter::reserved2() {
    return S_OK;
}

HRESULT CQEParameter::reserved1() {
    return S_OK;
}

// ---- IQEParameter ---------------------------------------------------------------------------

HRESULT CQEParameter::get_table(IQETable** ppTable) {
    return GetObjectProperty({kSourceFile, getQESession()}, table, ppTable);
}

HRESULT CQEParameter::get_direction(QEParameterDirectionEnum* pDirection) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.direction, pDirection);
}

HRESULT CQEParameter::get_GroupNumber(USHORT* pGroupNumber) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.groupNumber, pGroupNumber);
}

HRESULT CQEParameter::get_promptingTime(QEParameterPromptingTimeEnum* pPromptingTime) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.promptingTime, pPromptingTime);
}

HRESULT CQEParameter::put_promptingTime(QEParameterPromptingTimeEnum value) {
    desc.promptingTime = value;
    return S_OK;
}

HRESULT CQEParameter::get_IsNullable(VARIANT_BOOL* pIsNullable) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.isNullable, pIsNullable);
}

HRESULT CQEParameter::get_AllowsMultipleValues(VARIANT_BOOL* pAllows) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.allowsMultipleValues, pAllows);
}

HRESULT CQEParameter::get_AllowsRanges(VARIANT_BOOL* pAllowsRanges) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.allowsRanges, pAllowsRanges);
}

// Reads the same member as get_AllowDiscreteValues, so a value put through put_AllowDiscreteValues
// shows in both getters.
HRESULT CQEParameter::get_AllowsDiscreteValues(VARIANT_BOOL* pAllows) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.allowDiscreteValues, pAllows);
}

HRESULT CQEParameter::get_AllowDiscreteValues(VARIANT_BOOL* pAllow) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.allowDiscreteValues, pAllow);
}

HRESULT CQEParameter::put_AllowDiscreteValues(VARIANT_BOOL allow) {
    // Any nonzero value counts as true, so 1 has the same effect as VARIANT_TRUE, which is -1.
    desc.allowDiscreteValues = allow != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEParameter::get_IsPartOfGroup(VARIANT_BOOL* pIsPartOfGroup) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.isPartOfGroup, pIsPartOfGroup);
}

HRESULT CQEParameter::get_IsMutuallyExclusiveGroup(VARIANT_BOOL* pExclusive) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.isMutuallyExclusiveGroup,
                           pExclusive);
}

HRESULT CQEParameter::get_IsRadioButton(VARIANT_BOOL* pIsRadioButton) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.isRadioButton, pIsRadioButton);
}

HRESULT CQEParameter::get_IsCheckBox(VARIANT_BOOL* pIsCheckBox) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.isCheckBox, pIsCheckBox);
}

HRESULT CQEParameter::get_AllowCustomCurrentValues(VARIANT_BOOL* pAllow) {
    return GetFlagProperty({kSourceFile, getQESession()}, desc.allowCustomCurrentValues, pAllow);
}

HRESULT CQEParameter::put_AllowCustomCurrentValues(VARIANT_BOOL allow) {
    desc.allowCustomCurrentValues = allow != VARIANT_FALSE;
    return S_OK;
}

// The default is filled during creation, from the driver's record or from the parameter being
// copied, and is empty if the record had none.
HRESULT CQEParameter::get_DefaultValue(VARIANT* pDefaultValue) {
    return GetVariantProperty({kSourceFile, getQESession()}, desc.defaultValue, pDefaultValue);
}

HRESULT CQEParameter::get_DefaultValueDescriptions(VARIANT* pDescriptions) {
    return GetVariantProperty({kSourceFile, getQESession()}, desc.defaultValueDescriptions,
                              pDescriptions);
}

HRESULT CQEParameter::put_DefaultValueDescriptions(VARIANT descriptions) {
    // The variant's content is duplicated, so the caller still owns and clears its own. A failure
    // to copy is returned to the caller.
    return desc.defaultValueDescriptions.Copy(&descriptions);
}

HRESULT CQEParameter::get_MinimumValue(VARIANT* pMinimumValue) {
    return GetVariantProperty({kSourceFile, getQESession()}, desc.minimumValue, pMinimumValue);
}

HRESULT CQEParameter::put_MinimumValue(VARIANT minimumValue) {
    // The minimum is not compared with the maximum or with the data type: 10 is accepted even when
    // the maximum is 5, and the two may be put in either order.
    return desc.minimumValue.Copy(&minimumValue);
}

HRESULT CQEParameter::get_MaximumValue(VARIANT* pMaximumValue) {
    return GetVariantProperty({kSourceFile, getQESession()}, desc.maximumValue, pMaximumValue);
}

HRESULT CQEParameter::put_MaximumValue(VARIANT maximumValue) {
    return desc.maximumValue.Copy(&maximumValue);
}

HRESULT CQEParameter::get_EditMask(BSTR* pEditMask) {
    return GetTextProperty({kSourceFile, getQESession()}, desc.editMask, pEditMask);
}

HRESULT CQEParameter::put_EditMask(BSTR editMask) {
    PutTextProperty(desc.editMask, editMask);
    return S_OK;
}

HRESULT CQEParameter::get_DefaultValueSortOrder(QEParameterSortOrderEnum* pOrder) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.defaultValueSortOrder, pOrder);
}

HRESULT CQEParameter::put_DefaultValueSortOrder(QEParameterSortOrderEnum order) {
    // The number is stored without a check that it names a member of the enumeration.
    desc.defaultValueSortOrder = order;
    return S_OK;
}

HRESULT CQEParameter::get_DefaultValueSortMethod(QEParameterSortMethodEnum* pMethod) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.defaultValueSortMethod, pMethod);
}

HRESULT CQEParameter::put_DefaultValueSortMethod(QEParameterSortMethodEnum method) {
    desc.defaultValueSortMethod = method;
    return S_OK;
}

HRESULT
CQEParameter::get_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum* pDisplayType) {
    return GetPlainProperty({kSourceFile, getQESession()}, desc.defaultValueDisplayType,
                            pDisplayType);
}

HRESULT
CQEParameter::put_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum displayType) {
    desc.defaultValueDisplayType = displayType;
    return S_OK;
}

// The prompt-group accessors from here on bypass the shared property helpers and report no error
// through the session; callers see just the HRESULT.
HRESULT CQEParameter::get_PromptGroupReference(BSTR* pReference) {
    return getPromptText(promptGroupReference, pReference);
}

HRESULT CQEParameter::put_PromptGroupReference(BSTR reference) {
    // Passing the member by reference lets the helper free the old string and replace it in one
    // place for all three texts.
    return putPromptText(promptGroupReference, reference);
}

HRESULT CQEParameter::get_PromptGroupConstraintName(BSTR* pName) {
    return getPromptText(promptGroupConstraintName, pName);
}

HRESULT CQEParameter::put_PromptGroupConstraintName(BSTR name) {
    return putPromptText(promptGroupConstraintName, name);
}

HRESULT CQEParameter::get_PromptGroupConstraintDescription(BSTR* pDescription) {
    return getPromptText(promptGroupConstraintDescription, pDescription);
}

HRESULT CQEParameter::put_PromptGroupConstraintDescription(BSTR description) {
    return putPromptText(promptGroupConstraintDescription, description);
}

HRESULT CQEParameter::get_PromptGroupConstraintMandatory(VARIANT_BOOL* pMandatory) {
    return getPromptValue(promptGroupConstraintMandatory, pMandatory);
}

HRESULT CQEParameter::put_PromptGroupConstraintMandatory(VARIANT_BOOL mandatory) {
    // Assigned as given, without the comparison with VARIANT_FALSE that put_AllowDiscreteValues
    // makes.
    promptGroupConstraintMandatory = mandatory;
    return S_OK;
}

HRESULT CQEParameter::get_PromptGroupConstraintStartingLevel(LONG* pLevel) {
    return getPromptValue(promptGroupConstraintStartingLevel, pLevel);
}

HRESULT CQEParameter::put_PromptGroupConstraintStartingLevel(LONG level) {
    // Neither the sign nor the order of the two levels is checked: a start of 3 with a finish of 1
    // is stored as put, so code that walks the levels must handle it.
    promptGroupConstraintStartingLevel = level;
    return S_OK;
}

HRESULT CQEParameter::get_PromptGroupConstraintFinishingLevel(LONG* pLevel) {
    return getPromptValue(promptGroupConstraintFinishingLevel, pLevel);
}

HRESULT CQEParameter::put_PromptGroupConstraintFinishingLevel(LONG level) {
    promptGroupConstraintFinishingLevel = level;
    return S_OK;
}
