// _IQERowsetEvents: what a rowset tells the sinks advised on it about its opening, its moves
// and its closing. An outgoing vtable interface.
#ifndef ZXQE_IQEROWSETEVENTS_H
#define ZXQE_IQEROWSETEVENTS_H

#include "iqerowset.h"

struct _IQERowsetEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE WillOpen(IQERowset* pRowset, VARIANT_BOOL* pUseDefault) = 0;
    // How far an asynchronous open has come.
    virtual HRESULT STDMETHODCALLTYPE OpenProgress(IQERowset* pRowset, LONG progress,
                                                   LONG maxProgress) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenComplete(IQERowset* pRowset,
                                                   QEEventStatusEnum status) = 0;
    // The sink's answer in pUseDefault is not used.
    virtual HRESULT STDMETHODCALLTYPE WillMove(IQERowset* pRowset, QEMoveTypeEnum moveType,
                                               VARIANT_BOOL* pUseDefault) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveComplete(IQERowset* pRowset, QEMoveTypeEnum moveType,
                                                   QEEventStatusEnum status) = 0;
    virtual HRESULT STDMETHODCALLTYPE WillClose(IQERowset* pRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE Closed(IQERowset* pRowset, QEEventStatusEnum status) = 0;

protected:
    ~_IQERowsetEvents() = default;
};

#endif
