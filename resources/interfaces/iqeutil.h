// IQEUtil: converts between the engine's connections and tables and the report model's
// data-definition objects. A plain COM interface.
#ifndef ZXQE_IQEUTIL_H
#define ZXQE_IQEUTIL_H

#include "qeforward.h"
#include "qeguids.h"
#include "win/oaidl.h"

// Carries connections and tables across the border between the engine and the report model:
// connections convert both ways, tables only from the engine outward, and the result comes back
// through the last parameter.
struct IQEUtil : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ConvertIKZXConnectionInfoToIQEConnection(
        IQESession* pQESEssion, IKZXConnectionInfo* pKZXConnectionInfo,
        VARIANT_BOOL vbConvertPassword, IQEConnection** ppQEConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertIQEConnectionToIKZXConnectionInfo(
        IQEConnection* pQEConnection, VARIANT_BOOL vbConvertPassword,
        IKZXConnectionInfo** ppKZXConnectionInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertIQETableToIKZXTable(IQETable* pQETable,
                                                                 VARIANT_BOOL vbConvertConnection,
                                                                 VARIANT_BOOL vbConvertField,
                                                                 IKZXTable** ppKZXTable) = 0;

protected:
    // Protected and non-virtual, so that delete through an IQEUtil pointer does not compile; a
    // client gives its reference up with Release.
    ~IQEUtil() = default;
};

#endif
