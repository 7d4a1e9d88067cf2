// CQESessionSaver: saves its session to a file or an IStream. Save runs the prepare pass over the
// objects the client names and then writes the session record with exactly what was prepared;
// the save state, and so every save id, is kept until SaveFinished.
#ifndef ZXQE_PERSIST_QESESSIONSAVER_H
#define ZXQE_PERSIST_QESESSIONSAVER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqesessionsaver.h"
#include "qesaveddataendpoint.h"
#include "qesavestate.h"

#include <memory>
#include <mutex>

class CQESessionSaver : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CQESessionSaver, &CLSID_QESessionSaver>,
                        public ISupportErrorInfoImpl<&IID_IQESessionSaver>,
                        public QESavedDataEndpoint<IQESessionSaver> {
public:
    BEGIN_COM_MAP(CQESessionSaver)
    COM_INTERFACE_ENTRY(IQESessionSaver)
    COM_INTERFACE_ENTRY2(IQEBase, IQESessionSaver)
    COM_INTERFACE_ENTRY2(IDispatch, IQESessionSaver)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new saver of the session (held with a reference), with one reference for the caller.
    static HRESULT Create(CQESessionSaver** ppSaver, CQESession* session) noexcept;

    // objectsToSave: one persistable object, or an array of them prepared in order. While a
    // save is kept (also after a failed one): 0x80049203 (message 226).
    HRESULT STDMETHODCALLTYPE Save(VARIANT objectsToSave, QESaveFormatEnum saveFormat,
                                   QESaveOptionEnum saveOptions) override;
    HRESULT STDMETHODCALLTYPE SaveFinished() override;
    // The object's save id in the kept save: E_FAIL without one, 0x80049207 (message 233) for
    // an object that cannot be persisted, 0x80049208 (message 234) for one not saved.
    HRESULT STDMETHODCALLTYPE GetSaveIDForObject(IUnknown* pObject, LONG* pSaveID) override;

    // The save helper's content: the save state over the archive, the prepare pass, the
    // session's record. Failures are thrown.
    void writeContent(QERecordArchiveBase& archive, uint32_t saveOptions,
                      const VARIANT& objectsToSave);

protected:
    CQESessionSaver() noexcept : QESavedDataEndpoint("QESessionSaver") {}
    ~CQESessionSaver() override;

private:
    HRESULT prepareObjects(const VARIANT& objectsToSave);

    std::unique_ptr<QESaveState> saveState;
};

#endif
