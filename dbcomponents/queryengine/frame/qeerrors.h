// CQEErrors: the error collection of one raised failure, read-only once built, and at the same
// time the standard COM error information (IErrorInfo) of that failure. Only the engine creates
// one (through the raising routines of qeerrorraise.h). It holds no reference on its session
// and may outlive it: the thread's error information, the session's most-recent-error slot and
// clients keep it alive.
#ifndef ZXQE_FRAME_QEERRORS_H
#define ZXQE_FRAME_QEERRORS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeerrors.h"
#include "qecollectionhooks.h"
#include "qeerror.h"
#include "qeobjectcollection.h"
#include "qeweaksessionbase.h"
#include "win/errorinfo.h"

// The schema "QEErrors": one row per entry with its ErrorCode, ErrorMessage and NativeError. A
// getter of an entry that fails leaves its cell empty.
extern const QESchemaTable<IQEError> kQEErrorsTable;

class CQEErrors
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEErrors, &CLSID_QEErrors>,
      public ISupportErrorInfoImpl<&IID_IQEErrors>,
      public IErrorInfo,
      public QECollectionHooks<QEObjectCollection<IQEErrors, IQEError, QEWeakSessionBase>,
                               kQEErrorsTable> {
public:
    BEGIN_COM_MAP(CQEErrors)
    COM_INTERFACE_ENTRY(IQEErrors)
    COM_INTERFACE_ENTRY2(IQEBase, IQEErrors)
    COM_INTERFACE_ENTRY2(IDispatch, IQEErrors)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IErrorInfo)
    END_COM_MAP()

    // The collection of one failure, with one reference for the caller. Description is the
    // message; HRESULT 0 leaves it without entries, any other gives one entry. E_OUTOFMEMORY
    // and a null collection when it cannot be made.
    static HRESULT Create(CQEErrors** ppErrors, CQESession* session, const char* sourceFile,
                          int32_t sourceLine, HRESULT hr, const NQLib500::SWCharString& message,
                          bool mark) noexcept;
    // The collection of a driver failure: one entry per record of the chain, in chain order,
    // Description the first record's message; without a chain one entry of the mapped result
    // code with an empty message.
    static HRESULT CreateFromDbError(CQEErrors** ppErrors, CQESession* session,
                                     const char* sourceFile, int32_t sourceLine,
                                     DbResult driverResult, const DbErrorInfo* chain) noexcept;

    // IErrorInfo: no GUID, source, help file or help context; the description of the failure.
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override;
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override;
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override;
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override;

    const NQLib500::SWCharString& getDescription() const noexcept { return description; }

protected:
    CQEErrors() noexcept = default;
    ~CQEErrors() override = default;

private:
    HRESULT appendEntry(CQEError* entry) noexcept;

    NQLib500::SWCharString description;
};

#endif
