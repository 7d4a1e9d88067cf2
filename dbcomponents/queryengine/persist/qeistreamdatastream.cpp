/*
 * Adapts a COM IStream to the data stream interface, holding one reference from construction to
 * close. Failed calls are thrown as exceptions carrying the stream's own HRESULT. Once closed, or
 * when made from a null pointer, the operations that need the stream throw E_POINTER.
 */
#include "qeistreamdatastream.h"

#include "qeexception.h"

QEIStreamDataStream::QEIStreamDataStream(IStream* stream_) noexcept : stream(stream_) {
    if (stream)
        stream->AddRef();
}

QEIStreamDataStream::~QEIStreamDataStream() { close(); }

IStream& QEIStreamDataStream::requireStream() const {
    if (!stream)
        throw QEException(E_POINTER);
    return *stream;
}

uint32_t QEIStreamDataStream::read(void* buffer, uint32_t count) {
    IStream& source = requireStream();
    if (!buffer)
        throw QEException(E_POINTER);
    uint32_t done = 0;
    while (done < count) {
        ULONG n = 0;
        const HRESULT hr = source.Read(static_cast<BYTE*>(buffer) + done, count - done, &n);
        if (FAILED(hr))
            throw QEException(hr);
        // Zero bytes mean the end of the data. A count larger than the request cannot be right and
        // would push done past the buffer, so it ends the read too.
        if (n == 0 || n > count - done)
            break;
        done += n;
    }
    return done;
}

void QEIStreamDataStream::write(const void* buffer, uint32_t count) {
    IStream& target = requireStream();
    if (!buffer)
        throw QEException(E_POINTER);
    uint32_t done = 0;
    while (done < count) {
        ULONG n = 0;
        const HRESULT hr = target.Write(static_cast<const BYTE*>(buffer) + done, count - done, &n);
        if (FAILED(hr))
            throw QEException(hr);
        // Unlike a read, a write may not stop short, so no progress or an impossible count is an
        // error.
        if (n == 0 || n > count - done)
            throw QEException(STG_E_MEDIUMFULL);
        done += n;
    }
}

int64_t QEIStreamDataStream::seek(int64_t offset, uint32_t origin) {
    IStream& target = requireStream();
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER position;
    position.QuadPart = 0;
    const HRESULT hr = target.Seek(move, origin, &position);
    if (FAILED(hr))
        throw QEException(hr);
    return int64_t(position.QuadPart);
}

int64_t QEIStreamDataStream::length() {
    IStream& target = requireStream();
    STATSTG status{};
    // Without STATFLAG_NONAME the stream could return an allocated name that would have to be
    // freed here.
    const HRESULT hr = target.Stat(&status, STATFLAG_NONAME);
    if (FAILED(hr))
        throw QEException(hr);
    return int64_t(status.cbSize.QuadPart);
}

void QEIStreamDataStream::close() {
    if (IStream* held = stream) {
        // Cleared before the release, so that a second close, such as the destructor's, does not
        // release again.
        stream = nullptr;
        held->Release();
    }
}
