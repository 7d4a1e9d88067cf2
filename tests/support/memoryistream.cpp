/*
 * Serves a byte vector through the IStream interface, with one position shared by Read, Write and
 * Seek. These and Stat ask failsNow first, which counts the call, so a scripted failure leaves the
 * bytes and the position as they were.
 */
#include "memoryistream.h"

#include <algorithm>
#include <cstring>

namespace zxtest {

MemoryIStream* MemoryIStream::create(std::vector<uint8_t> initial) {
    MemoryIStream* stream = new MemoryIStream;
    stream->bytes = std::move(initial);
    return stream;
}

HRESULT MemoryIStream::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryIStream::Release() {
    // The count is kept in a local because the object may be gone by the return.
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MemoryIStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (failsNow())
        return failure;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    // Seek may leave the position beyond the end; the test keeps the unsigned subtraction from
    // wrapping.
    const uint64_t available = position < bytes.size() ? bytes.size() - position : 0;
    ULONG n = ULONG(std::min<uint64_t>(cb, available));
    if (maxRead != 0)
        n = std::min(n, maxRead);
    if (n > 0)
        std::memcpy(pv, bytes.data() + position, n);
    position += n;
    if (pcbRead)
        *pcbRead = n;
    // S_FALSE means the data ran out, not that maxRead cut the read short. With 10 bytes, position
    // 8 and cb 4, two bytes are read and the result is S_FALSE; with maxRead 1, one byte is read
    // and it is S_OK.
    return n < cb && position >= bytes.size() ? S_FALSE : S_OK;
}

HRESULT MemoryIStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (failsNow())
        return failure;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    // Growing fills a gap left by Seek with zeros: 4 bytes, position 6 and cb 2 give 8 bytes, of
    // which bytes 4 and 5 are zero.
    if (position + cb > bytes.size())
        bytes.resize(position + cb);
    std::memcpy(bytes.data() + position, pv, cb);
    position += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT MemoryIStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    if (failsNow())
        return failure;
    if (!seekable)
        return STG_E_INVALIDFUNCTION;
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = int64_t(position);
        break;
    case STREAM_SEEK_END:
        base = int64_t(bytes.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + move.QuadPart;
    // Only targets before the start are refused, and the position then stays unchanged.
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    position = uint64_t(target);
    if (newPosition)
        newPosition->QuadPart = position;
    return S_OK;
}

HRESULT MemoryIStream::Stat(STATSTG* status, DWORD flags) {
    if (failsNow())
        return failure;
    if (!status)
        return STG_E_INVALIDPOINTER;
    lastStatFlags = flags;
    *status = STATSTG{};
    status->type = STGTY_STREAM;
    status->cbSize.QuadPart = bytes.size();
    return S_OK;
}

} // namespace zxtest
