/*
 * Turns a parameter used as a value into a driver value, trying its current value first and its
 * own driver record second. A failed lookup or an empty value is no error; it leads to the record.
 * The record is a heap block that passes to the output only once it is completely filled.
 */
#include "qeparameterdbvalue.h"

#include "qeerrorraise.h"
#include "qeparameterrecord.h"
#include "qevalueconversion.h"

#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstdlib>

namespace {

constexpr const char* kSourceFile = "QERangeValue";

} // namespace

HRESULT ConvertIQEParameterToDbValue(IQEParameter* parameter, DbValue& out, CQESession* session,
                                     const QETableToDbTableMap* tableMap,
                                     IQEParameterValues* parameterValues) {
    ClearDbValue(&out);
    out.valueType = QEUnknownValue;
    if (!parameter)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    if (parameterValues) {
        CComVariant index(static_cast<IDispatch*>(parameter));
        CComVariant current;
        // Only VT_EMPTY counts as no value: a VT_NULL one is converted.
        if (SUCCEEDED(parameterValues->get_Value(index, &current)) && current.vt != VT_EMPTY)
            return ConvertQEValueToDbValue(current, out, session, tableMap, nullptr);
    }
    auto* record = static_cast<DbParameter*>(std::malloc(sizeof(DbParameter)));
    if (!record)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // Must precede the conversion, since the failure path gives even a half-filled record to
    // FreeDbParameter.
    InitDbParameter(record);
    const HRESULT hr = ConvertIQEParameterToDbParameter(parameter, record, session);
    if (FAILED(hr)) {
        FreeDbParameter(record);
        std::free(record);
        return hr;
    }
    out.kind = DbValueKind_Parameter;
    out.valueType = record->valueType;
    out.content = record;
    return S_OK;
}
