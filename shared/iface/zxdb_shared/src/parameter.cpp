// DbParameter: a parameter of a procedure, command or connection. Older sizes 64 to 78 are
// accepted: each 16-bit field from offset 64 on is read only when the size reaches past it.
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

namespace {

// Builds, copies and frees DbParameter records, taking care of sources whose size says they end
// early. InitDbParameter sets the defaults, CopyDbParameter runs copyFields on top of them, and
// FreeDbParameter releases the two strings and the default value; it also serves as the release
// step handed to fillOrRelease. This table type pairs the end offset of a field with a member
// pointer, so one loop can gate and copy the late 16-bit fields.
struct SizeGatedFlag {
    size_t end;
    uint16_t DbParameter::*field;
};

#define ZXDB_PARAMETER_FLAG(name)                                                                  \
    SizeGatedFlag {                                                                                \
        ZXDB_FIELD_END(DbParameter, name), &DbParameter::name                                      \
    }
constexpr SizeGatedFlag kSizeGatedFlags[] = {
    ZXDB_PARAMETER_FLAG(allowDiscreteValues), ZXDB_PARAMETER_FLAG(isPartOfGroup),
    ZXDB_PARAMETER_FLAG(groupNumber),         ZXDB_PARAMETER_FLAG(isMutuallyExclusiveGroup),
    ZXDB_PARAMETER_FLAG(isRadioButton),       ZXDB_PARAMETER_FLAG(isCheckBox),
    ZXDB_PARAMETER_FLAG(allowCustomValues)};
#undef ZXDB_PARAMETER_FLAG

static_assert(ZXDB_FIELD_END(DbParameter, defaultValue) == 64);
// The seven gated fields take two bytes each, from offset 64 to 78. Moving a field changes which
// source sizes reach it, so the first and last ends are pinned here.
static_assert(ZXDB_FIELD_END(DbParameter, allowDiscreteValues) == 66);
static_assert(ZXDB_FIELD_END(DbParameter, allowCustomValues) == 78);

void copyFields(DbParameter* memory, const DbParameter* source) {
    memory->parameterName = zxdb::heap::duplicate(source->parameterName);
    memory->description = zxdb::heap::duplicate(source->description);
    memory->direction = source->direction;
    memory->valueType = source->valueType;
    memory->fieldSize = source->fieldSize;
    memory->attributes = source->attributes;
    memory->precision = source->precision;
    memory->isNullable = source->isNullable;
    memory->allowsMultipleValues = source->allowsMultipleValues;
    memory->allowsRanges = source->allowsRanges;
    for (const SizeGatedFlag& flag : kSizeGatedFlags) {
        // With source size 66, allowDiscreteValues (end 66) is read, while allowCustomValues (end
        // 78) is not and keeps the 1 set by InitDbParameter.
        if (zxdb::sizeCovers(source, flag.end))
            memory->*flag.field = source->*flag.field;
    }
    // Needs no size test: the pointer ends at 64, the smallest size accepted.
    if (source->defaultValue != nullptr)
        memory->defaultValue = zxdb::newValueCopy(source->defaultValue);
}

} // namespace

extern "C" DbParameter* InitDbParameter(DbParameter* memory) {
    zxdb::freshRecord(memory);
    memory->valueType = QEUnknownValue;
    memory->allowCustomValues = 1;
    return memory;
}

// Defaults go in first, because copyFields leaves fields beyond the source's size alone; a null
// source yields just the defaults.
extern "C" DbParameter* CopyDbParameter(DbParameter* memory, const DbParameter* source) {
    InitDbParameter(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory, [&] { copyFields(memory, source); }, FreeDbParameter);
}

extern "C" void FreeDbParameter(DbParameter* parameter) {
    if (parameter == nullptr)
        return;
    zxdb::heap::release(parameter->parameterName);
    zxdb::heap::release(parameter->description);
    zxdb::releaseValue(parameter->defaultValue);
}
