#include "qeutil.h"

// The conversions need connections and tables; until they are there, the members answer
// E_NOTIMPL.

HRESULT CQEUtil::ConvertIKZXConnectionInfoToIQEConnection(IQESession*, IKZXConnectionInfo*,
                                                          VARIANT_BOOL, IQEConnection**) {
    return E_NOTIMPL;
}

HRESULT CQEUtil::ConvertIQEConnectionToIKZXConnectionInfo(IQEConnection*, VARIANT_BOOL,
                                                          IKZXConnectionInfo**) {
    return E_NOTIMPL;
}

HRESULT CQEUtil::ConvertIQETableToIKZXTable(IQETable*, VARIANT_BOOL, VARIANT_BOOL, IKZXTable**) {
    return E_NOTIMPL;
}
