// QESpillDataStream: the intermediate stream of a layer of the save chain. Its bytes stay in
// memory while they stay within the memory bound; a write beyond it moves them into a temporary
// file in the given folder (made exclusively, readable by the owner only, and nameless from the
// moment it is open, so that nothing is left of it on any path) and goes on there through a
// buffered window. Always open; reads, writes and seeks anywhere, as the memory stream does.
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

    // folder: where a temporary file goes (the system's temporary folder when empty).
    explicit QESpillDataStream(NQLib500::SWCharString folder);
    ~QESpillDataStream() override;

    uint32_t read(void* buffer, uint32_t count) override {
        return window ? window->read(buffer, count) : memory.read(buffer, count);
    }
    void write(const void* buffer, uint32_t count) override {
        if (!window) {
            if (uint64_t(memory.tell()) + count <= memoryBound()) {
                memory.write(buffer, count);
                return;
            }
            spill();
        }
        window->write(buffer, count);
    }
    int64_t seek(int64_t offset, uint32_t origin) override {
        return window ? window->seek(offset, origin) : memory.seek(offset, origin);
    }
    int64_t tell() override { return window ? window->tell() : memory.tell(); }
    int64_t length() override { return window ? window->length() : memory.length(); }
    bool isOpen() override { return true; }
    // Frees the memory, or writes the window and closes the file (which removes it); the stream
    // is then empty, in memory.
    void close() override;
    bool isBuffered() override { return true; }

    // Whether the bytes have moved into a file.
    bool isSpilled() const noexcept { return file != nullptr; }

    // The bound in bytes of every stream of this kind: kDefaultMemoryBound unless a test sets
    // another (0 sets the default again).
    static uint64_t memoryBound() noexcept;
    static void setMemoryBoundForTesting(uint64_t bytes) noexcept;

private:
    void spill();

    NQLib500::SWCharString folder;
    QEMemoryDataStream memory;
    std::unique_ptr<QEFileDataStream> file;
    // The window over the file, once there is one.
    std::unique_ptr<QEBufferedDataStream> window;
};

#endif
