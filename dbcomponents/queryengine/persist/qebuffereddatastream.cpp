/*
 * Serves reads, writes and seeks from one window of the inner stream held in memory. fileOffset is
 * the inner position of the window's first byte, bufferOffset the caller's place in the window and
 * nBytesInBuffer its filled part, so the caller's position is fileOffset + bufferOffset. A dirty
 * window has to be flushed before it is moved, refilled or dropped. innerPosition remembers where
 * the inner stream stands, which saves seeks when accesses follow one another.
 */
#include "qebuffereddatastream.h"

#include "qeassert.h"
#include "qeexception.h"

#include <algorithm>
#include <new>

QEBufferedDataStream::QEBufferedDataStream(QEDataStreamBase& inner_, uint32_t size)
    : inner(inner_), bufferSize(std::max(size, kMinimumSize)) {
    dataBuffer.reset(new (std::nothrow) BYTE[bufferSize]);
    if (!dataBuffer)
        throw QEException(E_OUTOFMEMORY);
    // The window begins where the inner stream stands, which need not be 0.
    fileOffset = inner.tell();
    innerPosition = fileOffset;
}

QEBufferedDataStream::~QEBufferedDataStream() {
    try {
        // A failed write ends here in an assertion; a caller that needs the exception calls
        // close() itself first.
        close();
    } catch (const QEException&) {
        QE_ASSERT(!"the buffered stream could not write its window");
    }
}

void QEBufferedDataStream::moveInner(int64_t p) {
    if (p != innerPosition) {
        // -1 means unknown. If the seek throws, the next access does not rely on a stale position
        // and seeks again; reads and writes use the same guard.
        innerPosition = -1;
        innerPosition = inner.seek(p, kFromStart);
    }
}

uint32_t QEBufferedDataStream::readInner(int64_t p, BYTE* destination, uint32_t count) {
    moveInner(p);
    innerPosition = -1;
    const uint32_t n = inner.read(destination, count);
    innerPosition = p + n;
    return n;
}

void QEBufferedDataStream::flush() {
    if (!dirty)
        return;
    // The whole filled part is written from its start, including bytes that were only read.
    moveInner(fileOffset);
    innerPosition = -1;
    inner.write(dataBuffer.get(), nBytesInBuffer);
    innerPosition = fileOffset + nBytesInBuffer;
    // Cleared only after the write succeeded, so a failed flush can be tried again.
    dirty = false;
}

void QEBufferedDataStream::refill() {
    flush();
    const int64_t p = fileOffset + bufferOffset;
    uint32_t kept = 0;
    int64_t from = p;
    // Unread bytes move to the front and only the rest is read. With a full window of 65536 bytes
    // at 0 and the caller at 65500, 36 bytes are kept, the window now starts at 65500, and 65500
    // bytes are read from 65536.
    if (bufferOffset < nBytesInBuffer) {
        kept = nBytesInBuffer - bufferOffset;
        std::memmove(dataBuffer.get(), dataBuffer.get() + bufferOffset, kept);
        from = fileOffset + nBytesInBuffer;
    }
    fileOffset = p;
    bufferOffset = 0;
    // Set before the read, so the window still describes the kept bytes if the read throws.
    nBytesInBuffer = kept;
    nBytesInBuffer += readInner(from, dataBuffer.get() + kept, bufferSize - kept);
}

uint32_t QEBufferedDataStream::readBeyondWindow(void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    BYTE* out = static_cast<BYTE*>(buffer);
    if (count <= bufferSize) {
        refill();
        const uint32_t n = std::min(count, nBytesInBuffer - bufferOffset);
        std::memcpy(out, dataBuffer.get() + bufferOffset, n);
        bufferOffset += n;
        return n;
    }
    // Larger than the window: what the window holds, then whole windows straight into the
    // caller's buffer, then the rest through the window.
    uint32_t copied = nBytesInBuffer - bufferOffset;
    std::memcpy(out, dataBuffer.get() + bufferOffset, copied);
    bufferOffset = nBytesInBuffer;
    // With a window of 65536 bytes, 36 of them unread, a request for 200000 leaves 199964: 196608
    // go direct and 3356 through the window.
    const uint32_t remainder = (count - copied) % bufferSize;
    const uint32_t direct = count - copied - remainder;
    flush();
    const int64_t p = fileOffset + nBytesInBuffer;
    const uint32_t got = readInner(p, out + copied, direct);
    copied += got;
    fileOffset = p + got;
    bufferOffset = 0;
    nBytesInBuffer = 0;
    // A short direct read means that the inner stream gave out, so the remainder is not tried.
    if (got == direct && remainder > 0) {
        refill();
        const uint32_t n = std::min(remainder, nBytesInBuffer);
        std::memcpy(out + copied, dataBuffer.get(), n);
        bufferOffset = n;
        copied += n;
    }
    return copied;
}

void QEBufferedDataStream::writeBeyondWindow(const void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        if (bufferOffset == bufferSize) {
            // The window is full: write it and go on with an empty one at the same position.
            // Bytes of the inner stream behind it are read only when they are read.
            flush();
            fileOffset += bufferOffset;
            bufferOffset = 0;
            nBytesInBuffer = 0;
        }
        if (nBytesInBuffer == 0 && count >= bufferSize) {
            // An empty window and whole windows to write: straight to the inner stream.
            const uint32_t direct = count - count % bufferSize;
            // An empty window has bufferOffset 0, so fileOffset is the position to write at.
            moveInner(fileOffset);
            innerPosition = -1;
            inner.write(in, direct);
            fileOffset += direct;
            innerPosition = fileOffset;
            in += direct;
            count -= direct;
            continue;
        }
        const uint32_t n = std::min(count, bufferSize - bufferOffset);
        std::memcpy(dataBuffer.get() + bufferOffset, in, n);
        bufferOffset += n;
        // Overwriting inside the filled part must not cut off the bytes behind it.
        nBytesInBuffer = std::max(nBytesInBuffer, bufferOffset);
        dirty = true;
        in += n;
        count -= n;
    }
}

int64_t QEBufferedDataStream::seek(int64_t offset, uint32_t origin) {
    const int64_t target =
        seekTarget(offset, origin, fileOffset + bufferOffset, [this] { return length(); });
    // The end of the filled part counts as inside, so a seek there keeps the window and writes can
    // go on appending to it.
    if (target >= fileOffset && target <= fileOffset + nBytesInBuffer) {
        bufferOffset = uint32_t(target - fileOffset);
    } else {
        flush();
        // The inner stream itself is moved only by the next read or write.
        fileOffset = target;
        bufferOffset = 0;
        nBytesInBuffer = 0;
    }
    return target;
}

int64_t QEBufferedDataStream::length() {
    // An empty window at a position past the end adds nothing.
    const int64_t innerLength = inner.length();
    // Bytes appended in the window but not yet written count towards the length.
    return nBytesInBuffer > 0 ? std::max(innerLength, fileOffset + nBytesInBuffer) : innerLength;
}

void QEBufferedDataStream::close() {
    // If this throws, the window is still dirty, and the destructor tries once more. The inner
    // stream is not closed here.
    flush();
    bufferOffset = 0;
    nBytesInBuffer = 0;
    fileOffset = 0;
}
