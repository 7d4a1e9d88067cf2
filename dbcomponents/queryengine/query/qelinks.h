// CQELinks: the links of a query, writable, holding a reference on each, repeated links
// allowed. Its schema "QELinks" has a row per link. It does not answer IQEBase.
#ifndef ZXQE_QUERY_QELINKS_H
#define ZXQE_QUERY_QELINKS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqelinks.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQELink> kQELinksTable;

class CQELinks : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CQELinks, &CLSID_QELinks>,
                 public ISupportErrorInfoImpl<&IID_IQELinks>,
                 public QECollectionHooks<QEObjectCollection<IQELinks, IQELink>, kQELinksTable> {
public:
    BEGIN_COM_MAP(CQELinks)
    COM_INTERFACE_ENTRY(IQELinks)
    COM_INTERFACE_ENTRY2(IDispatch, IQELinks)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT CreateInstance(CQELinks** ppLinks, CQESession* session) noexcept;

protected:
    CQELinks() noexcept = default;
    ~CQELinks() override = default;
};

#endif
