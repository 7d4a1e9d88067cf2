// The text of a driver value.
#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

extern "C" DbChar* DbValueToString(const DbValue* value) {
    static constexpr DbChar empty[] = u"";
    if (value == nullptr || value->kind != DbValueKind_Scalar || value->content == nullptr)
        return DuplicateWideString(empty);
    if (value->valueType == QEStringValue)
        return DuplicateWideString(static_cast<const DbChar*>(value->content));
    void* converted = nullptr;
    if (DbConvertValueAlloc(value->content, value->valueType, 0, &converted, QEStringValue) !=
            DbErr_NoError ||
        converted == nullptr)
        return DuplicateWideString(empty);
    // The converted text is a C-heap string already: it is the result.
    return static_cast<DbChar*>(converted);
}
