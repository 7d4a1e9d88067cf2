/*
 * Copies a parameter object into the flat record that driver calls take, reading the object only
 * through its COM getters. The strings go first, then the plain numbers and flags, then the
 * members that the record's own size says it has, and the default value last. A getter that fails
 * does not stop the copy, as its member then gets a fallback. Only a null argument or a failed
 * allocation ends the work early, and members already written by then keep their new values.
 */
#include "qeparameterrecord.h"

#include "qeerrorraise.h"
#include "qevalueconversion.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr const char* kSourceFile = "QEParameter";

// Replaces the record's string by a copy of the text a getter gives (empty when it fails).
bool replaceText(IQEParameter* parameter, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*),
                 DbChar*& member) {
    // text stays null when the getter fails, and the copy is then made of an empty string, so the
    // member ends up null only when the allocation failed. The member takes the copy even then,
    // because its old string is already freed and must not be left in place.
    BSTR text = nullptr;
    (parameter->*getter)(&text);
    DbChar* copy = DuplicateWideString(text ? text : u"");
    SysFreeString(text);
    std::free(member);
    member = copy;
    return copy != nullptr;
}

// Two templates are needed because a member pointer has the type of the class that declares the
// getter, and Out cannot be deduced across base and derived class. A failing getter may still have
// written to value, so fallback is returned, not value.
template <class Out>
Out readPlain(IQEParameter* parameter, HRESULT (STDMETHODCALLTYPE IQEParameter::*getter)(Out*),
              Out fallback) {
    Out value = fallback;
    return SUCCEEDED((parameter->*getter)(&value)) ? value : fallback;
}

template <class Out>
Out readField(IQEParameter* parameter, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(Out*),
              Out fallback) {
    Out value = fallback;
    return SUCCEEDED((parameter->*getter)(&value)) ? value : fallback;
}

// 1 when the flag getter answers true, else 0.
DbFlag readFlag(IQEParameter* parameter,
                HRESULT (STDMETHODCALLTYPE IQEParameter::*getter)(VARIANT_BOOL*)) {
    // VARIANT_TRUE is -1, so the answer is reduced to 1 or 0 instead of being cast.
    VARIANT_BOOL value = VARIANT_FALSE;
    return SUCCEEDED((parameter->*getter)(&value)) && value != VARIANT_FALSE ? 1 : 0;
}

// The whole member has to fit: one of 4 bytes at offset 64 needs a size of at least 68, and with
// 66 it is not written.
bool sizeCovers(const DbParameter& record, size_t offset, size_t width) noexcept {
    return record.size >= offset + width;
}

// Expands to two arguments, the offset and width that sizeCovers takes, so both come from the same
// member.
#define ZXQE_RECORD_MEMBER(member) offsetof(DbParameter, member), sizeof(DbParameter::member)

// The default value converted into the record's default value record; one that does not convert
// leaves none.
HRESULT putDefaultValue(IQEParameter* parameter, DbParameter& record, CQESession* session) {
    CComVariant value;
    if (FAILED(parameter->get_DefaultValue(&value)) || value.vt == VT_EMPTY)
        return S_OK;
    // A default value record already present is reused. A new one comes from malloc with undefined
    // content, so it is initialised before the conversion writes to it or FreeDbValue reads it.
    if (!record.defaultValue) {
        auto* made = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!made)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
        record.defaultValue = InitDbValue(made, QEUnknownValue);
    }
    // FreeDbValue releases what the value holds and free releases the block itself. The pointer
    // must then be null, because the next call for this record would otherwise take the freed
    // block for one it can reuse.
    if (FAILED(ConvertQEValueToDbValue(value, *record.defaultValue, session, nullptr, nullptr))) {
        FreeDbValue(record.defaultValue);
        std::free(record.defaultValue);
        record.defaultValue = nullptr;
    }
    return S_OK;
}

} // namespace

// The record's size must be set before the call: it is read here to decide which later members
// exist, and is never written.
HRESULT ConvertIQEParameterToDbParameter(IQEParameter* parameter, DbParameter* record,
                                         CQESession* session) {
    if (!parameter || !record)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    if (!replaceText(parameter, &IQEField::get_Name, record->parameterName) ||
        !replaceText(parameter, &IQEField::get_Description, record->description))
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    record->direction =
        readPlain(parameter, &IQEParameter::get_direction, QEParameterDirectionEnum(0));
    record->valueType = readField(parameter, &IQEField::get_DataType, QEUnknownValue);
    record->fieldSize = uint32_t(readField(parameter, &IQEField::get_FieldSize, LONG(0)));
    record->attributes = uint32_t(readField(parameter, &IQEField::get_Attributes, LONG(0)));
    record->precision = uint32_t(readField(parameter, &IQEField::get_Precision, LONG(0)));
    record->isNullable = readFlag(parameter, &IQEParameter::get_IsNullable);
    record->allowsMultipleValues = readFlag(parameter, &IQEParameter::get_AllowsMultipleValues);
    record->allowsRanges = readFlag(parameter, &IQEParameter::get_AllowsRanges);

    // An older record ends before some of these members.
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(allowDiscreteValues)))
        record->allowDiscreteValues = readFlag(parameter, &IQEParameter::get_AllowsDiscreteValues);
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(isPartOfGroup)))
        record->isPartOfGroup = readFlag(parameter, &IQEParameter::get_IsPartOfGroup);
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(groupNumber)))
        record->groupNumber = readPlain(parameter, &IQEParameter::get_GroupNumber, USHORT(0));
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(isMutuallyExclusiveGroup)))
        record->isMutuallyExclusiveGroup =
            readFlag(parameter, &IQEParameter::get_IsMutuallyExclusiveGroup);
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(isRadioButton)))
        record->isRadioButton = readFlag(parameter, &IQEParameter::get_IsRadioButton);
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(isCheckBox)))
        record->isCheckBox = readFlag(parameter, &IQEParameter::get_IsCheckBox);
    // Drivers always let the user type a value of their own.
    if (sizeCovers(*record, ZXQE_RECORD_MEMBER(allowCustomValues)))
        record->allowCustomValues = 1;

    return putDefaultValue(parameter, *record, session);
}
