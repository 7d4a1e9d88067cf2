/*
 * Keeps the copied values in a vector in the order of the definition and finds a name by walking
 * it, so of two parameters whose names differ only in case the first one wins.
 */
#include "parametervalues.h"

#include "heaprecords.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_query.h"

namespace zxsqlite {

void ParameterValues::Release::operator()(DbValue* value) const noexcept {
    FreeDbValue(value);
    std::free(value);
}

ParameterValues::ParameterValues(const DbQueryDefinition* definition) {
    if (!definition || !definition->parameters || !definition->parameterValues)
        return;
    for (uint32_t i = 0; i < definition->nParameters; ++i) {
        const DbParameter* parameter = definition->parameters[i];
        const DbValue* value = definition->parameterValues[i];
        if (!parameter || !value || viewOf(parameter->parameterName).empty())
            continue;
        std::unique_ptr<DbValue, Release> copy(heapRecord<DbValue>());
        // The unique_ptr already owns the record, so it is released when this throws.
        if (InitDbValueCopy(copy.get(), value) != DbErr_NoError)
            throw std::bad_alloc();
        values_.emplace_back(Text(parameter->parameterName), std::move(copy));
    }
}

const DbValue* ParameterValues::find(TextView name) const {
    // The comparison needs terminated strings, which a view does not promise, hence the copy.
    Text key(name);
    for (const auto& [parameterName, value] : values_) {
        if (CompareNoCaseCollate(parameterName.c_str(), key.c_str()) == 0)
            return value.get();
    }
    return nullptr;
}

} // namespace zxsqlite
