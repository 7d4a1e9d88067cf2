/*
 * Implements a data stream over a POSIX file descriptor, for named files and for a nameless
 * temporary one. A negative fd means closed: opening is refused while a descriptor is held, and
 * transfers of data are refused without one. Most failures are thrown with fileName, which is set
 * on opening and remains after close.
 */
#include "qefiledatastream.h"

#include "nqlib/sfilesys.h"
#include "qeexception.h"
#include "qepersisterrors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using NQLib500::SWCharString;

// Closes the descriptor directly, because close() can throw and a destructor must not.
QEFileDataStream::~QEFileDataStream() {
    if (fd >= 0)
        ::close(fd);
}

void QEFileDataStream::fail(HRESULT hr, uint32_t messageId) const {
    throw QEException(hr, messageId, fileName);
}

void QEFileDataStream::open(const SWCharString& name, int openFlags, mode_t permissions) {
    if (fd >= 0)
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    // The name is stored before the attempt, so that a failed opening can report it.
    fileName = name;
    const std::string path = name.toUtf8();
    int opened;
    do {
        opened = ::open(path.c_str(), openFlags | O_CLOEXEC, permissions);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0)
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    fd = opened;
}

void QEFileDataStream::openForReading(const SWCharString& name) {
    open(name, O_RDONLY, 0);
    // The advice is only a hint for read-ahead, so its result is ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void QEFileDataStream::openForWriting(const SWCharString& name, bool overwrite) {
    // Read access is asked for as well, so that written data can be read back through the same
    // descriptor. Without overwrite, O_EXCL makes an existing file an error instead of replacing
    // it. The mode 0666 is reduced by the process's umask.
    open(name, O_RDWR | O_CREAT | (overwrite ? O_TRUNC : O_EXCL), 0666);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

namespace {

// Makes the file as mkstemps does: exclusively, with mode 0600; -1 on failure.
int makeTemporary(const SWCharString& directory, const SWCharString& prefix,
                  const SWCharString& extension, std::string& path) {
    SWCharString folder = directory.isEmpty() ? NQLib500::SFileSys::getTempDirname() : directory;
    NQLib500::AppendSlashToDir(folder);
    const std::string suffix = extension.toUtf8();
    // mkostemps needs the six X directly before the suffix and replaces them in path itself.
    // Prefix "ab" and extension ".tmp" give "abXXXXXX.tmp" with a suffix length of 4.
    path = (folder + prefix.view()).toUtf8() + "XXXXXX" + suffix;
    return mkostemps(path.data(), int(suffix.size()), O_CLOEXEC);
}

} // namespace

SWCharString QEFileDataStream::createTempFile(const SWCharString& directory,
                                              const SWCharString& prefix,
                                              const SWCharString& extension) {
    std::string path;
    const int made = makeTemporary(directory, prefix, extension, path);
    if (made < 0)
        throw QEException(E_UNEXPECTED);
    ::close(made);
    // The empty file stays on disk, which keeps the name taken until the file is deleted.
    return SWCharString::fromUtf8(path);
}

void QEFileDataStream::openTemporary(const SWCharString& directory) {
    if (fd >= 0)
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    std::string path;
    const int made = makeTemporary(directory, {}, {}, path);
    fileName = SWCharString::fromUtf8(path);
    if (made < 0) {
        // The unfilled name pattern would say little in a message, so the directory is reported
        // instead.
        fileName = directory;
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    }
    // No name, so nothing to remove on any path.
    ::unlink(path.c_str());
    fd = made;
}

uint32_t QEFileDataStream::read(void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_INVALIDARG);
    if (count == 0)
        return 0;
    if (fd < 0)
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    uint32_t done = 0;
    // One call may return fewer bytes than asked, so reading goes on until count is met. A result
    // below count therefore means the end of the file.
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(kQEFileReadFailed, kQEFileReadFailedMessage);
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    return done;
}

void QEFileDataStream::write(const void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_INVALIDARG);
    if (count == 0)
        return;
    if (fd < 0)
        fail(kQEFileOpenFailed, kQEFileOpenFailedMessage);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(kQEFileWriteFailed, kQEFileWriteFailedMessage);
        }
        // Zero bytes written for a non-zero request would repeat for ever, so it counts as a
        // failure.
        if (n == 0)
            fail(kQEFileWriteFailed, kQEFileWriteFailedMessage);
        done += uint32_t(n);
    }
}

int64_t QEFileDataStream::seek(int64_t offset, uint32_t origin) {
    int whence;
    switch (origin) {
    case kFromStart:
        whence = SEEK_SET;
        break;
    case kFromCurrent:
        whence = SEEK_CUR;
        break;
    case kFromEnd:
        whence = SEEK_END;
        break;
    default:
        throw QEException(E_INVALIDARG);
    }
    // No check for a closed stream is needed, since lseek fails on a negative descriptor and that
    // is thrown below.
    const off_t position = ::lseek(fd, off_t(offset), whence);
    if (position < 0)
        fail(kQEFileWriteFailed, kQEFileWriteFailedMessage);
    return int64_t(position);
}

int64_t QEFileDataStream::tell() {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        fail(kQEFileAccessFailed, kQEFileAccessFailedMessage);
    return int64_t(position);
}

int64_t QEFileDataStream::length() {
    // Taking the size from fstat leaves the read and write position where it is, which a seek to
    // the end would not.
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        fail(kQEFileAccessFailed, kQEFileAccessFailedMessage);
    return int64_t(status.st_size);
}

void QEFileDataStream::close() {
    if (fd < 0)
        return;
    const int closing = fd;
    // The member is cleared before the call, so that a throw leaves the stream closed and the
    // destructor does not close the same number again. On Linux an interrupted close has already
    // released the descriptor, so EINTR is not an error.
    fd = -1;
    if (::close(closing) != 0 && errno != EINTR)
        fail(kQEFileAccessFailed, kQEFileAccessFailedMessage);
}
