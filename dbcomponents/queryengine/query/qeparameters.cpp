/*
 * Defines the schema table of a parameter collection and the two calls that create the collection
 * and a parameter in it. The columns wrap the parameter's getters in cell functions, so a schema
 * row is read from the live object. MakeParameterWithId packs its values into an argument object,
 * has MakeParameterFromArguments build the parameter, marks it, and appends it before the caller
 * sees it.
 */
#include "qeparameters.h"

#include "bstrtext.h"
#include "createparameterfromarguments.h"
#include "iqetable.h"
#include "qeassert.h"
#include "qecollectioncreate.h"
#include "qeparameter.h"
#include "qeschemacells.h"
#include "qevalueconversion.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEParameters.cpp";
using P = IQEParameter;

// Each entry pairs a column name and type with a function instantiated for one getter. TableName
// takes two steps: the parameter's table, then that table's qualified name.
constexpr QESchemaColumn<P> kColumns[] = {
    {u"Name", QEStringValue, TextCell<P, &P::get_Name>},
    {u"Description", QEStringValue, TextCell<P, &P::get_Description>},
    {u"IsConstant", QEBooleanValue, BoolCell<P, &P::get_IsConstant>},
    {u"DataType", QEInt32sValue, IntCell<P, &P::get_DataType>},
    {u"FieldSize", QEInt32sValue, IntCell<P, &P::get_FieldSize>},
    {u"FieldKind", QEInt32sValue, IntCell<P, &P::get_FieldKind>},
    {u"FullName", QEStringValue, TextCell<P, &P::get_FullName>},
    {u"Attributes", QEInt32sValue, IntCell<P, &P::get_Attributes>},
    {u"Precision", QEInt32sValue, IntCell<P, &P::get_Precision>},
    {u"TableName", QEStringValue, TextOfCell<P, &P::get_table, &IQETable::get_QualifiedName>},
    {u"Direction", QEInt32sValue, IntCell<P, &P::get_direction>},
    {u"IsNullable", QEBooleanValue, BoolCell<P, &P::get_IsNullable>},
    {u"AllowsMultipleValues", QEBooleanValue, BoolCell<P, &P::get_AllowsMultipleValues>},
    {u"AllowsRanges", QEBooleanValue, BoolCell<P, &P::get_AllowsRanges>},
    // The default value as it is, whatever its type.
    {u"DefaultValue", QEStringValue, VariantCell<P, &P::get_DefaultValue>},
};

} // namespace

// The extern declaration in the header gives this const object external linkage. The collection's
// base class takes it as a template argument, so it must be the same object wherever the header is
// included.
const QESchemaTable<IQEParameter> kQEParametersTable = {
    kSourceFile, u"QEParameters", kColumns, nullptr, TextOf<P, &P::get_Name>, true};

HRESULT CQEParameters::CreateInstance(CQEParameters** ppParameters, CQESession* session) noexcept {
    return CreateQECollection(ppParameters, session, kSourceFile, [session](CQEParameters& made) {
        return made.initReadOnly(session);
    });
}

HRESULT CQEParameters::MakeParameterWithId(IQETable* table, BSTR pId, BSTR pName, BSTR pDesc,
                                           QEParameterDirectionEnum direction,
                                           QEValueTypeEnum pDataType, LONG size, LONG attributes_,
                                           VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
                                           VARIANT_BOOL ranges, VARIANT defValue,
                                           IQEParameter** ppParam) {
    if (!ppParam)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *ppParam = nullptr;
    // The arguments get the address of defValue, which lives only as long as this call, so they
    // must not be kept beyond it.
    const QEParameterArguments arguments(pName, pDesc, direction, pDataType, size, attributes_,
                                         nullable, multipleVals, ranges, &defValue);
    CQEParameter* parameter = nullptr;
    HRESULT hr =
        MakeParameterFromArguments(getQESession(), table, arguments, kSourceFile, &parameter);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr))
        return hr;
    // Holds a reference while the raw pointer is still in use below. A failed append releases it,
    // and on success Detach passes it to the caller.
    CComPtr<IQEParameter> kept(parameter);
    parameter->setIsOffline(true);
    parameter->setId(BstrView(pId));
    hr = append(kept);
    if (FAILED(hr))
        return hr;
    *ppParam = kept.Detach();
    return S_OK;
}
