/*
 * Defines how a field collection is created and how its fields appear as schema rows. The column
 * table pairs each column name and value type with a cell function that reads the value from an
 * IQEField. Since a collection can mix kinds of field, the columns that concern one kind first
 * query the field for the matching interface.
 */
#include "qefields.h"

#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqesummaryfield.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"
#include "qestringreaders.h"

#include "atl/comptr.h"
#include "win/oleauto.h"

using NQLib500::SWCharString;
using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEFields.cpp";

SWCharString tableNameOf(IQEField* field) {
    // Only a database field has a table to name; for other fields, or when get_table fails, the
    // text is empty.
    CComQIPtr<IQEDatabaseField> databaseField(field);
    if (!databaseField)
        return SWCharString();
    CComPtr<IQETable> table;
    if (FAILED(databaseField->get_table(&table)))
        return SWCharString();
    return GetDatabaseTypeString(table);
}

SWCharString expressionTextOf(IQEField* field) {
    // For a field of another kind the query gives null, and GetCommandTextString is called with
    // that null.
    CComQIPtr<IQEExpressionField> expression(field);
    return GetCommandTextString(expression);
}

using F = IQEField;
using X = IQEExpressionField;
using S = IQESummaryField;

// TableName and ExpressionText query the field inside their helper functions above, while IsParsed
// and the summary columns leave the query to QueriedCell.
constexpr QESchemaColumn<F> kColumns[] = {
    {u"Name", QEStringValue, StringCell<F, &GetNameString>},
    {u"Description", QEStringValue, TextCell<F, &F::get_Description>},
    {u"IsConstant", QEBooleanValue, BoolCell<F, &F::get_IsConstant, 0>},
    {u"DataType", QEInt32sValue, IntCell<F, &F::get_DataType, QEUnknownValue>},
    {u"FieldSize", QEInt32sValue, IntCell<F, &F::get_FieldSize, 0>},
    {u"FieldKind", QEInt32sValue, IntCell<F, &F::get_FieldKind, QEFieldKind_Unknown>},
    {u"FullName", QEStringValue, StringCell<F, &GetFullNameString>},
    {u"Attributes", QEInt32sValue, IntCell<F, &F::get_Attributes, 0>},
    {u"Precision", QEInt32sValue, IntCell<F, &F::get_Precision, 0>},
    {u"TableName", QEStringValue, StringCell<F, &tableNameOf>},
    {u"ExpressionText", QEStringValue, StringCell<F, &expressionTextOf>},
    {u"IsParsed", QEBooleanValue, QueriedCell<F, X, BoolCell<X, &X::get_IsParsed>>},
    {u"SummaryOperation", QEInt32sValue,
     QueriedCell<F, S, IntCell<S, &S::get_SummaryOperation, QESummaryOp_None>>},
    {u"SummarizedField", QEStringValue,
     QueriedCell<F, S, TextOfCell<S, &S::get_SummarizedField, &IQEField::get_FullName>>},
};

} // namespace

// No row-count function is given, unlike the foreign key table, whose keys can take several rows.
const QESchemaTable<IQEField> kQEFieldsTable = {kSourceFile, u"QEFields",    kColumns,
                                                nullptr,     &GetNameString, false};

HRESULT CQEFields::Create(CQEFields** ppFields, CQESession* session, bool readOnly,
                          bool allowDuplicates) noexcept {
    return CreateQECollection(ppFields, session, kSourceFile, [&](CQEFields& made) {
        // The session and both switches go to init, and this step itself reports success.
        made.init(session, readOnly, allowDuplicates);
        return S_OK;
    });
}
