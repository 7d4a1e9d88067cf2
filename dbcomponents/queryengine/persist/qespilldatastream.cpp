#include "qespilldatastream.h"

#include "qeassert.h"
#include "qeexception.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr uint32_t kMemoryBlock = 65536;

std::atomic<uint64_t> g_memoryBound{QESpillDataStream::kDefaultMemoryBound};

} // namespace

QESpillDataStream::QESpillDataStream(NQLib500::SWCharString folder_)
    : folder(std::move(folder_)), bound(memoryBound()), memory(kMemoryBlock) {}

QESpillDataStream::~QESpillDataStream() {
    try {
        close();
    } catch (const QEException&) {
        QE_ASSERT(!"the temporary stream could not be closed");
    }
}

uint64_t QESpillDataStream::memoryBound() noexcept {
    return g_memoryBound.load(std::memory_order_relaxed);
}

void QESpillDataStream::setMemoryBoundForTesting(uint64_t bytes) noexcept {
    g_memoryBound.store(bytes ? bytes : kDefaultMemoryBound, std::memory_order_relaxed);
}

void QESpillDataStream::placeMemory() {
    if (memory.tell() != position)
        memory.seek(position, kFromStart);
}

void QESpillDataStream::placeWindow() {
    const int64_t at = position - int64_t(bound);
    if (window->tell() != at)
        window->seek(at, kFromStart);
}

void QESpillDataStream::spill() {
    // The memory holds exactly the bytes below the bound: a gap left by a seek is zeros.
    if (uint64_t(memory.length()) < bound) {
        static const BYTE zeros[4096] = {};
        memory.seek(0, kFromEnd);
        for (uint64_t left = bound - uint64_t(memory.length()); left > 0;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(left, sizeof(zeros)));
            memory.write(zeros, n);
            left -= n;
        }
    }
    auto made = std::make_unique<QEFileDataStream>();
    made->openTemporary(folder);
    window = std::make_unique<QEBufferedDataStream>(*made, kBufferedWindow);
    file = std::move(made);
}

void QESpillDataStream::writeBeyondMemory(const BYTE* bytes, uint32_t count) {
    if (uint64_t(position) < bound) {
        const uint32_t n = uint32_t(bound - uint64_t(position));
        placeMemory();
        memory.write(bytes, n);
        position += n;
        bytes += n;
        count -= n;
    }
    if (count == 0)
        return;
    if (!window)
        spill();
    placeWindow();
    window->write(bytes, count);
    position += count;
}

uint32_t QESpillDataStream::read(void* buffer, uint32_t count) {
    BYTE* out = static_cast<BYTE*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint32_t n;
        if (uint64_t(position) < bound) {
            placeMemory();
            n = memory.read(out + done,
                            uint32_t(std::min<uint64_t>(count - done, bound - uint64_t(position))));
        } else if (window) {
            placeWindow();
            n = window->read(out + done, count - done);
        } else {
            n = 0;
        }
        if (n == 0)
            break;
        position += n;
        done += n;
    }
    return done;
}

int64_t QESpillDataStream::seek(int64_t offset, uint32_t origin) {
    position = seekTarget(offset, origin, position, [this] { return length(); });
    if (uint64_t(position) <= bound)
        memory.seek(position, kFromStart);
    return position;
}

int64_t QESpillDataStream::length() {
    return window ? int64_t(bound) + window->length() : memory.length();
}

void QESpillDataStream::close() {
    memory.close();
    position = 0;
    std::unique_ptr<QEBufferedDataStream> closingWindow = std::move(window);
    std::unique_ptr<QEFileDataStream> closingFile = std::move(file);
    // Nothing of the file is read once it closes: a failure to write the window's last bytes
    // does not matter.
    closingWindow.reset();
    if (closingFile)
        closingFile->close();
}
