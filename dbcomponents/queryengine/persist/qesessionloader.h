// CQESessionLoader: loads saved data into its session from a file or an IStream. The loaded
// objects stay referenced, and can be found by the ids they were saved under, until
// LoadFinished; a load that fails keeps nothing but the connections the session took before
// the failure.
#ifndef ZXQE_PERSIST_QESESSIONLOADER_H
#define ZXQE_PERSIST_QESESSIONLOADER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqesessionloader.h"
#include "qesaveddataendpoint.h"
#include "qeloadstate.h"

#include <memory>
#include <mutex>

class CQESessionLoader : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CQESessionLoader, &CLSID_QESessionLoader>,
                         public ISupportErrorInfoImpl<&IID_IQESessionLoader>,
                         public QESavedDataEndpoint<IQESessionLoader> {
public:
    BEGIN_COM_MAP(CQESessionLoader)
    COM_INTERFACE_ENTRY(IQESessionLoader)
    COM_INTERFACE_ENTRY2(IQEBase, IQESessionLoader)
    COM_INTERFACE_ENTRY2(IDispatch, IQESessionLoader)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new loader of the session (held with a reference), with one reference for the caller.
    static HRESULT Create(CQESessionLoader** ppLoader, CQESession* session) noexcept;

    // While a load is kept: 0x80049204 (message 228); no source: 0x80049202 (message 229).
    HRESULT STDMETHODCALLTYPE Load(QESaveFormatEnum dataFormat) override;
    HRESULT STDMETHODCALLTYPE LoadFinished() override;
    // The object loaded under the id (its IQEPersist); E_FAIL without a kept load or for an
    // unknown id.
    HRESULT STDMETHODCALLTYPE GetObjectForSaveID(LONG saveID, IUnknown** ppObject) override;
    // Every loaded object, in load order.
    HRESULT STDMETHODCALLTYPE get_PersistedObjects(IQEObjects** ppObjects) override;

protected:
    CQESessionLoader() noexcept : QESavedDataEndpoint("QESessionLoader") {}
    ~CQESessionLoader() override;

private:
    std::unique_ptr<QELoadState> loadState;
};

#endif
