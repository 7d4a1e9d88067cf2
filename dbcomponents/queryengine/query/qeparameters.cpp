#include "qeparameters.h"

#include "bstrtext.h"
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

const QESchemaTable<IQEParameter> kQEParametersTable = {
    kSourceFile, u"QEParameters", kColumns, nullptr, TextOf<P, &P::get_Name>, true};

HRESULT CQEParameters::CreateInstance(CQEParameters** ppParameters, CQESession* session) noexcept {
    return CreateQECollection(ppParameters, session, kSourceFile, [session](CQEParameters& made) {
        return made.initReadOnly(session);
    });
}

namespace {

// A driver parameter record on the stack, freed with what it holds.
struct ScopedDbParameter {
    ScopedDbParameter() { InitDbParameter(&record); }
    ~ScopedDbParameter() { FreeDbParameter(&record); }
    ScopedDbParameter(const ScopedDbParameter&) = delete;
    ScopedDbParameter& operator=(const ScopedDbParameter&) = delete;

    DbParameter record;
};

DbFlag flagOf(VARIANT_BOOL value) noexcept {
    return value != VARIANT_FALSE ? 1 : 0;
}

} // namespace

HRESULT CQEParameters::MakeParameterWithId(IQETable* table, BSTR pId, BSTR pName, BSTR pDesc,
                                           QEParameterDirectionEnum direction,
                                           QEValueTypeEnum pDataType, LONG size, LONG attributes_,
                                           VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
                                           VARIANT_BOOL ranges, VARIANT defValue,
                                           IQEParameter** ppParam) {
    if (!ppParam)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *ppParam = nullptr;
    // The parameter is made as a driver would describe it.
    ScopedDbParameter made;
    DbParameter& record = made.record;
    record.parameterName = DuplicateWideString(pName ? pName : u"");
    record.description = DuplicateWideString(pDesc ? pDesc : u"");
    if (!record.parameterName || !record.description)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, getQESession());
    record.direction = uint32_t(direction);
    record.valueType = uint32_t(pDataType);
    record.fieldSize = uint32_t(size);
    record.attributes = uint32_t(attributes_);
    record.isNullable = flagOf(nullable);
    record.allowsMultipleValues = flagOf(multipleVals);
    record.allowsRanges = flagOf(ranges);
    if (defValue.vt != VT_EMPTY) {
        record.defaultValue = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!record.defaultValue)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, getQESession());
        InitDbValue(record.defaultValue, QEUnknownValue);
        // A default that does not convert is left out.
        if (FAILED(ConvertQEValueToDbValue(defValue, *record.defaultValue, getQESession(), nullptr,
                                           nullptr))) {
            FreeDbValue(record.defaultValue);
            std::free(record.defaultValue);
            record.defaultValue = nullptr;
        }
    }

    CQEParameter* parameter = nullptr;
    HRESULT hr = CQEParameter::CreateInstance(&parameter, getQESession(), table, &record);
    QE_ASSERT(SUCCEEDED(hr));
    if (FAILED(hr))
        return hr;
    CComPtr<IQEParameter> kept(parameter);
    parameter->setIsOffline(true);
    parameter->setId(BstrView(pId));
    hr = append(kept);
    if (FAILED(hr))
        return hr;
    *ppParam = kept.Detach();
    return S_OK;
}
