// CKZXQueryTrimmer: the query trimmer (coclass KZXQueryTrimmer, aggregatable). It finds which of
// a report's table joins the engine's plan needs for the fields the report uses.
#ifndef ZXQE_KZXQUERYTRIMMER_H
#define ZXQE_KZXQUERYTRIMMER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/idispatchimpl.h"
#include "atl/isupporterrorinfoimpl.h"
#include "ikzxquerytrimmer.h"
#include "qeclassregistration.h"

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
};

#endif
