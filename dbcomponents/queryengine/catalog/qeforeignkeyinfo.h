// CQEForeignKeyInfo: one foreign key a driver reports between two tables of a connection: the
// key names, the connection's own table objects on both sides, their field objects of the key
// pairs in matching order (a pair with a side the table does not know is left out), and the
// join type and link operator the driver suggests, as it gives them.
#ifndef ZXQE_CATALOG_QEFOREIGNKEYINFO_H
#define ZXQE_CATALOG_QEFOREIGNKEYINFO_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeconnection.h"
#include "iqefields.h"
#include "iqeforeignkeyinfo.h"
#include "iqetable.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_records.h"

class CQEForeignKeyInfo : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CQEForeignKeyInfo, &CLSID_QEForeignKeyInfo>,
                          public ISupportErrorInfoImpl<&IID_IQEForeignKeyInfo>,
                          public QEBaseImpl<IQEForeignKeyInfo> {
public:
    BEGIN_COM_MAP(CQEForeignKeyInfo)
    COM_INTERFACE_ENTRY(IQEForeignKeyInfo)
    COM_INTERFACE_ENTRY2(IQEBase, IQEForeignKeyInfo)
    COM_INTERFACE_ENTRY2(IDispatch, IQEForeignKeyInfo)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new key of the session (held with a reference), with one reference for the caller. The
    // tables are found through the connection's Tables (which may ask the driver), the fields
    // through their Fields; a lookup of a table that fails fails the key. No connection, record
    // or key columns: E_POINTER (raised).
    static HRESULT Create(CQEForeignKeyInfo** ppKey, CQESession* session, IQEConnection* connection,
                          const DbForeignKeyInfo* record) noexcept;

    HRESULT STDMETHODCALLTYPE get_PrimaryKeyName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_ForeignKeyName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_PrimaryKeyTable(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_ForeignKeyTable(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_PrimaryKeyFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_ForeignKeyFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) override;
    HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pLinkOperator) override;

protected:
    CQEForeignKeyInfo() noexcept = default;
    ~CQEForeignKeyInfo() override = default;

private:
    HRESULT init(CQESession* session, IQEConnection* connection, const DbForeignKeyInfo* record);

    NQLib500::SWCharString primaryKeyName;
    NQLib500::SWCharString foreignKeyName;
    CComPtr<IQETable> primaryKeyTable;
    CComPtr<IQETable> foreignKeyTable;
    CComPtr<IQEFields> primaryKeyFields;
    CComPtr<IQEFields> foreignKeyFields;
    QEJoinTypeEnum joinType = QEJoinTypeEnum(0);
    QELinkOperatorEnum linkOperator = QELinkOperatorEnum(0);
};

#endif
