// QEBufferedDataStream: a window of bytes in front of a stream that does not buffer by itself,
// so that readers and writers working a few bytes at a time reach the inner stream once per
// window. The inner stream is neither owned nor closed. The logical position is fileOffset +
// bufferOffset; the window holds nBytesInBuffer valid bytes of the inner stream from
// fileOffset on, with the unwritten ones marked by dirty.
#ifndef ZXQE_PERSIST_QEBUFFEREDDATASTREAM_H
#define ZXQE_PERSIST_QEBUFFEREDDATASTREAM_H

#include "qedatastreambase.h"

#include <cstring>
#include <memory>

class QEBufferedDataStream final : public QEDataStreamBase {
public:
    static constexpr uint32_t kMinimumSize = 256;

    // A window of size bytes (at least kMinimumSize) starting at the inner stream's position.
    QEBufferedDataStream(QEDataStreamBase& inner, uint32_t size);
    // Closes, which writes what the window holds. A failure to write is lost here: an owner
    // that must know calls close first.
    ~QEBufferedDataStream() override;

    uint32_t read(void* buffer, uint32_t count) override {
        if (buffer && count <= nBytesInBuffer - bufferOffset) {
            std::memcpy(buffer, dataBuffer.get() + bufferOffset, count);
            bufferOffset += count;
            return count;
        }
        return readBeyondWindow(buffer, count);
    }
    void write(const void* buffer, uint32_t count) override {
        if (buffer && count <= bufferSize - bufferOffset) {
            std::memcpy(dataBuffer.get() + bufferOffset, buffer, count);
            bufferOffset += count;
            if (bufferOffset > nBytesInBuffer)
                nBytesInBuffer = bufferOffset;
            dirty = true;
            return;
        }
        writeBeyondWindow(buffer, count);
    }
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return fileOffset + bufferOffset; }
    // The larger of the inner stream's length and the end of the bytes in the window.
    int64_t length() override;
    bool isOpen() override { return true; }
    // Writes the window, then empties it and returns to position 0; the inner stream stays open.
    void close() override;
    bool isBuffered() override { return true; }

    // Writes the window's unwritten bytes to the inner stream.
    void flush();

    uint32_t getBufferSize() const noexcept { return bufferSize; }

private:
    uint32_t readBeyondWindow(void* buffer, uint32_t count);
    void writeBeyondWindow(const void* buffer, uint32_t count);
    // Refills the window at the current position, keeping its unread bytes.
    void refill();
    // Moves the inner stream to p unless it is known to be there.
    void moveInner(int64_t p);
    // Reads from the inner stream at p, which the window does not cover.
    uint32_t readInner(int64_t p, BYTE* destination, uint32_t count);

    QEDataStreamBase& inner;
    uint32_t bufferSize;
    uint32_t bufferOffset = 0;
    uint32_t nBytesInBuffer = 0;
    int64_t fileOffset;
    std::unique_ptr<BYTE[]> dataBuffer;
    bool dirty = false;
    // Where the inner stream stands, as far as this stream moved it; -1 when unknown.
    int64_t innerPosition;
};

#endif
