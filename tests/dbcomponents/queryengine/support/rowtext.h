// The rows of a rowset as the hand-written SQL's rows give them: a VARIANT a column delivered as
// comparable text (sqlitedriver.h). Needs only the engine's interfaces and the platform, so
// tests that load zxqe.so as a client use it too.
#ifndef ZX_TESTS_ROWTEXT_H
#define ZX_TESTS_ROWTEXT_H

#include "sqlitedriver.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/utf.h"

#include <string>

namespace zxtest {

// A value as the hand-written SQL's rows give it: "NULL", integers in decimal, other numbers as
// the SQL rows print them, text as UTF-8, bytes in hexadecimal.
inline std::string rowText(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return "NULL";
    case VT_BSTR:
        return zx::toUtf8(
            std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)));
    case VT_BOOL:
        return value.boolVal ? "1" : "0";
    case VT_R8:
        return sqlitetest::numberText(value.dblVal);
    case VT_R4:
    case VT_CY:
    case VT_DECIMAL: {
        CComVariant number;
        if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8)))
            return sqlitetest::numberText(number.dblVal);
        std::string unknown = "?";
        unknown += std::to_string(value.vt);
        return unknown;
    }
    case VT_ARRAY | VT_UI1: {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(value.parray, &data)))
            return "?";
        const std::string text = sqlitetest::hexText(data, value.parray->rgsabound[0].cElements);
        SafeArrayUnaccessData(value.parray);
        return text;
    }
    default: {
        CComVariant number;
        if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I8)))
            return std::to_string(number.llVal);
        std::string unknown = "?";
        unknown += std::to_string(value.vt);
        return unknown;
    }
    }
}

} // namespace zxtest

#endif
