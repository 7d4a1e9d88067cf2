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
    : folder(std::move(folder_)), memory(kMemoryBlock) {}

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

void QESpillDataStream::spill() {
    auto made = std::make_unique<QEFileDataStream>();
    made->openTemporary(folder);
    const int64_t position = memory.tell();
    if (memory.length() > 0) {
        const BYTE* bytes = memory.getData();
        for (int64_t done = 0; done < memory.length();) {
            const uint32_t n = uint32_t(std::min<int64_t>(memory.length() - done, INT32_MAX));
            made->write(bytes + done, n);
            done += n;
        }
    }
    made->seek(position, kFromStart);
    window = std::make_unique<QEBufferedDataStream>(*made, kBufferedWindow);
    file = std::move(made);
    memory.close();
}

void QESpillDataStream::close() {
    memory.close();
    std::unique_ptr<QEBufferedDataStream> closingWindow = std::move(window);
    std::unique_ptr<QEFileDataStream> closingFile = std::move(file);
    // Nothing of the file is read once it closes: a failure to write the window's last bytes
    // does not matter.
    closingWindow.reset();
    if (closingFile)
        closingFile->close();
}
