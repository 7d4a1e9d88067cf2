// QESpillDataStream: the intermediate stream of a layer of the save chain. Its first bytes, up
// to the memory bound, stay in memory: a region of that size, reserved at the first write and
// filled as bytes arrive (pages the stream never reaches cost nothing); the bytes beyond the
// bound go to a temporary file in the given folder (made exclusively, readable by the owner only,
// and nameless from the moment it is open, so that nothing is left of it on any path), through a
// buffered window. Always open; reads, writes and seeks anywhere, as the memory stream does.
#ifndef ZXQE_PERSIST_QESPILLDATASTREAM_H
#define ZXQE_PERSIST_QESPILLDATASTREAM_H

#include "qebuffereddatastream.h"
#include "qefiledatastream.h"

#include "nqlib/swcharstring.h"

#include <cstdint>
#include <cstring>
#include <memory>

class QESpillDataStream final : public QEDataStreamBase {
public:
    static constexpr uint64_t kDefaultMemoryBound = uint64_t(64) << 20;

    // folder: where a temporary file goes (the system's temporary folder when empty). The bound
    // is the one set at construction.
    explicit QESpillDataStream(NQLib500::SWCharString folder);
    ~QESpillDataStream() override;

    uint32_t read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override {
        if (region && buffer && uint64_t(position) + count <= bound) {
            std::memcpy(region + position, buffer, count);
            position += count;
            if (position > regionLength)
                regionLength = position;
            return;
        }
        writeBeyondMemory(static_cast<const BYTE*>(buffer), count);
    }
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return position; }
    int64_t length() override;
    bool isOpen() override { return true; }
    // Frees the memory, and closes the file (which removes it); the stream is then empty.
    void close() override;
    bool isBuffered() override { return true; }

    // Whether bytes beyond the bound have gone into a file.
    bool isSpilled() const noexcept { return file != nullptr; }

    // The bound in bytes of the streams made from now on: kDefaultMemoryBound unless a test sets
    // another (0 sets the default again).
    static uint64_t memoryBound() noexcept;
    static void setMemoryBoundForTesting(uint64_t bytes) noexcept;

private:
    void writeBeyondMemory(const BYTE* bytes, uint32_t count);
    void reserveRegion();
    // Makes the file.
    void spill();
    // The window at the position's place in the file.
    void placeWindow();

    NQLib500::SWCharString folder;
    const uint64_t bound;
    // Bytes [0, bound), reserved at the first write; regionLength of them are the stream's
    // (every one of them once there is a file). Untouched bytes read as zeros.
    BYTE* region = nullptr;
    // The mapping the region lies in.
    void* regionBase = nullptr;
    size_t regionSize = 0;
    int64_t regionLength = 0;
    // Bytes from the bound on, once there are any.
    std::unique_ptr<QEFileDataStream> file;
    std::unique_ptr<QEBufferedDataStream> window;
    int64_t position = 0;
};

#endif
