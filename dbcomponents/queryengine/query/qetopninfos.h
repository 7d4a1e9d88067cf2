// CQETopNInfos: the TopN settings of a query, writable, holding a reference on each. Its schema
// "QETopNInfos" names the table only and has no columns. It does not answer IQEBase.
#ifndef ZXQE_QUERY_QETOPNINFOS_H
#define ZXQE_QUERY_QETOPNINFOS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetopninfos.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQETopNInfo> kQETopNInfosTable;

class CQETopNInfos
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQETopNInfos, &CLSID_QETopNInfos>,
      public ISupportErrorInfoImpl<&IID_IQETopNInfos>,
      public QECollectionHooks<QEObjectCollection<IQETopNInfos, IQETopNInfo>, kQETopNInfosTable> {
public:
    BEGIN_COM_MAP(CQETopNInfos)
    COM_INTERFACE_ENTRY(IQETopNInfos)
    COM_INTERFACE_ENTRY2(IDispatch, IQETopNInfos)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT CreateInstance(CQETopNInfos** ppInfos, CQESession* session) noexcept;

protected:
    CQETopNInfos() noexcept = default;
    ~CQETopNInfos() override = default;
};

#endif
