// QESavedDataEndpoint<I>: what a session saver and a session loader share: their session, the
// file name or the stream that saved data goes to or comes from (setting a file name drops the
// stream, setting a stream clears the file name), their lock and their raising path.
#ifndef ZXQE_PERSIST_QESAVEDDATAENDPOINT_H
#define ZXQE_PERSIST_QESAVEDDATAENDPOINT_H

#include "bstrtext.h"
#include "qebaseimpl.h"
#include "qeerrorraise.h"

#include "atl/comptr.h"
#include "nqlib/swcharstring.h"
#include "win/objidl.h"
#include "win/oleauto.h"

#include <cstdint>
#include <mutex>
#include <new>

template <class I>
class QESavedDataEndpoint : public QEBaseImpl<I> {
public:
    HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pFileName) override {
        if (!pFileName)
            return raise(E_POINTER);
        std::lock_guard<std::mutex> held(lock);
        *pFileName = SysAllocStringLen(fileName.data(), UINT(fileName.length()));
        return *pFileName ? S_OK : raise(E_OUTOFMEMORY);
    }
    HRESULT STDMETHODCALLTYPE put_FileName(BSTR name) override {
        std::lock_guard<std::mutex> held(lock);
        stream.Release();
        try {
            fileName.assign(BstrView(name));
        } catch (const std::bad_alloc&) {
            return raise(E_OUTOFMEMORY);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Stream(IUnknown** ppStream) override {
        if (!ppStream)
            return raise(E_POINTER);
        std::lock_guard<std::mutex> held(lock);
        *ppStream = stream.p;
        if (*ppStream)
            (*ppStream)->AddRef();
        return S_OK;
    }
    // An object without IStream leaves no stream.
    HRESULT STDMETHODCALLTYPE put_Stream(IUnknown* pStream) override {
        std::lock_guard<std::mutex> held(lock);
        if (!stream.IsEqualObject(pStream)) {
            CComPtr<IStream> given;
            if (pStream)
                pStream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&given));
            stream = given;
        }
        fileName.clear();
        return S_OK;
    }

protected:
    explicit QESavedDataEndpoint(const char* source) noexcept : sourceFile(source) {}
    ~QESavedDataEndpoint() = default;

    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept {
        return SetQEError(sourceFile, 0, hr, messageId, this->getQESession());
    }

    std::mutex lock;
    NQLib500::SWCharString fileName;
    CComPtr<IStream> stream;

private:
    const char* const sourceFile;
};

#endif
