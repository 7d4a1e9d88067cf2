// CQEUtil: converts between the engine's connections and tables and the report model's
// data-definition objects (coclass QEUtil). It cannot be aggregated.
#ifndef ZXQE_QEUTIL_H
#define ZXQE_QEUTIL_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "iqeutil.h"
#include "qeclassregistration.h"

class CQEUtil : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CQEUtil, &CLSID_QEUtil>,
                public IQEUtil {
public:
    DECLARE_NOT_AGGREGATABLE(CQEUtil)
    DECLARE_QE_REGISTRY(u"QEUtil")

    BEGIN_COM_MAP(CQEUtil)
    COM_INTERFACE_ENTRY(IQEUtil)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE ConvertIKZXConnectionInfoToIQEConnection(
        IQESession* pQESEssion, IKZXConnectionInfo* pKZXConnectionInfo,
        VARIANT_BOOL vbConvertPassword, IQEConnection** ppQEConnection) override;
    HRESULT STDMETHODCALLTYPE ConvertIQEConnectionToIKZXConnectionInfo(
        IQEConnection* pQEConnection, VARIANT_BOOL vbConvertPassword,
        IKZXConnectionInfo** ppKZXConnectionInfo) override;
    HRESULT STDMETHODCALLTYPE ConvertIQETableToIKZXTable(IQETable* pQETable,
                                                         VARIANT_BOOL vbConvertConnection,
                                                         VARIANT_BOOL vbConvertField,
                                                         IKZXTable** ppKZXTable) override;
};

#endif
