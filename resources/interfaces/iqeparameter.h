// IQEParameter: a parameter of a table, a stored procedure or a connection. A parameter is a
// field (its value is the parameter's current value) with the settings by which the user is
// asked for its value.
#ifndef ZXQE_IQEPARAMETER_H
#define ZXQE_IQEPARAMETER_H

#include "iqefield.h"

// Adds to a field what is needed to ask for a value and to judge it: direction and kind, default,
// limits, edit mask, the ordering of defaults and the prompt group. Some settings here have only a
// getter, such as the direction and nullability, while the later ones come as get and put pairs.
// The order of declaration fixes the vtable slots, which follow those of IQEField, so a member
// added or moved in either interface shifts the slots behind it.
struct IQEParameter : IQEField {
    // The owning table; none for a connection parameter.
    virtual HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_direction(QEParameterDirectionEnum* pDirection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_GroupNumber(USHORT* pGroupNumber) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_promptingTime(QEParameterPromptingTimeEnum* pPromptingTime) = 0;
    // VARIANT_TRUE is -1, so flags like this one are tested against VARIANT_FALSE; a comparison
    // with 1 fails even when the flag is set.
    virtual HRESULT STDMETHODCALLTYPE get_IsNullable(VARIANT_BOOL* pIsNullable) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AllowsMultipleValues(VARIANT_BOOL* pAllowsMultipleValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowsRanges(VARIANT_BOOL* pAllowsRanges) = 0;
    // The same flag as AllowDiscreteValues.
    virtual HRESULT STDMETHODCALLTYPE
    get_AllowsDiscreteValues(VARIANT_BOOL* pAllowsDiscreteValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsPartOfGroup(VARIANT_BOOL* pIsPartOfGroup) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_IsMutuallyExclusiveGroup(VARIANT_BOOL* pIsMutuallyExclusiveGroup) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRadioButton(VARIANT_BOOL* pIsRadioButton) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsCheckBox(VARIANT_BOOL* pIsCheckBox) = 0;
    // A scalar, an array of values or a range value.
    virtual HRESULT STDMETHODCALLTYPE get_DefaultValue(VARIANT* pDefaultValue) = 0;
    // Takes over the description of a newer parameter object; *pChanged tells whether
    // anything differed.
    virtual HRESULT STDMETHODCALLTYPE Update(IQEParameter* pParam, VARIANT_BOOL* pChanged) = 0;
    // The VARIANT leaves the shape of the descriptions open in the signature, so a caller checks
    // its type before reading it.
    virtual HRESULT STDMETHODCALLTYPE
    get_DefaultValueDescriptions(VARIANT* pDefaultValueDescriptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_DefaultValueDescriptions(VARIANT defaultValueDescriptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MinimumValue(VARIANT* pMinimumValue) = 0;
    // The two limits are set by separate calls. Going from 1..10 to 20..30 with the minimum first
    // passes through 20..10; setting the maximum first passes through 1..30, which stays in order.
    virtual HRESULT STDMETHODCALLTYPE put_MinimumValue(VARIANT minimumValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MaximumValue(VARIANT* pMaximumValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MaximumValue(VARIANT maximumValue) = 0;
    // The getter stands further up. Moving the two together would shift the slots between them and
    // break callers built against the present layout.
    virtual HRESULT STDMETHODCALLTYPE
    put_promptingTime(QEParameterPromptingTimeEnum promptingTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AllowDiscreteValues(VARIANT_BOOL* pAllowDiscreteValues) = 0;
    // The one setter for the flag that both getters report, so a change made here shows in
    // get_AllowsDiscreteValues too.
    virtual HRESULT STDMETHODCALLTYPE put_AllowDiscreteValues(VARIANT_BOOL allowDiscreteValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AllowCustomCurrentValues(VARIANT_BOOL* pAllowCustomCurrentValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_AllowCustomCurrentValues(VARIANT_BOOL allowCustomCurrentValues) = 0;
    // By the COM rule for out strings, the caller frees the returned BSTR with SysFreeString. A
    // null BSTR counts as an empty string.
    virtual HRESULT STDMETHODCALLTYPE get_EditMask(BSTR* pEditMask) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EditMask(BSTR editMask) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_DefaultValueSortOrder(QEParameterSortOrderEnum* pSortOrder) = 0;
    // Order and method are two settings with their own enums; changing how the defaults are sorted
    // may need both calls.
    virtual HRESULT STDMETHODCALLTYPE
    put_DefaultValueSortOrder(QEParameterSortOrderEnum sortOrder) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_DefaultValueSortMethod(QEParameterSortMethodEnum* pSortMethod) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_DefaultValueSortMethod(QEParameterSortMethodEnum sortMethod) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum* pDisplayType) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_DefaultValueDisplayType(QEParameterDefaultValueDisplayTypeEnum displayType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PromptGroupReference(BSTR* pReference) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PromptGroupReference(BSTR reference) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintName(BSTR* pName) = 0;
    // The constraint is given piece by piece: name, description, mandatory flag and levels each
    // have their own setter, and no call here sets them together.
    virtual HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintDescription(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintDescription(BSTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_PromptGroupConstraintMandatory(VARIANT_BOOL* pMandatory) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_PromptGroupConstraintMandatory(VARIANT_BOOL mandatory) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintStartingLevel(LONG* pLevel) = 0;
    // The level is a signed LONG, so the type itself does not rule out a negative number or a
    // start beyond the finish.
    virtual HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintStartingLevel(LONG level) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PromptGroupConstraintFinishingLevel(LONG* pLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PromptGroupConstraintFinishingLevel(LONG level) = 0;

protected:
    // Protected, so outside code cannot delete a parameter through this pointer; a holder gives up
    // its reference with Release instead.
    ~IQEParameter() = default;
};

#endif
