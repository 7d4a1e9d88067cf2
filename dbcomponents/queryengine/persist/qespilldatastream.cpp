/*
 * Keeps the first bound bytes of a stream in an anonymous mapping and the rest in a temporary
 * file, under one position. The inline write serves what fits into an existing region; the rest
 * goes through writeBeyondMemory, which maps the region at first use, fills it up to the bound and
 * makes the file once bytes remain. A position p from the bound on lies at p - bound in the file,
 * and placeWindow moves the window there before a transfer. After close the next write starts
 * again with a new region.
 */
#include "qespilldatastream.h"

#include "qeassert.h"
#include "qeexception.h"
#include "qehugepages.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint64_t> g_memoryBound{QESpillDataStream::kDefaultMemoryBound};

} // namespace

QESpillDataStream::QESpillDataStream(NQLib500::SWCharString folder_)
    : folder(std::move(folder_)), bound(memoryBound()) {}

QESpillDataStream::~QESpillDataStream() {
    try {
        close();
    } catch (const QEException&) {
        QE_ASSERT(!"the temporary stream could not be closed");
    }
}

uint64_t QESpillDataStream::memoryBound() noexcept {
    // Relaxed order is enough: the bound is a lone number that publishes no other data.
    return g_memoryBound.load(std::memory_order_relaxed);
}

void QESpillDataStream::setMemoryBoundForTesting(uint64_t bytes) noexcept {
    g_memoryBound.store(bytes ? bytes : kDefaultMemoryBound, std::memory_order_relaxed);
}

void QESpillDataStream::reserveRegion() {
    // Room to align the region to a huge page, so that whole huge pages lie in it.
    const size_t size = size_t(bound) + kHugePageSize;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        throw QEException(E_OUTOFMEMORY);
    // Rounds up to the next multiple of kHugePageSize, a power of two. With 0x200000, a mapping at
    // 0x40001000 gives a region at 0x40200000. The shift is below kHugePageSize, so bound bytes
    // still fit.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mapped) + kHugePageSize - 1) &
                              ~uintptr_t(kHugePageSize - 1);
    region = reinterpret_cast<BYTE*>(aligned);
    AdviseHugePages(region, size_t(bound));
    // munmap needs the unaligned address and the full size, so both are kept beside region.
    regionBase = mapped;
    regionSize = size;
}

void QESpillDataStream::placeWindow() {
    const int64_t at = position - int64_t(bound);
    if (window->tell() != at)
        window->seek(at, kFromStart);
}

void QESpillDataStream::spill() {
    auto made = std::make_unique<QEFileDataStream>();
    made->openTemporary(folder);
    // The window refers to the file object, whose address stays the same when its owner moves into
    // the member below.
    window = std::make_unique<QEBufferedDataStream>(*made, kBufferedWindow);
    file = std::move(made);
    // Every byte below the bound is the stream's now: a gap left by a seek reads as zeros.
    regionLength = int64_t(bound);
}

void QESpillDataStream::writeBeyondMemory(const BYTE* bytes, uint32_t count) {
    if (!bytes)
        throw QEException(E_POINTER);
    if (!region)
        reserveRegion();
    if (uint64_t(position) < bound) {
        // With a bound of 100, position 90 and count 30, 10 bytes go into the region and 20 to
        // offset 0 of the file.
        const uint32_t n = uint32_t(std::min<uint64_t>(count, bound - uint64_t(position)));
        std::memcpy(region + position, bytes, n);
        position += n;
        regionLength = std::max(regionLength, position);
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
    if (!buffer)
        throw QEException(E_POINTER);
    BYTE* out = static_cast<BYTE*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = 0;
        // A read across the bound takes two passes, first from the region and then through the
        // window. Without a file, a position at or past regionLength reads nothing and ends the
        // loop.
        if (position < regionLength) {
            n = uint32_t(std::min<int64_t>(count - done, regionLength - position));
            std::memcpy(out + done, region + position, n);
        } else if (window && uint64_t(position) >= bound) {
            placeWindow();
            n = window->read(out + done, count - done);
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
    return position;
}

int64_t QESpillDataStream::length() {
    return window ? int64_t(bound) + window->length() : regionLength;
}

void QESpillDataStream::close() {
    if (regionBase)
        munmap(regionBase, regionSize);
    regionBase = nullptr;
    region = nullptr;
    regionSize = 0;
    regionLength = 0;
    position = 0;
    // The members are emptied before anything below can throw. The window must go before the file
    // it writes to, and locals would be destroyed in the opposite order, hence the explicit reset.
    std::unique_ptr<QEBufferedDataStream> closingWindow = std::move(window);
    std::unique_ptr<QEFileDataStream> closingFile = std::move(file);
    // Nothing of the file is read once it closes: a failure to write the window's last bytes
    // does not matter.
    closingWindow.reset();
    if (closingFile)
        closingFile->close();
}
