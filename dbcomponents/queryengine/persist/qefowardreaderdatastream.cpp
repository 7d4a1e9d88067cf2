/*
 * Makes data that can only be decoded forwards readable and seekable. read and seek work within a
 * window of decoded bytes; when it is used up, fillBuffer reads raw input and has the derived
 * class's decodeNextBlock fill the next one. The window begins at fileOffset in the decoded data,
 * so the current position is fileOffset + bufferOffset. Going back before the window restarts
 * decoding from startPosition.
 */
#include "qefowardreaderdatastream.h"

#include "qeassert.h"
#include "qepersisterrors.h"

#include <algorithm>
#include <cstring>
#include <new>

QEFowardReaderDataStream::QEFowardReaderDataStream(QEDataStreamBase& inner_) : inner(inner_) {
    dataBuffer.reset(new (std::nothrow) BYTE[kBufferSize]);
    inputBuffer.reset(new (std::nothrow) BYTE[kBufferSize]);
    if (!dataBuffer || !inputBuffer)
        throw QEException(E_OUTOFMEMORY);
    // The encoded data begins where the inner stream stands now, so anything ahead of it must be
    // read before this object is made.
    startPosition = inner.tell();
}

QEFowardReaderDataStream::~QEFowardReaderDataStream() {
    // A derived class must have closed by now, since its closeDecoder can no longer be called from
    // here.
    QE_ASSERT(!started);
}

void QEFowardReaderDataStream::fillBuffer() {
    if (!started) {
        // If this throws, started is still false and the next call begins afresh.
        openDecoder();
        if (inner.tell() != startPosition)
            inner.seek(startPosition, kFromStart);
        finishedProcessingInput = false;
        endOfInput = false;
        totalInput = 0;
        totalOutput = 0;
        nInputBytes = 0;
        nInputBytesLeftToProcess = 0;
        started = true;
    }
    nFreeBytesInOutputBuffer = uint16_t(bufferSize);
    bufferOffset = 0;
    // Nothing of the previous window stays readable should decoding fail.
    nBytesInBuffer = 0;
    while (nFreeBytesInOutputBuffer > 0 && !finishedProcessingInput) {
        if (nInputBytesLeftToProcess == 0 && !endOfInput) {
            const uint32_t n = inner.read(inputBuffer.get(), bufferSize);
            nInputBytes = n;
            nInputBytesLeftToProcess = uint16_t(n);
            totalInput += n;
            // The decoder still runs on an empty read, so that it can report data that ends
            // before it is complete.
            if (n < bufferSize)
                endOfInput = true;
        }
        const uint16_t inputBefore = nInputBytesLeftToProcess;
        const uint16_t roomBefore = nFreeBytesInOutputBuffer;
        decodeNextBlock();
        // A step that neither takes input nor gives output would repeat for ever, as with a zlib
        // stream cut short, so it is an error unless the decoder has finished.
        if (!finishedProcessingInput && nInputBytesLeftToProcess == inputBefore &&
            nFreeBytesInOutputBuffer == roomBefore)
            throw decoderError();
    }
    nBytesInBuffer = bufferSize - nFreeBytesInOutputBuffer;
    // Taken before totalOutput grows, so that it marks the start of this window and not its end.
    fileOffset = int64_t(totalOutput);
    totalOutput += nBytesInBuffer;
}

// Copies across as many windows as needed; fewer bytes than count come back only when the decoded
// data ends.
uint32_t QEFowardReaderDataStream::read(void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    BYTE* out = static_cast<BYTE*>(buffer);
    uint32_t copied = 0;
    while (copied < count) {
        if (bufferOffset >= nBytesInBuffer) {
            fillBuffer();
            if (nBytesInBuffer == 0)
                break;
        }
        const uint32_t n = std::min(count - copied, nBytesInBuffer - bufferOffset);
        std::memcpy(out + copied, dataBuffer.get() + bufferOffset, n);
        bufferOffset += n;
        copied += n;
    }
    return copied;
}

void QEFowardReaderDataStream::write(const void*, uint32_t) { throw QEException(E_NOTIMPL); }

int64_t QEFowardReaderDataStream::length() { throw QEException(E_NOTIMPL); }

int64_t QEFowardReaderDataStream::seek(int64_t offset, uint32_t origin) {
    if (origin == kFromEnd)
        throw QEException(kQESeekFromEnd);
    // Another origin counts as the start of the data.
    const int64_t target = origin == kFromCurrent || origin == kFromStart
                               ? seekTarget(offset, origin, fileOffset + bufferOffset,
                                            [] { return int64_t(0); })
                               : 0;
    // Closing empties the window and sets fileOffset to 0, so the loop below decodes again from
    // the start. With a window over 5000 to 5999, a target of 200 takes this path, while 5200 only
    // moves bufferOffset.
    if (target < fileOffset)
        close();
    // A position at the exact end of the window decodes the next one; with nothing behind it,
    // the end of the data itself is accepted.
    while (target >= fileOffset + int64_t(nBytesInBuffer)) {
        fillBuffer();
        if (nBytesInBuffer == 0) {
            // With 300 bytes of data, a target of 300 meets an empty window at fileOffset 300 and
            // is accepted; 301 throws.
            if (target == fileOffset)
                break;
            throw QEException(kQEEndOfData);
        }
    }
    bufferOffset = uint32_t(target - fileOffset);
    return target;
}

// Ends the decoding only and leaves the inner stream open. A later read starts again at the
// beginning of the data.
void QEFowardReaderDataStream::close() {
    if (started)
        closeDecoder();
    bufferOffset = 0;
    nBytesInBuffer = 0;
    fileOffset = 0;
    started = false;
}
