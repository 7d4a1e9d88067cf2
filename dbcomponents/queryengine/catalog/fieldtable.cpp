/*
 * Finds the table behind a field by reading its kind and then asking the matching interface, so
 * callers need not tell database fields from expression fields.
 */
#include "fieldtable.h"

#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqetables.h"
#include "qeenumnumber.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

HRESULT GetFieldTable(IQEField* field, IQETable** table) {
    if (!table)
        return E_POINTER;
    *table = nullptr;
    if (!field)
        return E_POINTER;
    int32_t kind = QEFieldKind_Unknown;
    HRESULT hr = GetEnumNumber(*field, &IQEField::get_FieldKind, kind);
    if (FAILED(hr))
        return hr;
    // A kind that promises an interface the object does not offer gives E_NOINTERFACE; a kind not
    // listed succeeds with a null table.
    switch (kind) {
    case QEFieldKind_Database: {
        CComQIPtr<IQEDatabaseField> databaseField{field};
        return databaseField ? databaseField->get_table(table) : E_NOINTERFACE;
    }
    case QEFieldKind_Expression: {
        CComQIPtr<IQEExpressionField> expression{field};
        if (!expression)
            return E_NOINTERFACE;
        // An expression over no table has none (asking for item 0 would raise).
        CComPtr<IQETables> tables;
        LONG count = 0;
        hr = expression->get_Tables(&tables);
        if (SUCCEEDED(hr) && tables)
            hr = tables->get_Count(&count);
        // A failed read returns its error, while a missing or empty collection returns success and
        // leaves the table null.
        if (FAILED(hr) || !tables || count <= 0)
            return hr;
        return tables->get_Item(CComVariant(int32_t(0)), table);
    }
    default:
        return S_OK;
    }
}
