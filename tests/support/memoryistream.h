// MemoryIStream: an IStream over a byte vector whose behaviour a test scripts: Read hands out
// at most maxRead bytes per call (short reads), call number failAtCall (counting Read, Write,
// Seek and Stat from 1) fails with failure, and without seekable Seek is not offered. Reference
// counted; created with one reference.
#ifndef ZX_TESTS_MEMORYISTREAM_H
#define ZX_TESTS_MEMORYISTREAM_H

#include "win/objidl.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zxtest {

class MemoryIStream final : public IStream {
public:
    static MemoryIStream* create(std::vector<uint8_t> initial = {});

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* newPosition) override;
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
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    ULONG refCount() const noexcept { return refs.load(); }

    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    // At most this many bytes per Read; 0: as many as asked.
    ULONG maxRead = 0;
    // The call (from 1) that fails; 0: none.
    uint32_t failAtCall = 0;
    HRESULT failure = STG_E_READFAULT;
    bool seekable = true;
    // Calls of Read, Write, Seek and Stat so far.
    uint32_t calls = 0;
    // The flags of the last Stat.
    DWORD lastStatFlags = 0;

private:
    MemoryIStream() = default;
    ~MemoryIStream() = default;
    // Counts the call; true when it is the one that fails.
    bool failsNow() { return ++calls == failAtCall; }

    std::atomic<ULONG> refs{1};
};

} // namespace zxtest

#endif
