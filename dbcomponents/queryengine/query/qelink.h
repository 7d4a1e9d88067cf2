// CQELink: a link of a query from one field to another, with its operator, join type and
// enforcement. A plain value object: it stores what it is given (counted references on both
// fields, enumerations as given) and checks nothing; the planner checks links when it reads
// them.
#ifndef ZXQE_QUERY_QELINK_H
#define ZXQE_QUERY_QELINK_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefield.h"
#include "iqelink.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

class CQELink : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CQELink, &CLSID_QELink>,
                public ISupportErrorInfoImpl<&IID_IQELink>,
                public QEBaseImpl<IQELink>,
                public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQELink)
    COM_INTERFACE_ENTRY(IQELink)
    COM_INTERFACE_ENTRY2(IQEBase, IQELink)
    COM_INTERFACE_ENTRY2(IDispatch, IQELink)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new link of the session (held with a reference): operator Equal, inner join, not
    // enforced, no fields. One reference for the caller.
    static HRESULT CreateInstance(CQELink** ppLink, CQESession* session) noexcept;

    // IQELink. A field that is not set reads as E_FAIL; a null field put clears it.
    HRESULT STDMETHODCALLTYPE get_FromField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_FromField(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_ToField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_ToField(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pOperator) override;
    HRESULT STDMETHODCALLTYPE put_LinkOperator(QELinkOperatorEnum linkOperator) override;
    HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) override;
    HRESULT STDMETHODCALLTYPE put_JoinType(QEJoinTypeEnum joinType) override;
    HRESULT STDMETHODCALLTYPE get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) override;
    HRESULT STDMETHODCALLTYPE put_EnforceJoin(QETableJoinEnforcedEnum enforceJoin) override;

    // Persistence: the link registers after its fields and joins the save's links; its record
    // names the fields by their save ids.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A link read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQELink** ppLink, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQELink() noexcept = default;
    ~CQELink() override = default;

private:
    CComPtr<IQEField> fromField;
    CComPtr<IQEField> toField;
    QELinkOperatorEnum linkOperator = QEEqualLink;
    QEJoinTypeEnum joinType = QEInnerJoin;
    QETableJoinEnforcedEnum enforceJoin = QETableJoinEnforcedNotEnforced;
};

#endif
