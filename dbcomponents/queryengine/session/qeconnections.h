// CQEConnections: a list of connections (the session's, a connection's children ...), writable,
// holding a reference on each; its schema "QEConnections" has a row per connection.
#ifndef ZXQE_SESSION_QECONNECTIONS_H
#define ZXQE_SESSION_QECONNECTIONS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeconnections.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQEConnection> kQEConnectionsTable;

class CQEConnections : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CQEConnections, &CLSID_QEConnections>,
                       public ISupportErrorInfoImpl<&IID_IQEConnections>,
                       public QECollectionHooks<QEObjectCollection<IQEConnections, IQEConnection>,
                                                kQEConnectionsTable> {
public:
    BEGIN_COM_MAP(CQEConnections)
    COM_INTERFACE_ENTRY(IQEConnections)
    COM_INTERFACE_ENTRY2(IQEBase, IQEConnections)
    COM_INTERFACE_ENTRY2(IDispatch, IQEConnections)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEConnections** ppConnections, CQESession* session) noexcept;

protected:
    CQEConnections() noexcept = default;
    ~CQEConnections() override = default;
};

#endif
