#include "preparedataconnections.h"

#include "qeomnivarconnection.h"

namespace {

// The parameter values given have been applied to the child connections.
constexpr int32_t kParameterValuesApplied = 2;

} // namespace

HRESULT PrepareDataConnections(CQEOmnivarConnection& connection) {
    if (connection.isPrepared() &&
        (!connection.hasDynamicDataConnections() ||
         connection.getParameterValuesState() == kParameterValuesApplied))
        return S_OK;
    return E_NOTIMPL;
}
