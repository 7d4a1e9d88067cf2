// CQEObjects: the objects a session loader read, read-only, in load order; no schema.
#ifndef ZXQE_PERSIST_QEOBJECTS_H
#define ZXQE_PERSIST_QEOBJECTS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeobjects.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQEBase> kQEObjectsTable;

class CQEObjects
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEObjects, &CLSID_QEObjects>,
      public ISupportErrorInfoImpl<&IID_IQEObjects>,
      public QECollectionHooks<QEObjectCollection<IQEObjects, IQEBase>, kQEObjectsTable> {
public:
    BEGIN_COM_MAP(CQEObjects)
    COM_INTERFACE_ENTRY(IQEObjects)
    COM_INTERFACE_ENTRY2(IQEBase, IQEObjects)
    COM_INTERFACE_ENTRY2(IDispatch, IQEObjects)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEObjects** ppObjects, CQESession* session) noexcept;

protected:
    CQEObjects() noexcept = default;
    ~CQEObjects() override = default;
};

#endif
