// A parameter compared with, copied from and brought up to date by another parameter object.
#include "qeparameter.h"

#include "bstrtext.h"
#include "qeerrorraise.h"
#include "variantcompare.h"

#include "win/oleauto.h"

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEParameter";

// The text a getter of the other parameter gives; unchanged when it fails.
void readText(IQEParameter* other, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*),
              SWCharString& text) {
    // Starting from null lets the release below run whether or not the getter succeeded, since
    // SysFreeString accepts null.
    BSTR value = nullptr;
    if (SUCCEEDED((other->*getter)(&value)))
        text.assign(BstrView(value));
    SysFreeString(value);
}

// Same work for getters that IQEParameter itself declares; the type of the member pointer picks
// the overload.
void readText(IQEParameter* other, HRESULT (STDMETHODCALLTYPE IQEParameter::*getter)(BSTR*),
              SWCharString& text) {
    BSTR value = nullptr;
    if (SUCCEEDED((other->*getter)(&value)))
        text.assign(BstrView(value));
    SysFreeString(value);
}

// The class that declares the getter is deduced as I. A failing getter leaves flag as it was,
// instead of turning it to false.
template <class I>
void readFlag(IQEParameter* other, HRESULT (STDMETHODCALLTYPE I::*getter)(VARIANT_BOOL*),
              bool& flag) {
    VARIANT_BOOL value = VARIANT_FALSE;
    if (SUCCEEDED((other->*getter)(&value)))
        flag = value != VARIANT_FALSE;
}

// Out is the type the getter writes and T the type of the stored member, so the value is converted
// on the way. The member changes only on success.
template <class I, class Out, class T>
void readPlain(IQEParameter* other, HRESULT (STDMETHODCALLTYPE I::*getter)(Out*), T& stored) {
    Out value{};
    if (SUCCEEDED((other->*getter)(&value)))
        stored = T(value);
}

// Attach moves the content into stored and leaves value empty, so nothing is copied and the
// local's destructor does not release what stored now owns.
void readValue(IQEParameter* other, HRESULT (STDMETHODCALLTYPE IQEParameter::*getter)(VARIANT*),
               CComVariant& stored) {
    CComVariant value;
    if (SUCCEEDED((other->*getter)(&value)))
        stored.Attach(&value);
}

// Only an equal result counts as the same. A comparison that cannot be made, or that reports a
// null, is a difference just as less or greater is.
bool sameValue(const VARIANT& a, const VARIANT& b, QEValueTypeEnum type) {
    return VariantCompare(a, b, type, true) == VARCMP_EQ;
}

} // namespace

// Starts from a default description, and each reader writes its member only when the getter
// succeeds. A failing get_Precision thus leaves the default precision in the result, and update
// then sees a difference if the stored precision is another number.
QEParameterDescription QEParameterDescription::readFrom(IQEParameter* other) {
    QEParameterDescription read;
    readText(other, &IQEField::get_Id, read.id);
    readText(other, &IQEField::get_Name, read.name);
    readText(other, &IQEField::get_Description, read.description);
    readPlain(other, &IQEParameter::get_direction, read.direction);
    readPlain(other, &IQEField::get_DataType, read.dataType);
    readPlain(other, &IQEField::get_FieldSize, read.fieldSize);
    readPlain(other, &IQEField::get_Attributes, read.attributes);
    readPlain(other, &IQEField::get_Precision, read.precision);
    readFlag(other, &IQEParameter::get_IsNullable, read.isNullable);
    readFlag(other, &IQEParameter::get_AllowsMultipleValues, read.allowsMultipleValues);
    readFlag(other, &IQEParameter::get_AllowsRanges, read.allowsRanges);
    readFlag(other, &IQEParameter::get_AllowCustomCurrentValues, read.allowCustomCurrentValues);
    readValue(other, &IQEParameter::get_MaximumValue, read.maximumValue);
    readValue(other, &IQEParameter::get_MinimumValue, read.minimumValue);
    readText(other, &IQEParameter::get_EditMask, read.editMask);
    readPlain(other, &IQEParameter::get_DefaultValueSortOrder, read.defaultValueSortOrder);
    readPlain(other, &IQEParameter::get_DefaultValueSortMethod, read.defaultValueSortMethod);
    readPlain(other, &IQEParameter::get_DefaultValueDisplayType, read.defaultValueDisplayType);
    readValue(other, &IQEParameter::get_DefaultValue, read.defaultValue);
    readFlag(other, &IQEParameter::get_AllowsDiscreteValues, read.allowDiscreteValues);
    readFlag(other, &IQEParameter::get_IsPartOfGroup, read.isPartOfGroup);
    readPlain(other, &IQEParameter::get_GroupNumber, read.groupNumber);
    readFlag(other, &IQEParameter::get_IsMutuallyExclusiveGroup, read.isMutuallyExclusiveGroup);
    readFlag(other, &IQEParameter::get_IsRadioButton, read.isRadioButton);
    readFlag(other, &IQEParameter::get_IsCheckBox, read.isCheckBox);
    readValue(other, &IQEParameter::get_DefaultValueDescriptions, read.defaultValueDescriptions);
    readPlain(other, &IQEParameter::get_promptingTime, read.promptingTime);
    return read;
}

// Covers each member that readFrom fills. A member added there has to be added here too: update
// copies only when this returns true, so a change in that member alone would be neither reported
// nor taken over.
bool QEParameterDescription::differsFrom(const QEParameterDescription& other) const {
    if (id.view() != other.id.view() || name.view() != other.name.view() ||
        description.view() != other.description.view())
        return true;
    if (direction != other.direction || dataType != other.dataType ||
        fieldSize != other.fieldSize || attributes != other.attributes ||
        precision != other.precision)
        return true;
    if (isNullable != other.isNullable || allowsMultipleValues != other.allowsMultipleValues ||
        allowsRanges != other.allowsRanges)
        return true;
    // The data types are known to be equal here, because a difference has already returned above.
    // The type of this side therefore serves for both values, here and for the maximum and minimum
    // below.
    if (!sameValue(defaultValue, other.defaultValue, dataType))
        return true;
    if (allowDiscreteValues != other.allowDiscreteValues || isPartOfGroup != other.isPartOfGroup ||
        groupNumber != other.groupNumber ||
        isMutuallyExclusiveGroup != other.isMutuallyExclusiveGroup ||
        isRadioButton != other.isRadioButton || isCheckBox != other.isCheckBox ||
        allowCustomCurrentValues != other.allowCustomCurrentValues)
        return true;
    if (editMask.view() != other.editMask.view())
        return true;
    if (defaultValueSortOrder != other.defaultValueSortOrder ||
        defaultValueSortMethod != other.defaultValueSortMethod ||
        defaultValueDisplayType != other.defaultValueDisplayType)
        return true;
    // The descriptions are compared as strings whatever the parameter's data type is, unlike the
    // two limits, which are values of that type.
    return !sameValue(maximumValue, other.maximumValue, dataType) ||
           !sameValue(minimumValue, other.minimumValue, dataType) ||
           !sameValue(defaultValueDescriptions, other.defaultValueDescriptions, QEStringValue) ||
           promptingTime != other.promptingTime;
}

// Resets the members that ConvertIQEParameterToDbParameter does not put into a driver record, such
// as the limits, the edit mask and the sort settings. The default value stays, as do the id and
// allowCustomCurrentValues. The reset values come from a fresh description, so they follow its
// defaults if those change.
void QEParameterDescription::keepDriverPart() {
    const QEParameterDescription initial;
    defaultValueDescriptions.Clear();
    promptingTime = initial.promptingTime;
    maximumValue.Clear();
    minimumValue.Clear();
    editMask.clear();
    defaultValueSortOrder = initial.defaultValueSortOrder;
    defaultValueSortMethod = initial.defaultValueSortMethod;
    defaultValueDisplayType = initial.defaultValueDisplayType;
}

// With compareOnly set, only the changed flag is written, and neither the description nor the
// offline mark is touched. Without it, the offline mark is cleared even when nothing differed.
HRESULT CQEParameter::update(IQEParameter* other, bool compareOnly, VARIANT_BOOL* changed) {
    if (!other || !changed)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *changed = VARIANT_FALSE;
    // The other object is read in full before the comparison, so desc is either left whole or
    // replaced whole, never mixed.
    QEParameterDescription read = QEParameterDescription::readFrom(other);
    if (desc.differsFrom(read)) {
        *changed = VARIANT_TRUE;
        if (compareOnly)
            return S_OK;
        // read is not used after this, so its strings and values can be moved instead of copied.
        desc = std::move(read);
    }
    if (!compareOnly)
        setIsOffline(false);
    return S_OK;
}

HRESULT CQEParameter::Update(IQEParameter* pParam, VARIANT_BOOL* pChanged) {
    return update(pParam, false, pChanged);
}
