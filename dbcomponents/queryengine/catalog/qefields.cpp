#include "qefields.h"

#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "qeassert.h"
#include "qestringreaders.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "win/oleauto.h"

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEFields.cpp";

// The schema's columns, in order.
enum Column : uint32_t {
    kName = 1,
    kDescription,
    kIsConstant,
    kDataType,
    kFieldSize,
    kFieldKind,
    kFullName,
    kAttributes,
    kPrecision,
    kTableName,
    kExpressionText,
    kIsParsed,
    kSummaryOperation,
    kSummarizedField
};

HRESULT setText(VARIANT* value, const SWCharString& text) noexcept {
    value->bstrVal = SysAllocStringLen(text.data(), UINT(text.length()));
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

void setInt(VARIANT* value, int32_t number) noexcept {
    value->vt = VT_I4;
    value->lVal = number;
}

void setBool(VARIANT* value, VARIANT_BOOL flag) noexcept {
    value->vt = VT_BOOL;
    value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

// A number the field gives through one of its getters; `initial` when the getter fails.
template <class Number>
int32_t numberOf(IQEField* field, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(Number*),
                 Number initial) {
    Number number = initial;
    (field->*getter)(&number);
    return int32_t(number);
}

SWCharString tableNameOf(IQEField* field) {
    CComQIPtr<IQEDatabaseField> databaseField(field);
    if (!databaseField)
        return SWCharString();
    CComPtr<IQETable> table;
    if (FAILED(databaseField->get_table(&table)))
        return SWCharString();
    return GetDatabaseTypeString(table);
}

} // namespace

HRESULT CQEFields::Create(CQEFields** ppFields, CQESession* session, bool readOnly,
                          bool allowDuplicates) noexcept {
    if (!ppFields)
        return E_POINTER;
    *ppFields = nullptr;
    CComObject<CQEFields>* fields = nullptr;
    if (FAILED(CComObject<CQEFields>::CreateInstance(&fields)))
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    fields->AddRef();
    fields->init(session, readOnly, allowDuplicates);
    *ppFields = fields;
    return S_OK;
}

SWCharString CQEFields::getName(IQEField* element) {
    return GetNameString(element);
}

HRESULT CQEFields::describeSchema(SWCharString& tableName, std::vector<SWCharString>& fieldNames,
                                  std::vector<QEValueTypeEnum>& fieldTypes) {
    tableName = u"QEFields";
    fieldNames = {
        u"Name",           u"Description", u"IsConstant",       u"DataType",       u"FieldSize",
        u"FieldKind",      u"FullName",    u"Attributes",       u"Precision",      u"TableName",
        u"ExpressionText", u"IsParsed",    u"SummaryOperation", u"SummarizedField"};
    fieldTypes = {QEStringValue, QEStringValue,  QEBooleanValue, QEInt32sValue, QEInt32sValue,
                  QEInt32sValue, QEStringValue,  QEInt32sValue,  QEInt32sValue, QEStringValue,
                  QEStringValue, QEBooleanValue, QEInt32sValue,  QEStringValue};
    return S_OK;
}

HRESULT CQEFields::getRowValue(IQEField* element, uint32_t column, uint32_t rowNForObject,
                               VARIANT* value) {
    if (!element)
        return E_POINTER;
    QE_ASSERT(rowNForObject == 0);
    switch (column) {
    case kName:
        return setText(value, GetNameString(element));
    case kDescription: {
        BSTR text = nullptr;
        element->get_Description(&text);
        const SWCharString description(text ? std::u16string_view(text, SysStringLen(text))
                                            : std::u16string_view());
        SysFreeString(text);
        return setText(value, description);
    }
    case kIsConstant:
        setBool(value, VARIANT_BOOL(numberOf(element, &IQEField::get_IsConstant,
                                             VARIANT_BOOL(VARIANT_FALSE))));
        return S_OK;
    case kDataType:
        setInt(value, numberOf(element, &IQEField::get_DataType, QEUnknownValue));
        return S_OK;
    case kFieldSize:
        setInt(value, numberOf(element, &IQEField::get_FieldSize, LONG(0)));
        return S_OK;
    case kFieldKind:
        setInt(value, numberOf(element, &IQEField::get_FieldKind, QEFieldKind_Unknown));
        return S_OK;
    case kFullName:
        return setText(value, GetFullNameString(element));
    case kAttributes:
        setInt(value, numberOf(element, &IQEField::get_Attributes, LONG(0)));
        return S_OK;
    case kPrecision:
        setInt(value, numberOf(element, &IQEField::get_Precision, LONG(0)));
        return S_OK;
    case kTableName:
        return setText(value, tableNameOf(element));
    case kExpressionText: {
        CComQIPtr<IQEExpressionField> expression(element);
        return setText(value, GetCommandTextString(expression));
    }
    case kIsParsed: {
        CComQIPtr<IQEExpressionField> expression(element);
        VARIANT_BOOL parsed = VARIANT_FALSE;
        if (expression && SUCCEEDED(expression->get_IsParsed(&parsed)))
            setBool(value, parsed);
        return S_OK;
    }
    case kSummaryOperation:
    case kSummarizedField:
        // Only summary fields fill these; they come with the summary fields themselves.
        return S_OK;
    default:
        QE_ASSERT(false);
        return S_OK;
    }
}
