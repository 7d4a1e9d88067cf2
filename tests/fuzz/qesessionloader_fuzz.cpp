// Fuzz target: a session loader reading saved data from an IStream that holds the input after
// its first byte, whose bit 0 picks the format (set: XML, clear: binary with whatever layers it
// names). The loaded objects are dropped again with LoadFinished. A load either succeeds or
// fails with an error; its connections find no driver module (the session's search path is an
// empty folder), so nothing logs on or loads a driver.
#include "fuzzsupport.h"

#include "dllmain.h"
#include "iqesessionloader.h"
#include "qesession.h"
#include "qetypelibenums.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/module.h"
#include "win/objidl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A read-only IStream over the input.
class InputStream final : public IStream {
public:
    InputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IStream && riid != IID_ISequentialStream) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        const size_t n = std::min<size_t>(cb, size_ - position_);
        if (n > 0)
            std::memcpy(pv, data_ + position_, n);
        position_ += n;
        if (pcbRead)
            *pcbRead = ULONG(n);
        return n < cb ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPosition) override {
        const int64_t base = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? int64_t(position_)
                                                         : int64_t(size_);
        const int64_t target = base + move.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = std::min<size_t>(size_t(target), size_);
        if (newPosition)
            newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (!status)
            return E_POINTER;
        std::memset(status, 0, sizeof(*status));
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = size_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    ULONG references() const { return refs_.load(); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    std::atomic<ULONG> refs_{1};
};

int anchor = 0;
IQESession2* session = nullptr;

} // namespace

// The engine attached as its module's load code does, and one session for every input, whose
// drivers come from an empty folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    HINSTANCE instance = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &instance);
    if (!DllMain(instance, DLL_PROCESS_ATTACH, nullptr) ||
        FAILED(CQESession::CreateInstance(&session)))
        std::abort();
    const std::string drivers = zxfuzz::Folder::instance().path() + "/drivers";
    std::filesystem::create_directories(drivers);
    CComPtr<IQEProperties> properties;
    CComPtr<IQEProperty> searchPath;
    if (FAILED(session->get_Properties(&properties)) ||
        FAILED(properties->get_Item(CComVariant(u"DLL Search Path"), &searchPath)) ||
        FAILED(searchPath->put_Value(CComVariant(NQLib500::SWCharString::fromUtf8(drivers).view()
                                                     .data()))))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const bool xml = (input.byte() & 1) != 0;
    const std::string_view bytes = input.rest();
    InputStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    {
        CComPtr<IQESessionLoader> loader;
        if (FAILED(session->CreateSessionLoader(&loader)) || FAILED(loader->put_Stream(&stream)))
            std::abort();
        const HRESULT hr = loader->Load(xml ? QESaveFormat_Xml : QESaveFormat_Tslv);
        if (SUCCEEDED(hr)) {
            CComPtr<IQEObjects> objects;
            if (FAILED(loader->get_PersistedObjects(&objects)))
                std::abort();
        } else if (hr == E_POINTER) {
            // A loader never fails for a pointer of its own.
            std::abort();
        }
        loader->LoadFinished();
    }
    // Every reference to the stream went with the loader, and every loaded connection with
    // the load.
    CComPtr<IQEConnections> connections;
    LONG count = 0;
    if (stream.references() != 1 || FAILED(session->get_Connections(&connections)) ||
        FAILED(connections->get_Count(&count)) || count != 0)
        std::abort();
    return 0;
}
