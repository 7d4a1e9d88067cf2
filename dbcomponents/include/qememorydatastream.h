// QEMemoryDataStream: a stream over a block of memory, either growable and owned, or over a
// buffer that someone else owns. Always open and buffered by nature.
#ifndef ZXQE_PERSIST_QEMEMORYDATASTREAM_H
#define ZXQE_PERSIST_QEMEMORYDATASTREAM_H

#include "qedatastreambase.h"

#include <cstddef>

class QEMemoryDataStream final : public QEDataStreamBase {
public:
    // An empty stream that grows in steps of blockSize bytes (0: it cannot grow).
    explicit QEMemoryDataStream(uint32_t blockSize);
    // A stream over length bytes the caller owns and keeps alive. Writes stay within them unless
    // blockSize allows growth, which moves the data into an owned block.
    QEMemoryDataStream(void* data, size_t length, uint32_t blockSize);
    ~QEMemoryDataStream() override;

    uint32_t read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return position; }
    int64_t length() override { return dataSize; }
    bool isOpen() override { return true; }
    // Frees owned data and empties the stream.
    void close() override;
    bool isBuffered() override { return true; }

    // The valid bytes (length() of them); null while empty.
    const BYTE* getData() const noexcept { return data; }

private:
    void grow(size_t needed);

    BYTE* data = nullptr;
    int64_t dataSize = 0;
    size_t capacity = 0;
    uint32_t blockSize;
    int64_t position = 0;
    bool ownsData;
};

#endif
