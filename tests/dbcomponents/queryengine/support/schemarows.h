// The rows of a schema rowset a collection builds, read through the rowset's columns: one map
// per row from each column's field name to its value.
#ifndef ZX_TESTS_SCHEMAROWS_H
#define ZX_TESTS_SCHEMAROWS_H

#include "raisedtesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zxtest {

using SchemaRow = std::map<std::u16string, CComVariant>;

inline std::vector<SchemaRow> schemaRowsOf(IQERowset* rowset) {
    std::vector<SchemaRow> rows;
    CComPtr<IQERowsetColumns> columns;
    EXPECT_EQ(S_OK, rowset->get_Columns(&columns));
    if (!columns)
        return rows;
    LONG count = 0;
    columns->get_Count(&count);
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    while (SUCCEEDED(rowset->get_EOF(&atEnd)) && !atEnd) {
        SchemaRow row;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowsetColumn> column;
            columns->get_Item(CComVariant(int32_t(i)), &column);
            CComPtr<IQEField> field;
            column->get_Field(&field);
            BSTR name = nullptr;
            field->get_Name(&name);
            CComVariant value;
            EXPECT_EQ(S_OK, column->get_Value(&value));
            row[takeText(name)] = value;
        }
        rows.push_back(row);
        if (FAILED(rowset->MoveNext()))
            break;
    }
    return rows;
}

// The text of a cell; "(not a text)" for any other value.
inline std::u16string cellText(const CComVariant& value) {
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal ? value.bstrVal : u"")
                               : std::u16string(u"(not a text)");
}

} // namespace zxtest

#endif
