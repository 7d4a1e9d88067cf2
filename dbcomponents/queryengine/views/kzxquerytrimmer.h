// CKZXQueryTrimmer: the query trimmer (coclass KZXQueryTrimmer, aggregatable). It finds which of
// a report's table joins the engine's plan needs for the fields the report uses: Trim rebuilds
// the query in a private session, on one connection whose tables are made from the table names
// alone (no driver is opened), lets the planner work out the join tree that connects the tables
// of the required fields, and replaces TableJoins with a new collection holding only the joins
// of that tree. The client's collection is emptied only once the new one is complete: after a
// failure TableJoins is as it was. Failures are raised with the source "KZXQueryTrimmer" and the
// private session as owner.
#ifndef ZXQE_KZXQUERYTRIMMER_H
#define ZXQE_KZXQUERYTRIMMER_H

#include "atl/comcoclass.h"
#include "atl/comcriticalsection.h"
#include "atl/comptr.h"
#include "atl/comobjectrootex.h"
#include "atl/idispatchimpl.h"
#include "atl/isupporterrorinfoimpl.h"
#include "idatadeffields.h"
#include "ikzxquerytrimmer.h"
#include "iqeconnection.h"
#include "iqefield.h"
#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "iqequeryinfo.h"
#include "iqesession.h"
#include "qeclassregistration.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <string_view>

class CQEQueryNode;

class CKZXQueryTrimmer
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKZXQueryTrimmer, &CLSID_KZXQueryTrimmer>,
      public ISupportErrorInfoImpl<&IID_IKZXQueryTrimmer>,
      public IDispatchImpl<IKZXQueryTrimmer, &IID_IKZXQueryTrimmer, &LIBID_ZXQUERYENGINE,
                           ZXQE_TYPELIB_MAJOR, ZXQE_TYPELIB_MINOR> {
public:
    DECLARE_AGGREGATABLE(CKZXQueryTrimmer)
    DECLARE_QE_REGISTRY(u"KZXQueryTrimmer")

    BEGIN_COM_MAP(CKZXQueryTrimmer)
    COM_INTERFACE_ENTRY(IKZXQueryTrimmer)
    COM_INTERFACE_ENTRY2(IDispatch, IKZXQueryTrimmer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE get_RequiredFields(IDataDefFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE put_RequiredFields(IDataDefFields* pFields) override;
    HRESULT STDMETHODCALLTYPE get_TableJoins(IDataDefTableJoins** ppJoins) override;
    HRESULT STDMETHODCALLTYPE put_TableJoins(IDataDefTableJoins* pJoins) override;
    HRESULT STDMETHODCALLTYPE get_RecordFilters(IDataDefFilter** ppFilter) override;
    HRESULT STDMETHODCALLTYPE put_RecordFilters(IDataDefFilter* pFilter) override;
    HRESULT STDMETHODCALLTYPE Trim() override;

    // The engine's value type of a data-definition value type: the report model's memo (12) is
    // QEMemoValue, every other number passes unchanged.
    static QEValueTypeEnum engineValueType(LONG dataDefType) noexcept;

private:
    // The properties: a null out pointer is raised; the held object with a reference; a new one
    // in place of the old.
    template <class I>
    HRESULT getHeld(const CComPtr<I>& held, I** out);
    template <class I>
    HRESULT putHeld(CComPtr<I>& held, I* given);

    HRESULT createSession();
    // S_FALSE when there are no joins to trim.
    HRESULT collectTableNames(CComPtr<IDataDefStringList>& names);
    HRESULT createConnection();
    // The engine field of the data-definition field in the table of that name (each of a
    // multi-table field's tables when the name is empty).
    HRESULT convertField(IUnknown* field, std::u16string_view tableName);
    HRESULT convertRequiredFields();
    HRESULT findEngineField(IUnknown* field, CComPtr<IQEField>& engineField);
    HRESULT buildQueryInfo();
    HRESULT planJoins();
    HRESULT writeJoinTree(CQEQueryNode* node, IDataDefTableJoins* target);
    HRESULT writeJoinNode(IQEJoinNode* join, IDataDefTableJoins* target);
    HRESULT findSideTable(IQELinkNode* links, bool fromSide, CComPtr<IQETable>& table);
    HRESULT writeLinkNodes(IQELinkNode* links, IDataDefJoinLinks* target);
    HRESULT findDataDefField(IQEField* field, CComPtr<IUnknown>& dataDefField);
    HRESULT raise(HRESULT hr, int line) const;

    CComAutoCriticalSection lock;
    CComPtr<IDataDefFields> requiredFields;
    CComPtr<IDataDefTableJoins> tableJoins;
    CComPtr<IDataDefFilter> recordFilters;
    CComPtr<IQESession> session;
    CComPtr<IQEConnection> connection;
    CComPtr<IQEQueryInfo> queryInfo;
    CComPtr<IDataDefTableMap> tableMap;
    CComPtr<IDataDefFields> convertedFields;
};

#endif
