// CQEExplorerNodes: the children of an explorer node, read-only; the node that makes it keeps
// the children alive and clears ownsRefs. Its schema "QEExplorerNodes" has a row per node.
#ifndef ZXQE_CATALOG_QEEXPLORERNODES_H
#define ZXQE_CATALOG_QEEXPLORERNODES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeexplorernodes.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQEExplorerNode> kQEExplorerNodesTable;

class CQEExplorerNodes
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEExplorerNodes, &CLSID_QEExplorerNodes>,
      public ISupportErrorInfoImpl<&IID_IQEExplorerNodes>,
      public QECollectionHooks<QEObjectCollection<IQEExplorerNodes, IQEExplorerNode>,
                               kQEExplorerNodesTable> {
public:
    BEGIN_COM_MAP(CQEExplorerNodes)
    COM_INTERFACE_ENTRY(IQEExplorerNodes)
    COM_INTERFACE_ENTRY2(IQEBase, IQEExplorerNodes)
    COM_INTERFACE_ENTRY2(IDispatch, IQEExplorerNodes)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEExplorerNodes** ppNodes, CQESession* session) noexcept;

protected:
    CQEExplorerNodes() noexcept = default;
    ~CQEExplorerNodes() override = default;
};

#endif
