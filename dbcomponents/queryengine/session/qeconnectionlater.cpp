// What later parts of the connection provide answers E_NOTIMPL until then: the rowsets opened
// on the connection.
// The COM methods already go through the internal operations that will carry them.
#include "qeconnection.h"

// ---- Rowsets opened on the connection --------------------------------------------------------

HRESULT CQEConnection::OpenRowset(VARIANT, QEOpenRowsetOptionEnum, VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfo(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                 VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfoEx(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                   VARIANT, VARIANT_BOOL, IQERowset**) {
    return E_NOTIMPL;
}
