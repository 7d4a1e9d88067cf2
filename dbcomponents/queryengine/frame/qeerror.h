// CQEError: one entry of an error collection: the HRESULT, the full message and the driver's
// own code, with the raising site kept for diagnosis. Only the engine creates entries; an
// entry may outlive its session.
#ifndef ZXQE_FRAME_QEERROR_H
#define ZXQE_FRAME_QEERROR_H

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeerror.h"
#include "nqlib/swcharstring.h"
#include "qedualbaseimpl.h"
#include "qeweaksessionbase.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

class CQEError : public CComObjectRootEx<CComMultiThreadModel>,
                 public ISupportErrorInfoImpl<&IID_IQEError>,
                 public QEDualBaseImpl<IQEError, QEWeakSessionBase> {
public:
    BEGIN_COM_MAP(CQEError)
    COM_INTERFACE_ENTRY(IQEError)
    COM_INTERFACE_ENTRY2(IQEBase, IQEError)
    COM_INTERFACE_ENTRY2(IDispatch, IQEError)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // The NativeError of an entry whose raiser marked it.
    static constexpr LONG kMarkedNativeError = 0x7FFFFFFF;

    // A new entry with one reference for the caller: ErrorCode the HRESULT, ErrorMessage the
    // message, NativeError kMarkedNativeError when marked, else 0. E_OUTOFMEMORY and a null
    // entry when it cannot be made.
    static HRESULT Create(CQEError** ppError, CQESession* session, const char* sourceFile,
                          int32_t sourceLine, HRESULT hr, const NQLib500::SWCharString& message,
                          bool mark) noexcept;
    // The same for one record of a driver's error chain: ErrorCode the mapped driver result.
    static HRESULT CreateFromDbError(CQEError** ppError, CQESession* session,
                                     const char* sourceFile, int32_t sourceLine,
                                     DbResult driverResult, const NQLib500::SWCharString& message,
                                     int32_t nativeError) noexcept;

    // IQEError
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* pErrorCode) override;
    HRESULT STDMETHODCALLTYPE get_ErrorMessage(BSTR* pErrorMessage) override;
    HRESULT STDMETHODCALLTYPE get_NativeError(LONG* pNativeError) override;

    // The raising site, kept but not offered through the interface.
    const NQLib500::SWCharString& getSourceFile() const noexcept { return sourceFile; }
    int32_t getSourceLine() const noexcept { return sourceLine; }

protected:
    CQEError() noexcept = default;
    ~CQEError() override = default;

private:
    void init(CQESession* session, const char* file, int32_t line, HRESULT hr,
              const NQLib500::SWCharString& message, int32_t nativeError);

    HRESULT errorCode = S_OK;
    NQLib500::SWCharString errorMessage;
    LONG nativeError = 0;
    NQLib500::SWCharString sourceFile;
    int32_t sourceLine = 0;
};

#endif
