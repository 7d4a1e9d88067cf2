// CQELocaleChangeResult: what the drivers of a session's connections answered when the session's
// product (mode 0) or preferred view (mode 1) locale changed: for each connection whose driver
// was told, whether its data should be fetched again. It reflects the answers of that moment,
// and holds its session and its connections until it is released. Made only by the session;
// its class is never registered.
#ifndef ZXQE_SESSION_QELOCALECHANGERESULT_H
#define ZXQE_SESSION_QELOCALECHANGERESULT_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "iqelocalechangeresult.h"
#include "qebaseimpl.h"

#include <cstdint>
#include <vector>

class CQELocaleChangeResult
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQELocaleChangeResult, &CLSID_QELocaleChangeResult>,
      public QEBaseImpl<IQELocaleChangeResult> {
public:
    BEGIN_COM_MAP(CQELocaleChangeResult)
    COM_INTERFACE_ENTRY(IQELocaleChangeResult)
    COM_INTERFACE_ENTRY2(IQEBase, IQELocaleChangeResult)
    COM_INTERFACE_ENTRY2(IDispatch, IQELocaleChangeResult)
    END_COM_MAP()

    // Tells the driver of each connection of the session, in list order, the session's
    // locale of the mode (DbNotifyEvent with the mode as its code) and keeps the answers of the
    // connections whose drivers answered. Any other mode keeps none. One reference for the
    // caller; E_OUTOFMEMORY (raised) when it cannot be made.
    static HRESULT Create(CQELocaleChangeResult** ppResult, CQESession* session,
                          uint32_t mode) noexcept;

    // The answer kept for the connection that is the same COM object as the argument; 0 for
    // one without an answer.
    HRESULT STDMETHODCALLTYPE needRefresh(IQEConnection* pConnection, LONG* pNeedRefresh) override;

protected:
    CQELocaleChangeResult() noexcept = default;
    ~CQELocaleChangeResult() override = default;

private:
    struct Entry {
        CComPtr<IQEConnection> connection;
        int32_t needRefresh;
    };

    HRESULT collect(uint32_t mode);

    std::vector<Entry> entries;
};

#endif
