// The text of a driver value.
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

// The value converter of this library. Referenced weakly: without it every value but text
// prints as the empty text, as a failed conversion does.
extern "C" DbResult DbConvertValueAlloc(const void* source, uint32_t sourceType, uint32_t flags,
                                        void** outBuffer, uint32_t destinationType)
    __attribute__((weak));
extern "C" DbResult FreeConvertedValue(void* buffer) __attribute__((weak));

extern "C" DbChar* DbValueToString(const DbValue* value) {
    static constexpr DbChar empty[] = u"";
    if (value == nullptr || value->kind != DbValueKind_Scalar || value->content == nullptr)
        return DuplicateWideString(empty);
    if (value->valueType == QEStringValue)
        return DuplicateWideString(static_cast<const DbChar*>(value->content));
    if (DbConvertValueAlloc == nullptr || FreeConvertedValue == nullptr)
        return DuplicateWideString(empty);
    void* converted = nullptr;
    if (DbConvertValueAlloc(value->content, value->valueType, 0, &converted, QEStringValue) !=
            DbErr_NoError ||
        converted == nullptr)
        return DuplicateWideString(empty);
    DbChar* text = DuplicateWideString(static_cast<const DbChar*>(converted));
    FreeConvertedValue(converted);
    return text;
}
