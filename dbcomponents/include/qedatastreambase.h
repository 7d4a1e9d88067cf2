// QEDataStreamBase: the byte stream that every saved or loaded byte passes through. Its kinds
// carry bytes to and from a file, an IStream and memory, buffer another stream, or decode one
// while it is read. Every failure is thrown as a QEException.
#ifndef ZXQE_PERSIST_QEDATASTREAMBASE_H
#define ZXQE_PERSIST_QEDATASTREAMBASE_H

#include "win/wintypes.h"

#include <cstdint>

class QEDataStreamBase {
public:
    // Seek origins, as IStream numbers them.
    static constexpr uint32_t kFromStart = 0;
    static constexpr uint32_t kFromCurrent = 1;
    static constexpr uint32_t kFromEnd = 2;
    // The window of the buffered stream that small readers and writers put in front of a
    // stream that does not buffer by itself.
    static constexpr uint32_t kBufferedWindow = 65536;

    virtual ~QEDataStreamBase() = default;

    // Reads up to count bytes and returns how many were read: fewer only at the end of the
    // data, 0 at the end.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // Writes every byte or throws.
    virtual void write(const void* buffer, uint32_t count) = 0;
    // Moves to offset from the origin and returns the new position.
    virtual int64_t seek(int64_t offset, uint32_t origin) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t length() = 0;
    virtual bool isOpen() = 0;
    // Releases what the stream holds; where its kind allows, it may be opened again.
    virtual void close() = 0;
    // True when the stream buffers by itself.
    virtual bool isBuffered() = 0;

    // Big-endian integers; a read that finds fewer bytes throws the end of the data.
    uint16_t readInt16u();
    uint32_t readInt32u();
    void writeInt16u(uint16_t value);
    void writeInt32u(uint32_t value);
    // Two zero bytes: the terminator of UTF-16 text built in a memory stream.
    void writeWideTerminator();
    // Reads exactly count bytes; fewer throw the end of the data (0x80049105, message 224).
    void readExactly(void* buffer, uint32_t count);

protected:
    QEDataStreamBase() = default;

    // The position a seek from the origin asks for, with the end of the data given by end() (only
    // asked for the origin kFromEnd); another origin or a position before the start:
    // E_INVALIDARG.
    template <class End>
    static int64_t seekTarget(int64_t offset, uint32_t origin, int64_t current, End end) {
        int64_t target = offset;
        if (origin == kFromCurrent)
            target += current;
        else if (origin == kFromEnd)
            target += end();
        else if (origin != kFromStart)
            invalidSeek();
        if (target < 0)
            invalidSeek();
        return target;
    }
    [[noreturn]] static void invalidSeek();
    QEDataStreamBase(const QEDataStreamBase&) = delete;
    QEDataStreamBase& operator=(const QEDataStreamBase&) = delete;
};

#endif
