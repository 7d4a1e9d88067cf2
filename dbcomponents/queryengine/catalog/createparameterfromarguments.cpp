/*
 * Turns the loose values of a parameter request into an object by packing them into a temporary
 * driver record and building the parameter from that, the route MergeParameterList also takes for
 * a driver's records. One function only builds; the other checks its inputs, settles who owns the
 * result, marks it offline, appends it and hands out a reference. The record lives on the stack,
 * so an early return also frees the strings and default value already stored in it.
 */
#include "createparameterfromarguments.h"

#include "qeerrorraise.h"
#include "qeparameter.h"
#include "qeparameters.h"
#include "qetable.h"
#include "qevalueconversion.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

namespace {

// A driver parameter record on the stack, freed with what it holds.
struct ScopedDbParameter {
    ScopedDbParameter() { InitDbParameter(&record); }
    ~ScopedDbParameter() { FreeDbParameter(&record); }
    // A copy would hold the same heap pointers and free them a second time.
    ScopedDbParameter(const ScopedDbParameter&) = delete;
    ScopedDbParameter& operator=(const ScopedDbParameter&) = delete;

    DbParameter record;
};

// VARIANT_TRUE is -1, so the value is compared with VARIANT_FALSE instead of cast: -1 gives 1, 0
// gives 0.
DbFlag flagOf(VARIANT_BOOL value) noexcept {
    return value != VARIANT_FALSE ? 1 : 0;
}

} // namespace

HRESULT MakeParameterFromArguments(CQESession* session, IQETable* table,
                                   const QEParameterArguments& arguments, const char* source,
                                   CQEParameter** ppParameter) {
    *ppParameter = nullptr;
    ScopedDbParameter made;
    DbParameter& record = made.record;
    // A null name or description is stored as an empty string, so a null pointer after these two
    // lines can only mean that memory ran out.
    record.parameterName = DuplicateWideString(arguments.name ? arguments.name : u"");
    record.description = DuplicateWideString(arguments.description ? arguments.description : u"");
    if (!record.parameterName || !record.description)
        return SetQEError(source, 0, E_OUTOFMEMORY, 0, session);
    record.direction = uint32_t(arguments.direction);
    record.valueType = uint32_t(arguments.dataType);
    record.fieldSize = uint32_t(arguments.size);
    record.attributes = uint32_t(arguments.attributes);
    record.isNullable = flagOf(arguments.nullable);
    record.allowsMultipleValues = flagOf(arguments.multipleValues);
    record.allowsRanges = flagOf(arguments.ranges);
    // With no VARIANT, or one of type VT_EMPTY, the record keeps the default value InitDbParameter
    // gave it.
    if (arguments.defaultValue && arguments.defaultValue->vt != VT_EMPTY) {
        record.defaultValue = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!record.defaultValue)
            return SetQEError(source, 0, E_OUTOFMEMORY, 0, session);
        // Initialised before the conversion, because a failed conversion hands the value to
        // FreeDbValue.
        InitDbValue(record.defaultValue, QEUnknownValue);
        // A default that does not convert is left out.
        if (FAILED(ConvertQEValueToDbValue(*arguments.defaultValue, *record.defaultValue, session,
                                           nullptr, nullptr))) {
            FreeDbValue(record.defaultValue);
            std::free(record.defaultValue);
            // Cleared so that the record's destructor does not free the value again.
            record.defaultValue = nullptr;
        }
    }
    return CQEParameter::CreateInstance(ppParameter, session, table, &record);
}

HRESULT CreateParameterFromArguments(CQESession* session, CQETable* owningTable,
                                     const QEParameterArguments& arguments,
                                     CQEParameters* parameters, IQEParameter** ppParameter) {
    constexpr const char* kSourceFile = "QETable";
    if (!session)
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, session);
    if (!ppParameter)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
    *ppParameter = nullptr;
    if (!parameters)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, session);
    CQEParameter* parameter = nullptr;
    HRESULT hr =
        MakeParameterFromArguments(session, owningTable, arguments, kSourceFile, &parameter);
    if (FAILED(hr))
        return hr;
    // A connection's parameter is held by its collection (and here until it is returned).
    CComPtr<IQEParameter> kept;
    // A table takes the parameter as its child; without a table this local reference keeps it
    // alive, and destroys it on return if the append below fails.
    if (owningTable)
        owningTable->addChild(parameter);
    else
        kept = parameter;
    parameter->setIsOffline(true);
    hr = parameters->append(parameter);
    if (FAILED(hr))
        return hr;
    IQEParameter* face = parameter;
    // This reference is the caller's own, separate from the one `kept` gives up on return.
    face->AddRef();
    *ppParameter = face;
    return S_OK;
}
