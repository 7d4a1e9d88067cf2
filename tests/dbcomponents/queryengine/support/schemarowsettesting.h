// Reading a rowset through IQERowset as a client does: its name, its column names in order and
// every row's cells as comparable texts (a text as it is, a number in decimal, a boolean as
// "true" or "false", an empty cell as "").
#ifndef ZX_TESTS_SCHEMAROWSETTESTING_H
#define ZX_TESTS_SCHEMAROWSETTESTING_H

#include "connectiontesting.h"
#include "raisedtesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxtest {

// Turns a rowset into plain strings that a test can compare with literals. readSchema has a
// collection build the rowset and hands it to readRowset, which collects the columns once, then
// walks the rows from the rowset's current position to its end and passes each cell through
// cellText. The walk is not undone: the rowset is left where reading stopped. A failing column or
// value call is reported as a test failure while reading goes on with what was obtained.
inline std::string cellText(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return "";
    case VT_BSTR:
        return utf8Of(
            std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)));
    case VT_I4:
        return std::to_string(value.lVal);
    case VT_UI4:
        return std::to_string(value.ulVal);
    case VT_BOOL:
        return value.boolVal ? "true" : "false";
    default:
        // A type not listed shows its number, so it stands out in a failed comparison: a VT_NULL
        // cell gives "(vt 1)", not the empty text.
        return "(vt " + std::to_string(value.vt) + ")";
    }
}

struct SchemaRows {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

inline SchemaRows readRowset(IQERowset* rowset) {
    SchemaRows read;
    if (!rowset) {
        ADD_FAILURE() << "no rowset";
        return read;
    }
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, rowset->get_Name(&name));
    read.name = utf8Of(takeText(name));
    CComPtr<IQERowsetColumns> columns;
    EXPECT_EQ(S_OK, rowset->get_Columns(&columns));
    LONG count = 0;
    if (columns)
        columns->get_Count(&count);
    std::vector<CComPtr<IQERowsetColumn>> columnList;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQERowsetColumn> column;
        EXPECT_EQ(S_OK, columns->get_Item(CComVariant(int32_t(i)), &column));
        CComPtr<IQEField> field;
        if (column)
            column->get_Field(&field);
        BSTR fieldName = nullptr;
        if (field)
            field->get_Name(&fieldName);
        read.columns.push_back(utf8Of(takeText(fieldName)));
        // A column that could not be had is kept as a null entry, so names and cells stay in step;
        // its cells read as "".
        columnList.push_back(column);
    }
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    while (SUCCEEDED(rowset->get_EOF(&atEnd)) && !atEnd) {
        std::vector<std::string> row;
        for (const CComPtr<IQERowsetColumn>& column : columnList) {
            CComVariant value;
            if (column) {
                EXPECT_EQ(S_OK, column->get_Value(&value));
            }
            row.push_back(cellText(value));
        }
        read.rows.push_back(std::move(row));
        // Without this exit a rowset that cannot move on would never report its end.
        if (FAILED(rowset->MoveNext()))
            break;
    }
    return read;
}

// The schema rowset of any collection on the connection, read.
template <class Collection>
SchemaRows readSchema(Collection* collection, IQEConnection* connection) {
    CComPtr<IQERowset> rowset;
    // The streamed part runs only when the check fails, so the thread's error information is left
    // alone on success.
    EXPECT_EQ(S_OK, collection->BuildSchemaRowset(connection, &rowset))
        << utf8Of(takeRaised().message);
    return readRowset(rowset);
}

} // namespace zxtest

#endif
