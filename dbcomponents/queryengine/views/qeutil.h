// CQEUtil: converts between the engine's connections and tables and the report model's
// data-definition objects (coclass QEUtil). It cannot be aggregated. A data-definition
// connection information (kind 5) becomes a connection of the engine's session; a connection
// becomes a connection information (its driver module, type, server, logon properties and
// properties as texts in nested property bags); a table becomes a plain table, a procedure or a
// command table with its parameters, fields and connection when asked. Failures are raised with
// the source "QEUtil" and the session as owner.
//
// Logon passwords are written into the data-definition form as plain text only when asked
// (the form the report model reads); the engine's own password values are read from the
// session's password store, never through a property's Value.
#ifndef ZXQE_QEUTIL_H
#define ZXQE_QEUTIL_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "iqeutil.h"
#include "ikzxtable.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "qeclassregistration.h"

#include <string_view>

class CQESession;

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

    static HRESULT convertFields(IQEFields* fields, IKZXFields* dataDefFields,
                                 std::u16string_view alias, CQESession* session);
    static HRESULT convertField(IQEField* field, IKZXField* dataDefField,
                                std::u16string_view alias, CQESession* session);
    static HRESULT convertParameters(IQEParameters* parameters, IKZXParameterFields* dataDefFields,
                                     bool flag, std::u16string_view alias, CQESession* session);
    static HRESULT convertParameter(IQEParameter* parameter, IKZXParameterField* dataDefField,
                                    bool flag, std::u16string_view alias, CQESession* session);
    // A new property of the session with the name, the value and the attributes: a string
    // property, or one of the value's own type.
    static HRESULT makeStringProperty(IQEProperty** ppProperty, IQESession* session,
                                      std::u16string_view name, std::u16string_view value,
                                      LONG attributes);
    static HRESULT makeVariantProperty(IQEProperty** ppProperty, IQESession* session,
                                       std::u16string_view name, const VARIANT& value,
                                       LONG attributes);
    // The value type of a VARTYPE (VT_BYREF ignored); QEUnknownValue, asserted, for the others.
    static QEValueTypeEnum varTypeToValueType(VARTYPE type) noexcept;
    // The data-definition value type of a value type: most keep their number,
    // QESameAsInputValue gives 25, the rest 255.
    static LONG valueTypeToDataDefType(QEValueTypeEnum type) noexcept;
};

// The engine's own session object behind the interface; null for any other object.
CQESession* EngineSessionOf(IUnknown* session) noexcept;

// A connection information made by the engine (kind 5) as a new connection of the session; the
// connection is handed out only on success. With convertPassword the stored password is read
// back from its old form into the connection's "Password".
HRESULT ConvertConnectionInfoToConnection(CQESession* session, IKZXConnectionInfo* info,
                                          VARIANT_BOOL convertPassword,
                                          IQEConnection** ppConnection);
// The connection written into the connection information passed (filled in place), or into a
// new one made by class id and handed out on success.
HRESULT ConvertConnectionToConnectionInfo(CQESession* session, IQEConnection* connection,
                                          VARIANT_BOOL convertPassword,
                                          IKZXConnectionInfo** ppInfo);

#endif
