/*
 * Converts a field object into the flat record a driver reads. The core function unwraps summary
 * fields by recursion, reads the properties, copies the texts and reports the field's table as an
 * object; the outer function then exchanges that object for the driver's table record through the
 * map. Failures are returned to the caller, who still frees whatever strings the record holds by
 * then.
 */
#include "makedbfieldinfo.h"

#include "fieldtable.h"
#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqesummaryfield.h"
#include "iqetables.h"
#include "qeassert.h"
#include "qeenumnumber.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

namespace {

// The field's table is not among the tables of the driver call.
constexpr HRESULT kTableNotInQuery = ZX_HR(0x80049025u);

// A copy on the C heap for the record; null for no text.
HRESULT copyText(const CComBSTR& text, DbChar*& out) noexcept {
    // The old pointer is overwritten without being freed, so the record must not own strings when
    // the conversion starts.
    out = nullptr;
    if (!text.m_str)
        return S_OK;
    out = DuplicateWideString(text.m_str);
    return out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT fillDbFieldInfo(IQEField* field, DbFieldInfo& record, IQETable** table) {
    *table = nullptr;
    if (!field)
        return E_POINTER;
    QEFieldKindEnum kindOut = QEFieldKind_Unknown;
    const int32_t kind = SUCCEEDED(field->get_FieldKind(&kindOut)) ? EnumNumber(kindOut) : 0;
    // A summary field has no record of its own: the summarized field fills it and the operation is
    // set afterwards. For a sum over a maximum, the inner call stores the maximum and the outer
    // one then replaces it with the sum.
    if (kind == QEFieldKind_SummaryField) {
        if (CComQIPtr<IQESummaryField> summary{field}) {
            QESummaryOpTypeEnum operationOut = QESummaryOp_None;
            const int32_t operation =
                SUCCEEDED(summary->get_SummaryOperation(&operationOut)) ? EnumNumber(operationOut)
                                                                        : 0;
            CComPtr<IQEField> summarized;
            HRESULT hr = summary->get_SummarizedField(&summarized);
            if (FAILED(hr))
                return hr;
            hr = fillDbFieldInfo(summarized, record, table);
            if (SUCCEEDED(hr))
                record.summaryOperation = uint32_t(operation);
            return hr;
        }
    }

    CComBSTR name;
    CComBSTR description;
    CComBSTR expressionText;
    VARIANT_BOOL isConstant = VARIANT_FALSE;
    QEValueTypeEnum dataTypeOut = QEUnknownValue;
    LONG fieldSize = 0;
    LONG attributes = 0;
    LONG precision = 0;
    ULONG lineage = 0;
    // These results are ignored on purpose: a property that cannot be read leaves its initial
    // value, so one failing getter does not stop the conversion.
    field->get_Name(&name);
    field->get_Description(&description);
    field->get_IsConstant(&isConstant);
    const int32_t dataType =
        SUCCEEDED(field->get_DataType(&dataTypeOut)) ? EnumNumber(dataTypeOut) : QEUnknownValue;
    field->get_FieldSize(&fieldSize);
    field->get_Attributes(&attributes);
    field->get_Precision(&precision);
    if (FAILED(field->get_FieldLineage(&lineage)))
        lineage = 0;

    // Held locally until the strings are copied, so that a failure leaves the caller's table
    // pointer null and the reference is released here.
    CComPtr<IQETable> owner;
    switch (kind) {
    case QEFieldKind_Database:
        GetFieldTable(field, &owner);
        break;
    case QEFieldKind_Expression:
        if (CComQIPtr<IQEExpressionField> expression{field})
            expression->get_ExpressionText(&expressionText);
        GetFieldTable(field, &owner);
        break;
    // This is reached before anything is written to the record. A summary field whose object lacks
    // IQESummaryField also ends up here.
    default:
        QE_ASSERT(!"a field of this kind has no driver record");
        return E_UNEXPECTED;
    }

    record.fieldKind = uint32_t(kind);
    // Cleared for a plain field; an enclosing summary call overwrites it once this one has
    // succeeded.
    record.summaryOperation = QESummaryOp_None;
    record.valueType = uint32_t(dataType);
    record.fieldSize = uint32_t(fieldSize);
    record.attributes = uint32_t(attributes);
    record.precision = uint32_t(precision);
    record.fieldLineage = uint32_t(lineage);
    HRESULT hr = copyText(name, record.fieldName);
    if (SUCCEEDED(hr))
        hr = copyText(expressionText, record.expressionText);
    if (SUCCEEDED(hr))
        hr = copyText(description, record.description);
    if (FAILED(hr))
        return hr;
    *table = owner.Detach();
    return S_OK;
}

HRESULT MakeDbFieldInfo(IQEField* field, DbFieldInfo& record, const QETableToDbTableMap& tables) {
    CComPtr<IQETable> table;
    const HRESULT hr = fillDbFieldInfo(field, record, &table);
    // A field without a table is a success, and the record's table pointer stays as the caller
    // initialised it.
    if (FAILED(hr) || !table)
        return hr;
    // The lookup goes by the table's interface pointer, so the map must have been filled with the
    // same table objects the fields return.
    const auto found = tables.find(table.p);
    if (found == tables.end()) {
        QE_ASSERT(!"the field's table is not among the tables of the call");
        return kTableNotInQuery;
    }
    record.table = found->second;
    return S_OK;
}
