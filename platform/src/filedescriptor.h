// An owned file descriptor of the layer's own file access (registry files, module files): it is
// closed when it goes, and its reads and writes go on after an interrupting signal or a short
// transfer until all is done.
#ifndef ZX_PLATFORM_FILEDESCRIPTOR_H
#define ZX_PLATFORM_FILEDESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zx {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    /// Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }

    /// Reads exactly `length` bytes at `offset`; false at the end of the file or on an error.
    bool readAt(uint64_t offset, void* out, size_t length) const;
    /// Writes all `length` bytes at the current position; false on an error.
    bool writeAll(const void* data, size_t length) const;

private:
    int fd_;
};

} // namespace zx

#endif
