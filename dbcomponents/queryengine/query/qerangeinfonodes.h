// CQERangeInfoNodes: the child nodes of an And or Or selection node, writable, holding a
// reference on each; no schema.
#ifndef ZXQE_QUERY_QERANGEINFONODES_H
#define ZXQE_QUERY_QERANGEINFONODES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqerangeinfonodes.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQERangeInfoNode> kQERangeInfoNodesTable;

class CQERangeInfoNodes
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQERangeInfoNodes, &CLSID_QERangeInfoNodes>,
      public ISupportErrorInfoImpl<&IID_IQERangeInfoNodes>,
      public QECollectionHooks<QEObjectCollection<IQERangeInfoNodes, IQERangeInfoNode>,
                               kQERangeInfoNodesTable> {
public:
    BEGIN_COM_MAP(CQERangeInfoNodes)
    COM_INTERFACE_ENTRY(IQERangeInfoNodes)
    COM_INTERFACE_ENTRY2(IQEBase, IQERangeInfoNodes)
    COM_INTERFACE_ENTRY2(IDispatch, IQERangeInfoNodes)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT CreateInstance(CQERangeInfoNodes** ppNodes, CQESession* session) noexcept;

protected:
    CQERangeInfoNodes() noexcept = default;
    ~CQERangeInfoNodes() override = default;
};

#endif
