/*
 * Closes the descriptor and moves bytes through it, looping over short transfers; a zero length
 * succeeds without a system call.
 */
#include "filedescriptor.h"

#include <cerrno>

#include <sys/types.h>
#include <unistd.h>

namespace zx {

FileDescriptor::~FileDescriptor() {
    // After release() fd_ is -1, so ownership has gone to the caller and nothing is closed here.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileDescriptor::readAt(uint64_t offset, void* out, size_t length) const {
    auto* p = static_cast<char*>(out);
    while (length > 0) {
        // pread leaves the file position alone, so readAt never shifts where writeAll continues.
        const ssize_t n = ::pread(fd_, p, length, off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file; bytes read before it are already in out.
        if (n <= 0) {
            return false;
        }
        p += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

bool FileDescriptor::writeAll(const void* data, size_t length) const {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace zx
