/*
 * Keeps a byte stream in one contiguous block that is either the stream's own or lent by the
 * caller. Reads and writes share one position; a write that passes the capacity goes through grow,
 * which also turns a lent block into an owned copy. Only an owned block is freed on close.
 */
#include "qememorydatastream.h"

#include "qeexception.h"
#include "qehugepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

QEMemoryDataStream::QEMemoryDataStream(uint32_t blockSize_) : blockSize(blockSize_), ownsData(true) {}

QEMemoryDataStream::QEMemoryDataStream(void* data_, size_t length_, uint32_t blockSize_)
    : data(static_cast<BYTE*>(data_)), dataSize(int64_t(length_)), capacity(length_),
      blockSize(blockSize_), ownsData(false) {}

QEMemoryDataStream::~QEMemoryDataStream() { close(); }

uint32_t QEMemoryDataStream::read(void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    if (count == 0 || !data || position >= dataSize)
        return 0;
    // Cut to what is left: with 10 bytes held and position 8, a request for 5 returns 2.
    const uint32_t n = uint32_t(std::min<int64_t>(count, dataSize - position));
    std::memcpy(buffer, data + position, n);
    position += n;
    return n;
}

void QEMemoryDataStream::grow(size_t needed) {
    // A block size of 0 fixes the capacity, so writes succeed only within it.
    if (blockSize == 0)
        throw QEException(E_OUTOFMEMORY);
    // Whole blocks, at least half again the present capacity, so that a long series of writes
    // moves the data a logarithmic number of times.
    size_t target = std::max(needed, capacity + capacity / 2);
    // With blocks of 100, a capacity of 100 and 120 needed, the target is 150, rounded up to 200.
    target = (target + blockSize - 1) / blockSize * blockSize;
    BYTE* grown;
    if (ownsData) {
        grown = static_cast<BYTE*>(std::realloc(data, target));
        if (!grown) {
            // A failed realloc leaves the old block allocated, so it is freed here and the stream
            // becomes empty.
            std::free(data);
            data = nullptr;
            dataSize = 0;
            capacity = 0;
            position = 0;
            throw QEException(E_OUTOFMEMORY);
        }
    } else {
        grown = static_cast<BYTE*>(std::malloc(target));
        if (!grown)
            throw QEException(E_OUTOFMEMORY);
        if (dataSize > 0)
            std::memcpy(grown, data, size_t(dataSize));
        // The lent block is left to its owner, and from now on close frees the copy.
        ownsData = true;
    }
    data = grown;
    capacity = target;
    AdviseHugePages(data, capacity);
}

void QEMemoryDataStream::write(const void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    if (count == 0)
        return;
    const size_t end = size_t(position) + count;
    if (end > capacity)
        grow(end);
    // A position moved past the end leaves a gap of zero bytes before the new ones.
    if (position > dataSize)
        std::memset(data + dataSize, 0, size_t(position - dataSize));
    std::memcpy(data + position, buffer, count);
    position = int64_t(end);
    dataSize = std::max(dataSize, position);
}

int64_t QEMemoryDataStream::seek(int64_t offset, uint32_t origin) {
    position = seekTarget(offset, origin, position, [this] { return dataSize; });
    return position;
}

void QEMemoryDataStream::close() {
    if (ownsData)
        std::free(data);
    data = nullptr;
    dataSize = 0;
    capacity = 0;
    position = 0;
}
