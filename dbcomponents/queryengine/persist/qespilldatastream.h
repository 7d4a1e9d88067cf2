// QESpillDataStream: the intermediate stream of a layer of the save chain. Its first bytes, up
// to the memory bound, stay in memory; the bytes beyond the bound go to a temporary file in the
// given folder (made exclusively, readable by the owner only, and nameless from the moment it is
// open, so that nothing is left of it on any path), through a buffered window. Always open;
// reads, writes and seeks anywhere, as the memory stream does.
#ifndef ZXQE_PERSIST_QESPILLDATASTREAM_H
#define ZXQE_PERSIST_QESPILLDATASTREAM_H

#include "qebuffereddatastream.h"
#include "qefiledatastream.h"
#include "qememorydatastream.h"

#include "nqlib/swcharstring.h"

#include <cstdint>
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
        // Within the memory, where the memory stream stands at the position.
        if (uint64_t(position) + count <= bound) {
            memory.write(buffer, count);
            position += count;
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
    // Makes the file, with the memory filled up to the bound first.
    void spill();
    // The memory stream at the position (below the bound), or the window at the position's
    // place in the file.
    void placeMemory();
    void placeWindow();

    NQLib500::SWCharString folder;
    const uint64_t bound;
    // Bytes [0, bound); while there is no file, all of them.
    QEMemoryDataStream memory;
    // Bytes from the bound on, once there are any.
    std::unique_ptr<QEFileDataStream> file;
    std::unique_ptr<QEBufferedDataStream> window;
    int64_t position = 0;
};

#endif
